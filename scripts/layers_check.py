#!/usr/bin/env python3
"""Checks that every product source includes only what its library links.

Every library gets the whole tree as its include root, so the compiler lets core/
include an engine/ header; the layers are stated only by the LIBS of each folder's
CMakeLists.txt. This script reads those files and fails, naming file and line, where
a source includes "folder/header.h" of a library its own library does not link,
directly or through the libraries it links: a folder it does not reach at all, or the
other library of a folder it does (the local server's header from the peer in tools/).

The product folders are those the top CMakeLists.txt adds with add_subdirectory,
except tests, bench and fuzz. A source belongs to the targets whose SOURCES (or
target_sources, or add_executable) list it; a file no list names (a header) belongs
to the folder's first library, unless only other libraries of the folder include it,
in which case it must suit each of those.

The tests' shared helpers are checked too: the core test support of tests/support/
(korvane_testsupport, which every test links) may include only headers of core/,
storage/, files/ and platform/ and its own; what needs the session, the engine, the main window or the
local server belongs to the online test support (korvane_onlinetestsupport). Every
helper is named by one of the two.

The libraries also keep to the order of the layers (LAYERS below, the table of
docs/architecture.md): a library links only libraries of its own layer or of those under
it, so a link that would run up, such as the session's to the pipeline that takes its
messages, fails with its CMakeLists.txt line. Every library of the product has a layer.

Usage: layers_check.py [source root]   (default: the folder above this script)
"""

import os
import re
import sys

