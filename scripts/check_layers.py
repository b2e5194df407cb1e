#!/usr/bin/env python3
"""The layer check: no source file includes a header of a higher layer, and no
built library needs a symbol that only a higher layer defines; and every edge
down to another layer, by include or by library symbol, is one the layer
declares.

The layers come from the build (cmake/Tessarin.cmake records them lowest
first) as NAME=FOLDER pairs, their declared edges as NAME=DEP,DEP,... pairs
(--depends; a layer without such a pair is held to the order alone). A header belongs to the layer whose folder holds
it; files outside every layer folder (system headers, tests, the build tree)
are not checked. With --libs, each layer's static library
(libtessarin_NAME.a) is read with nm: an undefined symbol that a higher
layer's library defines, and no lower or equal one does, is a violation.

Some folders are narrower than their layer: the hand-written BIOS and game
code, and its tests, include only what ALLOWED lists (patterns relative to the
source tree; '**' matches any path below a folder). System headers (<...>)
are not checked.

With --hooks HEADER (the runtime's upward slots, a struct of function
pointers with one extern instance), the check lists each slot with the layers
whose files use it (call it, read it or pass it on; a plain assignment fills
it and is no use) and fails for a slot that no runtime layer (a folder under
runtime/) uses: a call between two layers above the runtime belongs in a table
of the called layer, not in the runtime's header. Comments are not read.

Exit status 0 when clean, 1 with one line per violation otherwise.
--self-test plants an upward include, an upward symbol, an undeclared
downward include, an undeclared downward symbol and an include outside an
allow-list in scratch copies and fails unless each is caught; with --hooks
also a hook slot that only a layer above the runtime uses.
"""
import argparse
import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = ('.c', '.cpp', '.h', '.hpp', '.in')


# Folder (its files and every folder below) -> the only headers its files may
# include. The topic files of hand-written code see the authoring header and
# each other's symbol and layout headers; their tests add the test support.
ALLOWED = {
    'generated/bios/*': ['handwritten/authoring.h', 'generated/**'],
    'generated/game/*': ['handwritten/authoring.h', 'generated/**'],
    'tests/generated': ['handwritten/authoring.h', 'generated/**', 'tests/generated/**', 'tests/support/**'],
}


def allowed_patterns(path):
    """The allow-list that governs path (the most specific folder), or None."""
    best, best_len = None, -1
    for folder, patterns in ALLOWED.items():
        parts, fparts = path.split('/'), folder.split('/')
        if len(parts) > len(fparts) and all(fnmatch.fnmatchcase(p, f) for p, f in zip(parts, fparts)):
            if len(fparts) > best_len:
                best, best_len = patterns, len(fparts)
    return best


def header_allowed(target, patterns):
    for pat in patterns:
        if pat.endswith('/**'):
            if target.startswith(pat[:-2]):
                return True
        elif target == pat:
            return True
    return False


def allow_list_violations(root):
    found = []
    folders = sorted({folder.split('/*')[0] for folder in ALLOWED})
    for top in folders:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), root)
                patterns = allowed_patterns(path)
                if patterns is None:
                    continue
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as fh:
                    text = fh.read()
                for m in INCLUDE.finditer(text):
                    target = os.path.normpath(m.group(1))
                    if not header_allowed(target, patterns):
                        line = text.count('\n', 0, m.start()) + 1
                        found.append(f'{path}:{line}: includes {target}, which its folder does not allow '
                                     f'(allowed: {", ".join(patterns)})')
    return found


RUNTIME_FOLDER = 'runtime'
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def strip_comments(text):
    return COMMENT.sub(' ', text)


def hook_slots(header_text):
    """(instance name, type name, slot names in order) of the header's hook table:
    the struct of which the header declares one extern instance."""
    text = strip_comments(header_text)
    for m in re.finditer(r'\bextern\s+(\w+)\s+(\w+)\s*;', text):
        body = re.search(r'\bstruct\s+' + m.group(1) + r'\s*\{(.*?)\n\};', text, re.S)
        if body:
            slots = []
            for decl in body.group(1).split(';'):
                s = re.search(r'\(\s*\*\s*(\w+)\s*\)', decl)
                if s:
                    slots.append(s.group(1))
            return m.group(2), m.group(1), slots
    raise SystemExit('check_layers: no hook table (a struct with an extern instance) in the hooks header')


