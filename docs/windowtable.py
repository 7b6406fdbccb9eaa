#!/usr/bin/env python3
"""Prints docs/windows.md: each window class with its roster key, caption and folder, and
its controls' object names, read from the classes' RosterKey and Controls constants, the
window roster and the window sources.
Run from the tree's root: python3 docs/windowtable.py > docs/windows.md
With --check, compares the generated text with docs/windows.md and fails when they differ."""
import glob
import io
import os
import re
import sys

FOLDERS = ['settingswindows', 'commandwindows', 'chatwindows', 'recordwindows', 'mainwindow', 'connectionwindows',
           'enginewindows', 'registrar']
LITERAL = r'(?:QStringLiteral|QString::fromUtf8)?\(?"((?:[^"\\]|\\.)*)"\)?'
REGISTRATION = re.compile(r'\b(?:registerFactory|addWindow)\(\s*QStringLiteral\("(\w+)"\)')
ROSTER_KEY = re.compile(r'static constexpr (?:char RosterKey\[\] = "(\w+)"|const auto &RosterKey = ([\w:]+));')
CONTROL = re.compile(r'static constexpr (?:char (\w+)\[\] = "(\w+)"|const auto &(\w+) = ([\w:]+));')
# The keys and names that code below the windows needs too; a class's constant may refer to one.
LOW_KEYS = 'core/windowkeys.h'


def low_keys():
    """Qualified name (WindowKeys::Settings) -> value of the keys in LOW_KEYS."""
    found = {}
    stack = []
    for line in read(LOW_KEYS).split('\n'):
        opened = re.match(r'namespace (\w+) \{', line)
        if opened:
            stack.append(opened.group(1))
        elif line.startswith('} // namespace'):
            stack.pop()
        constant = re.match(r'inline constexpr char (\w+)\[\] = "(\w+)";', line)
        if constant:
            found['::'.join(stack + [constant.group(1)])] = constant.group(2)
    return found


def resolved(match, keys):
    """The value of a ROSTER_KEY or CONTROL match: its literal, or the low key it refers to."""
    groups = match.groups()
    if len(groups) == 2:
        return groups[0] if groups[0] is not None else keys[groups[1]]
    return (groups[0], groups[1]) if groups[0] is not None else (groups[2], keys[groups[3]])


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def constants(text):
    """Class -> {constant name: text} of its static inline QString constants."""
    found = {}
    for cls, body in re.findall(r'\nclass (\w+)\b[^;{]*\{(.*?)\n\};', text, re.S):
        for name, value in re.findall(r'static inline const QString (\w+) =\s*QStringLiteral\("([^"]*)"\)', body):
            found.setdefault(cls, {})[name] = value
    return found


def class_bodies(text):
    """Class -> (base classes, body) of each class a header defines."""
    return {cls: (bases, body) for cls, bases, body in re.findall(r'\nclass (\w+)\b([^;{]*)\{(.*?)\n\};', text, re.S)}


def keyed_classes(known):
    """Class -> (roster key or None, [(constant, object name)]) from the classes' constants;
    a Controls struct that derives from another class's Controls lists that one's first."""
    found = {}
    keys = low_keys()
    for _, _, header in sorted(set(known.values())):
        for cls, (_, body) in class_bodies(read(header)).items():
            key = ROSTER_KEY.search(body)
            controls = re.search(r'struct Controls\b([^{]*)\{(.*?)\n    \};', body, re.S)
            found[cls] = (resolved(key, keys) if key else None,
                          [resolved(m, keys) for m in CONTROL.finditer(controls.group(2))] if controls else [],
                          re.findall(r'(\w+)::Controls', controls.group(1)) if controls else [])
    result = {}
    for cls, (key, names, bases) in found.items():
        inherited = [pair for base in bases for pair in found.get(base, (None, [], []))[1]]
        result[cls] = (key, inherited + names)
    return result


def class_folders():
    """Class -> (qualified name, folder, header) of every class a window folder defines."""
    found = {}
    for folder in FOLDERS:
        for header in sorted(glob.glob(folder + '/*.h')):
            text = read(header)
            for match in re.finditer(r'\nclass (\w+)\b[^;]*?\n\{', text):
                before = text[:match.start()]
                opened = list(re.finditer(r'\nnamespace (\w+) \{', before))
                inside = opened and '} // namespace' not in before[opened[-1].end():]
                cls = match.group(1)
                found[cls] = (opened[-1].group(1) + '::' + cls if inside else cls, folder, header)
    return found