NOT_PRODUCT = {"tests", "bench", "fuzz"}
SUPPORT = os.path.join("tests", "support")
CORE_SUPPORT, ONLINE_SUPPORT = "korvane_testsupport", "korvane_onlinetestsupport"
CORE_SUPPORT_REACHES = {"core", "storage", "files", "platform"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
COMMAND = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\s*\(")
SCOPES = {"PRIVATE", "PUBLIC", "INTERFACE"}

# The layers from the bottom, each with its libraries. A program (add_executable) stands
# above them all.
LAYERS = [
    ("base", ["korvane_core", "korvane_platform"]),
    # Under the storage layer: the session is the protocol only, and a link of it to
    # the files runs up (its records go through SessionRecords, made in connection/).
    ("protocol", ["korvane_session"]),
    ("storage", ["korvane_storage"]),
    ("text files", ["korvane_textfiles"]),
    ("data", ["korvane_files"]),
    ("pipeline", ["korvane_pipeline"]),
    ("connection", ["korvane_connection"]),
    ("file logic", ["korvane_commands", "korvane_settings", "korvane_records", "korvane_chat",
                    "korvane_moderation"]),
    ("answers", ["korvane_engine"]),
    ("updates", ["korvane_updates"]),
    ("assembly", ["korvane_engineassembly"]),
    ("windows", ["korvane_windowkit", "korvane_connectionwindows", "korvane_settingswindows",
                 "korvane_commandwindows", "korvane_chatwindows", "korvane_recordwindows",
                 "korvane_enginewindows"]),
    ("main window", ["korvane_mainwindow_ui"]),
    ("program", ["korvane_app", "korvane_desktop", "korvane_registrar",
                 "korvane_oscarwire", "korvane_oscarserver", "korvane_oscarpeer"]),
]


def cmake_commands(path):
    """(name, arguments, line) of every command call in a CMakeLists.txt."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # Drop comments; the product's CMake files hold no '#' inside quoted arguments.
    text = re.sub(r"#[^\n]*", "", text)
    commands = []
    pos = 0
    while True:
        match = COMMAND.search(text, pos)
        if not match:
            break
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        arguments = text[match.end() : end - 1].split()
        line = text.count("\n", 0, match.start()) + 1
        commands.append((match.group(1), arguments, line))
        pos = end
    return commands


def keyword_lists(arguments, keywords):
    """Splits cmake_parse_arguments-style arguments into {keyword: [values]}."""
    lists, current = {}, None
    for argument in arguments:
        if argument in keywords:
            current = argument
            lists.setdefault(current, [])
        elif current:
            lists[current].append(argument)
    return lists


class Tree:
    def __init__(self, root):
        self.root = root
        self.folders = []  # product folders, in the top CMakeLists.txt's order
        self.targets = {}  # target -> {"folder", "sources": set, "links": list, "where"}
        self.aliases = {}  # Korvane::Alias -> target
        self.first_library = {}  # folder -> its first korvane_add_module target
        self.errors = []

    def read(self):
        for name, arguments, _ in cmake_commands(os.path.join(self.root, "CMakeLists.txt")):
            if name == "add_subdirectory" and arguments and arguments[0] not in NOT_PRODUCT:
                self.folders.append(arguments[0])
        for folder in self.folders:
            self.read_folder(folder)

    def target(self, name, folder, where):
        return self.targets.setdefault(
            name, {"folder": folder, "sources": set(), "links": [], "where": where}
        )

    def add_sources(self, target, folder, sources):
        for source in sources:
            source = source.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "")
            if not source.startswith("$"):
                target["sources"].add(os.path.normpath(os.path.join(folder, source)))

    def read_folder(self, folder):
        path = os.path.join(self.root, folder, "CMakeLists.txt")
        for name, arguments, line in cmake_commands(path):
            where = "%s/CMakeLists.txt:%d" % (folder, line)
            if name == "korvane_add_module":
                lists = keyword_lists(arguments, {"NAME", "ALIAS", "SOURCES", "LIBS"})
                target_name = "korvane_" + lists["NAME"][0]
                target = self.target(target_name, folder, where)
                self.aliases["Korvane::" + lists["ALIAS"][0]] = target_name
                self.first_library.setdefault(folder, target_name)
                self.add_sources(target, folder, lists.get("SOURCES", []))
                target["links"] += lists.get("LIBS", [])
            elif name == "add_executable":
                target = self.target(arguments[0], folder, where)
                self.add_sources(target, folder, arguments[1:])
            elif name == "target_sources":
                target = self.target(arguments[0], folder, where)
                self.add_sources(target, folder, [a for a in arguments[1:] if a not in SCOPES])
            elif name == "target_link_libraries":
                target = self.target(arguments[0], folder, where)
                target["links"] += [a for a in arguments[1:] if a not in SCOPES]

    def linked_targets(self, name):
        """The targets a target links, directly or through others."""
        seen, stack = set(), [name]
        while stack:
            for link in self.targets[stack.pop()]["links"]:
                linked = self.aliases.get(link, link if link in self.targets else None)
                if linked is None:
                    if link.startswith("Korvane::"):
                        self.errors.append(
                            "%s: links %s, which no product folder makes"
                            % (self.targets[name]["where"], link)
                        )
                    continue
                if linked not in seen:
                    seen.add(linked)
                    stack.append(linked)
        return seen


def layer_errors(tree):
    """A library without a layer, and a link from a library to one of a higher layer."""
    level = {name: index for index, (_, names) in enumerate(LAYERS) for name in names}
    errors = []
    for name in sorted(set(tree.aliases.values())):
        target = tree.targets[name]
        if name not in level:
            errors.append("%s: %s has no layer in LAYERS of scripts/layers_check.py" % (target["where"], name))
            continue
        for link in target["links"]:
            library = tree.aliases.get(link, link)
            if library in level and level[library] > level[name]:
                errors.append(
                    "%s: %s (layer %s) links %s of the higher layer %s; a link that runs up "
                    "means the code belongs one layer lower"
                    % (target["where"], name, LAYERS[level[name]][0], library, LAYERS[level[library]][0])
                )
    return errors


def folder_files(root, folder):
    for directory, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(directory, name), root)


def includes(root, path, include_folders=()):
    """(line number, written name, resolved path or None) of each include of a file,
    looked for beside it, then in include_folders, then from the root."""
    found = []
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        for number, text in enumerate(f, 1):
            match = INCLUDE.match(text)
            if not match:
                continue
            written = match.group(1)
            resolved = None
            candidates = [os.path.join(os.path.dirname(path), written)]
            candidates += [os.path.join(folder, written) for folder in include_folders]
            for candidate in candidates + [written]:
                candidate = os.path.normpath(candidate)
                if os.path.isfile(os.path.join(root, candidate)):
                    resolved = candidate
                    break
            found.append((number, written, resolved))
    return found


def top_folder(path):
    return path.split(os.sep, 1)[0]


def check(root):
    tree = Tree(root)
    tree.read()
    reachable = {name: {name} | tree.linked_targets(name) for name in tree.targets}

    owners = {}  # file -> set of targets whose allowed folders its includes must keep to
    for name, target in tree.targets.items():
        for source in target["sources"]:
            owners.setdefault(source, set()).add(name)

    files = {folder: sorted(folder_files(root, folder)) for folder in tree.folders}
    file_includes = {}
    for folder_list in files.values():
        for path in folder_list:
            file_includes[path] = includes(root, path)

    # A file no list names takes the targets of the files of its folder that include
    # it; the folder's first library when none does or when that library is among them.
    for folder, folder_list in files.items():
        unlisted = [path for path in folder_list if path not in owners]
        includers = {path: set() for path in unlisted}
        changed = True
        while changed:
            changed = False
            for path in folder_list:
                targets = owners.get(path, set()) | includers.get(path, set())
                for _, _, resolved in file_includes[path]:
                    if resolved in includers and not targets <= includers[resolved]:
                        includers[resolved] |= targets
                        changed = True
        first = tree.first_library.get(folder)
        for path in unlisted:
            if not includers[path] or first in includers[path]:
                owners[path] = {first} if first else set()
            else:
                owners[path] = includers[path]

    # An include of a product header is right when the including file's library is one
    # of the header's libraries or links one of them, directly or through others.
    violations = []
    for folder in tree.folders:
        for path in files[folder]:
            for number, written, resolved in file_includes[path]:
                if resolved is None or top_folder(resolved) not in tree.folders:
                    continue
                wanted = owners[resolved]
                for name in sorted(owners[path]):
                    if wanted and not wanted & reachable[name]:
                        violations.append(
                            '%s:%d: includes "%s" of %s, which %s (%s) does not link; '
                            "it reaches only %s"
                            % (
                                path,
                                number,
                                written,
                                " or ".join(sorted(wanted)),
                                name,
                                tree.targets[name]["where"],
                                ", ".join(sorted(reachable[name])),
                            )
                        )
    return tree, violations


def check_test_support(root, product_folders):
    """Errors of the two test support libraries: an include of the core one above
    core/, storage/, files/ and platform/ or of an online helper, and a helper neither names."""
    path = os.path.join(root, SUPPORT, "CMakeLists.txt")
    libraries = {}
    for name, arguments, _ in cmake_commands(path):
        if name == "add_library" and arguments and arguments[0] in (CORE_SUPPORT, ONLINE_SUPPORT):
            libraries[arguments[0]] = {
                os.path.join(SUPPORT, a) for a in arguments[1:] if a.endswith(SOURCE_SUFFIXES)
            }
    errors = []
    for library in (CORE_SUPPORT, ONLINE_SUPPORT):
        if library not in libraries:
            errors.append("%s/CMakeLists.txt: makes no library %s" % (SUPPORT, library))
            libraries[library] = set()
    core, online = libraries[CORE_SUPPORT], libraries[ONLINE_SUPPORT]
    for helper in sorted(folder_files(root, SUPPORT)):
        if os.path.basename(helper).startswith("tst_"):
            continue
        if helper not in core | online:
            errors.append(
                "%s: neither %s nor %s in %s/CMakeLists.txt names it"
                % (helper, CORE_SUPPORT, ONLINE_SUPPORT, SUPPORT)
            )
    for helper in sorted(core):
        if not os.path.isfile(os.path.join(root, helper)):
            continue
        for number, written, resolved in includes(root, helper, ("tests",)):
            if resolved is None:
                continue
            if resolved in online:
                wrong = "the online helper"
            elif resolved.startswith(SUPPORT + os.sep):
                continue
            elif top_folder(resolved) in product_folders and top_folder(resolved) not in CORE_SUPPORT_REACHES:
                wrong = "the header of %s/" % top_folder(resolved)
            else:
                continue
            errors.append(
                '%s:%d: includes "%s", %s; the core test support (%s, which every test '
                "links) keeps to %s: the helper belongs to %s" % (
                    helper, number, written, wrong, CORE_SUPPORT,
                    ", ".join(f + "/" for f in sorted(CORE_SUPPORT_REACHES)), ONLINE_SUPPORT,
                )
            )
    return errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    tree, violations = check(root)
    violations += layer_errors(tree)
    violations += check_test_support(root, tree.folders)
    for message in tree.errors + violations:
        print(message)
    if tree.errors or violations:
        print(
            "layers_check: %d include(s) or link(s) across the layers; add the library to the "
            "LIBS of the including library's CMakeLists.txt only where its layer allows it"
            % len(violations)
        )
        return 1
    print(
        "layers_check: %d product folders, %d targets and the core test support: every "
        "include keeps to the linked libraries, every link to the layers"
        % (len(tree.folders), len(tree.targets))
    )
    return 0


if __name__ == "__main__":
    sys.exit(main())