def hook_users(root, layers, header):
    """slot -> set of layer names whose files use it; also the slot list."""
    with open(os.path.join(root, header), encoding='utf-8', errors='replace') as fh:
        instance, type_name, slots = hook_slots(fh.read())
    users = {s: set() for s in slots}
    alias = re.compile(r'\b' + type_name + r'\s*&\s*(\w+)\s*=\s*' + instance + r'\b')
    for i, (name, folder) in enumerate(layers):
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), root)
                if layer_index(layers, path) != i:
                    continue
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as fh:
                    text = strip_comments(fh.read())
                if instance not in text:
                    continue
                names = [instance] + alias.findall(text)
                use = re.compile(r'\b(?:' + '|'.join(names) + r')\s*\.\s*(\w+)\b(?!\s*=[^=])')
                for m in use.finditer(text):
                    if m.group(1) in users:
                        users[m.group(1)].add(name)
    return slots, users


def hook_violations(root, layers, header, listing=None):
    """Slots no runtime layer uses; listing (a list) gets one line per slot."""
    slots, users = hook_users(root, layers, header)
    order = [n for n, _ in layers]
    runtime = {n for n, folder in layers if folder.startswith(RUNTIME_FOLDER + '/')}
    found = []
    for s in slots:
        by = sorted(users[s], key=order.index)
        if listing is not None:
            listing.append(f'{s}: {", ".join(by) or "-"}')
        if not by:
            found.append(f'{header}: the slot {s} is used by no layer')
        elif not runtime & users[s]:
            found.append(f'{header}: the slot {s} is used only above the runtime (by {", ".join(by)}); '
                         f'it belongs in a table of the layer it calls')
    return found


def parse_layers(pairs):
    layers = []
    for pair in pairs:
        name, _, folder = pair.partition('=')
        if not name or not folder:
            raise SystemExit(f'check_layers: bad layer "{pair}" (want NAME=FOLDER)')
        layers.append((name, folder.strip('/')))
    return layers


def parse_depends(pairs, layers):
    """NAME=DEP,DEP,... pairs -> {name: set of declared lower layers}."""
    names = [n for n, _ in layers]
    depends = {}
    for pair in pairs or []:
        name, _, deps = pair.partition('=')
        if name not in names:
            raise SystemExit(f'check_layers: dependencies of the unknown layer "{name}"')
        declared = {d for d in deps.split(',') if d}
        for d in declared:
            if d not in names or names.index(d) >= names.index(name):
                raise SystemExit(f'check_layers: layer {name} declares {d}, which is no lower layer')
        depends[name] = declared
    return depends


def layer_index(layers, path):
    """Index of the layer whose folder holds path (the deepest match), or None."""
    best, best_len = None, -1
    for i, (_, folder) in enumerate(layers):
        if (path == folder or path.startswith(folder + '/')) and len(folder) > best_len:
            best, best_len = i, len(folder)
    return best


def include_violations(root, layers, depends=None):
    depends = depends or {}
    found = []
    for i, (name, folder) in enumerate(layers):
        top = os.path.join(root, folder)
        for dirpath, _, files in os.walk(top):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, f), root)
                if layer_index(layers, path) != i:
                    continue  # a nested layer's file (runtime/core inside runtime, ...)
                with open(os.path.join(root, path), encoding='utf-8', errors='replace') as fh:
                    text = fh.read()
                for m in INCLUDE.finditer(text):
                    target = None
                    for cand in (os.path.normpath(os.path.join(os.path.dirname(path), m.group(1))),
                                 os.path.normpath(m.group(1))):
                        if os.path.isfile(os.path.join(root, cand)):
                            target = cand
                            break
                    if target is None:
                        continue
                    j = layer_index(layers, target)
                    if j is None or j == i:
                        continue
                    line = text.count('\n', 0, m.start()) + 1
                    if j > i:
                        found.append(f'{path}:{line}: layer {name} includes {target} of the higher layer '
                                     f'{layers[j][0]}')
                    elif name in depends and layers[j][0] not in depends[name]:
                        found.append(f'{path}:{line}: layer {name} includes {target} of the layer '
                                     f'{layers[j][0]}, which it does not declare')
    return found


