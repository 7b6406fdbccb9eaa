#!/usr/bin/env python3
"""Checks that window roster keys and control object names are written in one place.

A window's roster key ("Form6") and its controls' object names ("Command14") are the
operator's documentation's names; each window class carries them as constants
(RosterKey, Controls::...), and code and tests use the constants, so a typo is a
compile error rather than a null pointer at run time. This script fails, naming file
and line, where a string literal that looks like such a name is typed anywhere else:
outside a `static constexpr char` / `inline constexpr char` line in the product's
sources and in tests/.

It holds two names of the message's road as well: a stage or a table of stages is
called a stage, never a "hook" (in the road's folders, no identifier says hook but the
callbacks that are no stage, NOT_STAGES), and the fields of MessageState are camelCase,
like every other member.

Usage: names_check.py [source root] [folder ...]
  With folders (relative to the root), only those are checked; without, the whole tree.
"""

import os
import re
import sys

NAME = re.compile(r"^(Form|MDIForm|fMain|Command|Text|Label|Check|Option|List|Combo|Frame|Shape|Line|Picture|Image"
                  r"|Timer|Calendar|HScroll|VScroll|ListView|ProgressBar|Chart)\d*$")
CONSTANT_LINE = re.compile(r"\b(static|inline)\s+constexpr\s+char\b")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
SKIPPED_DIRS = {".git", "build", "data", "demo", "sounds", "docs"}

# Keys of the program folder's files that happen to look like control names; they are
# the stored files' own keys, not object names, so the code spells them where it reads
# them. (path suffix, literal)
FILE_KEYS = set()

# The folders of the message's road, with their tests: the intake, the engine and its
# assembly, the chat, moderation, the distribution.
ROAD = ("pipeline", "engine", "assembly", "chat", "moderation", "connection", "fuzz",
        os.path.join("tests", "pipeline"), os.path.join("tests", "engine"), os.path.join("tests", "chat"),
        os.path.join("tests", "moderation"), os.path.join("tests", "connection"), os.path.join("tests", "support"))
HOOK = re.compile(r"\b\w*hook\w*\b", re.IGNORECASE)
# Callbacks that are called hooks and are no stage: the session's, run after a sign-on.
NOT_STAGES = {"setPostLoginHook"}
MESSAGE_STATE = os.path.join("pipeline", "messagestate.h")
STRUCT_BODY = re.compile(r"\bstruct\s+MessageState\s*\{(.*?)\n\};", re.DOTALL)
FIELD = re.compile(r"^\s*(?!return\b|using\b|static\b)[\w:<>,*& ]+?[\s*&]([A-Za-z_]\w*)\s*(?:=[^;]*|\{[^;]*\})?;")


def literals(text):
    """Yields (line, content) of every ordinary string literal, skipping comments,
    character literals and raw strings."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                      or text[i - 1] in "uUL8"):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "'":
            # A digit separator (1'000) is not a character literal.
            if i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_") and text[i - 1] not in "uUL":
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            j, start = i + 1, line
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    j += 1
                elif text[j] == "\n":
                    break
                j += 1
            yield start, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def code_lines(text):
    """The text's lines with comments and string and character literals blanked, so
    only the code's own words are left."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
        elif text[i] in "\"'":
            quote, j = text[i], i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" ")
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out).split("\n")


def road_faults(rel, text):
    """A stage named hook in the road's folders; a PascalCase field of MessageState."""
    faults = []
    if any(rel == folder or rel.startswith(folder + os.sep) for folder in ROAD):
        for number, line in enumerate(code_lines(text), 1):
            for word in HOOK.findall(line):
                if word not in NOT_STAGES:
                    faults.append(f"{rel}:{number}: {word}: a stage or a table of stages is called a stage, not a hook")
    if rel == MESSAGE_STATE:
        lines = code_lines(text)
        body = STRUCT_BODY.search("\n".join(lines))
        if body:
            first = "\n".join(lines)[: body.start(1)].count("\n") + 1
            for offset, line in enumerate(body.group(1).split("\n")):
                field = FIELD.match(line)
                if field and field.group(1)[0].isupper():
                    faults.append(f"{rel}:{first + offset}: MessageState::{field.group(1)}: fields are camelCase")
    return faults


def sources(root, folders):
    for folder in folders:
        base = os.path.join(root, folder)
        if os.path.isfile(base):
            yield base
            continue
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d not in SKIPPED_DIRS and not d.startswith("build"))
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(dirpath, name)


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    folders = sys.argv[2:]
    if not folders:
        folders = sorted(d for d in os.listdir(root)
                         if os.path.isdir(os.path.join(root, d)) and d not in SKIPPED_DIRS
                         and not d.startswith(".") and not d.startswith("build"))
    faults = 0
    for path in sources(root, folders):
        rel = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.split("\n")
        for fault in road_faults(rel, text):
            print(fault)
            faults += 1
        for number, content in literals(text):
            if not NAME.match(content):
                continue
            if CONSTANT_LINE.search(lines[number - 1]):
                continue
            if any(rel.endswith(suffix) and content == key for suffix, key in FILE_KEYS):
                continue
            print(f'{rel}:{number}: "{content}" typed as a literal; use its window\'s constant')
            faults += 1
    if faults:
        print(f"{faults} name(s) to fix: window or control names typed as literals, stages named hook, "
              f"PascalCase fields of MessageState", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