def main():
    known = class_folders()
    consts = {}
    for _, _, header in known.values():
        consts.update(constants(read(header)))

    # Roster key -> class: the factory each install function registers, and the windows
    # that name themselves by their key.
    keyed = keyed_classes(known)
    keys = {}
    for cls, (key, _) in keyed.items():
        if key:
            keys.setdefault(key + (' (Bindlet)' if known[cls][1] == 'registrar' else ''), cls)
    for source in sorted(glob.glob('*/*.cpp')):
        if source.split('/')[0] not in FOLDERS:
            continue
        text = read(source)
        for match in REGISTRATION.finditer(text):
            tail = text[match.end():]
            following = REGISTRATION.search(tail)
            made = re.search(r'\bnew (\w+)\(', tail[:following.start()] if following else tail)
            if made and made.group(1) in known:
                keys.setdefault(match.group(1), made.group(1))
        # A window that names itself by its key: setObjectName on itself in its constructor.
        for match in re.finditer(r'\n    setObjectName\(QStringLiteral\("(\w+)"\)\);', text):
            ctors = list(re.finditer(r'\n(\w+)::\1\(', text[:match.start()]))
            cls = ctors[-1].group(1) if ctors else None
            if cls in known:
                key = match.group(1) + (' (Bindlet)' if source.startswith('registrar/') else '')
                keys.setdefault(key, cls)

    captions = {}
    roster = read('mainwindow/windowroster.cpp')
    for name, caption in re.findall(r'\{"(\w+)", "([^"]*)", \w+\}', roster):
        captions[name] = caption
    for cls, caption in re.findall(r'\{(\w+)::RosterKey, "([^"]*)", \w+\}', roster):
        if cls in keyed and keyed[cls][0]:
            captions[keyed[cls][0]] = caption
    if 'StatisticsWindow::RosterKey' in roster:
        captions['Form16'] = 'Статистика за : <сегодня>'
    for source in sorted(glob.glob('*/*.cpp')):
        text = read(source)
        registered = re.findall(r'addWindow\(\s*QStringLiteral\("(\w+)"\),\s*([^,]+),', text)
        registered += [(keyed[cls][0], expr) for cls, expr in
                       re.findall(r'addWindow\(\s*QLatin1String\((\w+)::RosterKey\),\s*([^,]+),', text)
                       if cls in keyed and keyed[cls][0]]
        for name, expr in registered:
            literal = re.fullmatch(LITERAL, expr.strip())
            member = re.fullmatch(r'(\w+)::(\w+)', expr.strip())
            if literal:
                captions[name] = literal.group(1)
            elif member and member.group(2) in consts.get(member.group(1), {}):
                captions[name] = consts[member.group(1)][member.group(2)]
    for key, cls in keys.items():
        if key in captions:
            continue
        header = known[cls][2]
        source = header[:-2] + '.cpp'
        text = read(source) if glob.glob(source) else ''
        ctor = re.search(r'\n' + cls + r'::' + cls + r'\(.*?\n\}', text, re.S)
        title = re.search(r'setWindowTitle\(([^;]*)\);', ctor.group(0)) if ctor else None
        if title:
            arg = title.group(1).strip()
            literal = re.fullmatch(LITERAL, arg)
            if literal:
                captions[key] = literal.group(1)
            elif arg in consts.get(cls, {}):
                captions[key] = consts[cls][arg]

    out = io.StringIO()

    def print(*args):
        out.write(' '.join(str(a) for a in args) + '\n')

    print('# The windows')
    print()
    print('Each window class with the key the window roster (`mainwindow/windowroster.cpp`)')
    print('and the operator\'s documentation know it by, its caption and its folder. The keys')
    print('stay as the documentation names the windows; a window\'s controls keep the')
    print('documentation\'s names as their object names (`Command1`, `Text2`), so that tests')
    print('and the documentation find them. Each class carries its key as `RosterKey` and')
    print('its controls\' names in its `Controls` struct, which code and tests use. Generated by')
    print('`python3 docs/windowtable.py > docs/windows.md`; the `windows_table` test checks it.')
    print()
    print('| class | roster key | caption | folder |')
    print('|---|---|---|---|')

    def order(item):
        key = item[0]
        number = re.sub(r'\D', '', key.split(' ')[0])
        return (0 if key.startswith('Form') else -1, int(number) if number else 0, key)

    for key, cls in sorted(keys.items(), key=order):
        qualified, folder, _ = known[cls]
        caption = captions.get(key) or '—'
        print(f'| `{qualified}` | `{key}` | {caption} | {folder}/ |')

    # Each class's controls, the windows in the table's order and then the classes of
    # their pages and parts.
    listed = [cls for _, cls in sorted(keys.items(), key=order)]
    listed += sorted(cls for cls in keyed if cls not in listed and keyed[cls][1])
    print()
    print('## The controls')
    print()
    print('Each class\'s `Controls` constants and the object names they hold.')
    for cls in listed:
        controls = keyed.get(cls, (None, []))[1]
        if not controls:
            continue
        qualified, folder, _ = known[cls]
        key = keyed[cls][0]
        print()
        print(f'### `{qualified}`' + (f' (`{key}`)' if key else '') + f', {folder}/')
        print()
        print('| constant | object name |')
        print('|---|---|')
        for name, value in controls:
            print(f'| `{name}` | `{value}` |')
    return out.getvalue()


if __name__ == '__main__':
    text = main()
    if sys.argv[1:] == ['--check']:
        with open(os.path.join('docs', 'windows.md'), encoding='utf-8') as f:
            if f.read() != text:
                sys.stderr.write('docs/windows.md is not current: run python3 docs/windowtable.py > docs/windows.md\n')
                sys.exit(1)
    else:
        sys.stdout.write(text)