def read_symbols(nm_text):
    """(defined, undefined) global symbol sets from `nm -g` output."""
    defined, undefined = set(), set()
    for line in nm_text.splitlines():
        parts = line.split()
        if len(parts) == 2 and parts[0] == 'U':
            undefined.add(parts[1])
        elif len(parts) >= 3 and parts[1] in 'TDBRVWGSiu':
            defined.add(parts[2])
    return defined, undefined - defined


def symbol_violations(layers, nm_texts, depends=None):
    """nm_texts: layer name -> nm output (layers without a library are skipped)."""
    depends = depends or {}
    tables = {name: read_symbols(text) for name, text in nm_texts.items()}
    order = [name for name, _ in layers if name in tables]
    found = []
    for i, name in enumerate(order):
        below = set()
        for lower in order[:i + 1]:
            below |= tables[lower][0]
        for sym in sorted(tables[name][1] - below):
            for higher in order[i + 1:]:
                if sym in tables[higher][0]:
                    found.append(f'library {name} needs {demangle(sym)} of the higher layer {higher}')
                    break
        if name not in depends:
            continue
        declared = set()
        for d in depends[name]:
            if d in tables:
                declared |= tables[d][0]
        for sym in sorted((tables[name][1] & below) - declared):
            owner = next(lower for lower in order[:i] if sym in tables[lower][0])
            found.append(f'library {name} needs {demangle(sym)} of the layer {owner}, which it does not declare')
    return found


def demangle(sym):
    try:
        out = subprocess.run(['c++filt', sym], capture_output=True, text=True, check=False).stdout.strip()
        return out or sym
    except OSError:
        return sym


def nm_of_libraries(libdir, layers):
    texts = {}
    for name, _ in layers:
        lib = os.path.join(libdir, f'libtessarin_{name}.a')
        if os.path.isfile(lib):
            texts[name] = subprocess.run(['nm', '-g', lib], capture_output=True, text=True, check=True).stdout
    return texts


def undeclared_pair(layers, depends):
    """A layer with declared edges and a lower layer it does not declare, or None."""
    names = [n for n, _ in layers]
    for name, declared in depends.items():
        for lower in names[:names.index(name)]:
            if lower not in declared:
                return name, lower
    return None


def plant_hook_fault(scratch, layers, header):
    """Two new slots: one a runtime layer and the top layer use, one only the top layer."""
    path = os.path.join(scratch, header)
    with open(path, encoding='utf-8') as fh:
        text = fh.read()
    instance, type_name, _ = hook_slots(text)
    start = re.search(r'\bstruct\s+' + type_name + r'\s*\{', text).end()
    end = text.index('\n};', start)
    text = (text[:end] + '\n  void (*planted_shared)(void);\n  void (*planted_upper_only)(void);' + text[end:])
    with open(path, 'w') as fh:
        fh.write(text)
    runtime = next(folder for _, folder in layers if folder.startswith(RUNTIME_FOLDER + '/'))
    top = layers[-1][1]
    with open(os.path.join(scratch, runtime, 'planted_hook_use.cpp'), 'w') as fh:
        fh.write(f'void planted_runtime_use() {{ {instance}.planted_shared(); }}\n')
    with open(os.path.join(scratch, top, 'planted_hook_use.cpp'), 'w') as fh:
        fh.write(f'void planted_top_use() {{\n  {type_name}& h = {instance};\n  h.planted_upper_only();\n'
                 f'  {instance}.planted_shared();\n  // {instance}.planted_shared_in_a_comment();\n}}\n')


def self_test(root, layers, depends, hooks=None):
    """Plants each fault the check exists for; every one must be caught alone."""
    ok = True
    names = [n for n, _ in layers]
    folders = dict(layers)
    low, high = layers[1], layers[-1]
    with tempfile.TemporaryDirectory(prefix='tessarin_layer_check_') as scratch:
        for _, folder in layers:
            src = os.path.join(root, folder)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(scratch, folder), dirs_exist_ok=True)
        if include_violations(scratch, layers, depends):
            print('check_layers self-test: the copied tree is not clean to begin with')
            ok = False
        header = os.path.join(scratch, high[1], 'planted_upward.h')
        os.makedirs(os.path.dirname(header), exist_ok=True)
        with open(header, 'w') as fh:
            fh.write('#pragma once\n')
        with open(os.path.join(scratch, low[1], 'planted_upward.cpp'), 'w') as fh:
            fh.write(f'#include "{high[1]}/planted_upward.h"\n')
        caught = include_violations(scratch, layers, depends)
        if len(caught) != 1 or 'planted_upward' not in caught[0]:
            print(f'check_layers self-test: the planted include was not caught alone: {caught}')
            ok = False
        os.remove(os.path.join(scratch, low[1], 'planted_upward.cpp'))
        pair = undeclared_pair(layers, depends)
        if pair is None:
            print('check_layers self-test: no layer declares its edges, so none can be planted')
            ok = False
        else:
            user, lower = pair
            header = os.path.join(scratch, folders[lower], 'planted_lower.h')
            with open(header, 'w') as fh:
                fh.write('#pragma once\n')
            with open(os.path.join(scratch, folders[user], 'planted_undeclared.cpp'), 'w') as fh:
                fh.write(f'#include "{folders[lower]}/planted_lower.h"\n')
            caught = include_violations(scratch, layers, depends)
            if len(caught) != 1 or 'planted_lower' not in caught[0] or 'does not declare' not in caught[0]:
                print(f'check_layers self-test: the undeclared include was not caught alone: {caught}')
                ok = False
        if hooks:
            if hook_violations(scratch, layers, hooks):
                print('check_layers self-test: the copied hook slots are not clean to begin with')
                ok = False
            plant_hook_fault(scratch, layers, hooks)
            caught = hook_violations(scratch, layers, hooks)
            if len(caught) != 1 or 'planted_upper_only' not in caught[0]:
                print(f'check_layers self-test: the hook slot used only above the runtime was not caught alone: '
                      f'{caught}')
                ok = False
        topic = os.path.join(scratch, 'generated', 'game', 'planted_topic')
        os.makedirs(topic, exist_ok=True)
        with open(os.path.join(topic, 'planted.cpp'), 'w') as fh:
            fh.write('#include "handwritten/authoring.h"\n#include "generated/game/symbols.h"\n'
                     '#include "runtime/core/memory.h"\n')
        caught = allow_list_violations(scratch)
        if len(caught) != 1 or 'runtime/core/memory.h' not in caught[0]:
            print(f'check_layers self-test: the include outside the allow-list was not caught alone: {caught}')
            ok = False
    nm_texts = {names[0]: '0000 T low_ok\n', names[1]: '0000 T mid\n                 U low_ok\n                 U top_only\n',
                names[-1]: '0000 T top_only\n                 U mid\n'}
    caught = symbol_violations(layers, nm_texts, depends)
    if len(caught) != 1 or 'top_only' not in caught[0]:
        print(f'check_layers self-test: the planted symbol was not caught alone: {caught}')
        ok = False
    pair = undeclared_pair(layers, depends)
    if pair is not None:
        user, lower = pair
        nm_texts = {lower: '0000 T lower_only\n', user: '                 U lower_only\n'}
        caught = symbol_violations(layers, nm_texts, depends)
        if len(caught) != 1 or 'lower_only' not in caught[0] or 'does not declare' not in caught[0]:
            print(f'check_layers self-test: the undeclared symbol was not caught alone: {caught}')
            ok = False
    print('check_layers self-test: ' + ('the planted faults caught' if ok else 'FAILED'))
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--root', required=True, help='source tree')
    ap.add_argument('--layers', nargs='+', required=True, help='NAME=FOLDER, lowest layer first')
    ap.add_argument('--depends', nargs='*', default=[], help='NAME=DEP,DEP,...: the lower layers each uses')
    ap.add_argument('--libs', help='build folder holding libtessarin_NAME.a')
    ap.add_argument('--hooks', help='the runtime\'s hooks header: list its slots\' users and check them alone')
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args()
    layers = parse_layers(args.layers)
    depends = parse_depends(args.depends, layers)
    if args.self_test:
        return self_test(args.root, layers, depends, args.hooks)
    if args.hooks:
        listing = []
        found = hook_violations(args.root, layers, args.hooks, listing)
        for line in listing + found:
            print(line)
        print(f'check_layers: {len(found)} violation(s) in the {len(listing)} slots of {args.hooks}')
        return 1 if found else 0
    found = include_violations(args.root, layers, depends) + allow_list_violations(args.root)
    if args.libs:
        found += symbol_violations(layers, nm_of_libraries(args.libs, layers), depends)
    for line in found:
        print(line)
    checked = 'includes and libraries' if args.libs else 'includes'
    print(f'check_layers: {len(found)} violation(s) in the {checked} of {len(layers)} layers')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
