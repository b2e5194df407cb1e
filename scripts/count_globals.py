#!/usr/bin/env python3
"""Counts the mutable namespace-scope variables the build defines outside
generated/, from the object files the compiler wrote (nm over the built
libraries, and the program's own main object).

A definition is counted when nm shows an object (or thread-local) symbol in a
writable section (.data, .data.rel, .data.rel.local, .bss, .tdata, .tbss;
never .rodata or .data.rel.ro, where constants go), whose demangled name is at
namespace scope: every qualifier a namespace of the source tree (or the
anonymous one). Left out: vtables, typeinfo, guard variables, exception
references, function-local statics (their names carry the function) and class
static members (their qualifier is a class). Exported means external linkage
(nm B/D), counted once per name; file-local means internal linkage (b/d:
`static` or an anonymous namespace), counted once per object that defines it.

Usage: count_globals.py [--build DIR] [--source DIR] [--list exported|local|all]
"""
import argparse
import collections
import glob
import os
import re
import subprocess
import sys

SKIP = re.compile(r'^(vtable for|typeinfo|guard variable for|construction vtable|VTT for|TLS init|TLS wrapper|'
                  r'DW\.ref\.)')
WRITABLE = ('.data', '.bss', '.tdata', '.tbss')
NAMESPACE = re.compile(r'^\s*(?:inline\s+)?namespace\s+([A-Za-z_][A-Za-z_0-9:]*)\s*\{', re.M)
SOURCE_SUFFIXES = ('.c', '.cpp', '.h', '.hpp')


def source_namespaces(root):
    names = set()
    for dirpath, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith('.') and d != 'build' and not d.startswith('build')]
        for f in files:
            if f.endswith(SOURCE_SUFFIXES):
                with open(os.path.join(dirpath, f), encoding='utf-8', errors='replace') as fh:
                    for m in NAMESPACE.finditer(fh.read()):
                        names.update(m.group(1).split('::'))
    return names


def objects(build):
    """(label, path) of every archive or object to read."""
    found = []
    for lib in sorted(glob.glob(os.path.join(build, 'libtessarin_*.a'))):
        name = os.path.basename(lib)[len('libtessarin_'):-len('.a')]
        if name != 'generated':
            found.append((name, lib))
    main = os.path.join(build, 'CMakeFiles', 'tessarin.dir', 'frontend', 'main.cpp.o')
    if os.path.isfile(main):
        found.append(('frontend', main))
    return found


def definitions(build):
    """(layer, object, demangled name, nm class) of every writable data symbol."""
    rows = []
    for label, path in objects(build):
        out = subprocess.run(['nm', '-C', '-A', '-f', 'sysv', path], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            parts = line.split('|')
            if len(parts) < 7:
                continue
            m = re.match(r'(?:.*?\.a:)?([^:]+\.o):(.*)$', parts[0])
            if not m:
                continue
            obj, sym = m.group(1), m.group(2).strip()
            cls, typ, sec = parts[2].strip(), parts[3].strip(), parts[6].strip()
            if typ not in ('OBJECT', 'TLS') or cls not in 'BbDd':
                continue
            if not sec.startswith(WRITABLE) or sec.startswith('.data.rel.ro') or SKIP.match(sym):
                continue
            rows.append((label, obj, sym, cls))
    return rows


def namespace_scope(sym, namespaces):
    s = sym.replace('(anonymous namespace)', '')
    if re.search(r'[(){}]', s):
        return False  # a function-local static
    return all(not q or q in namespaces for q in s.split('::')[:-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument('--build', default=os.path.join(here, 'build'))
    ap.add_argument('--source', default=here)
    ap.add_argument('--list', choices=('exported', 'local', 'all'))
    args = ap.parse_args()
    namespaces = source_namespaces(args.source)
    rows = [r for r in definitions(args.build) if namespace_scope(r[2], namespaces)]
    if not rows:
        print('count_globals: no libraries found in', args.build, file=sys.stderr)
        return 1
    exported = {}
    local = {}
    for label, obj, sym, cls in rows:
        if cls in 'BD':
            exported.setdefault(sym, (label, obj))
        else:
            local.setdefault((obj, sym), label)
    prefix = collections.Counter()
    for sym in exported:
        base = sym.rsplit('::', 1)[-1]
        prefix['g_' if base.startswith('g_') else 's_' if base.startswith('s_') else 'other'] += 1
    if args.list in ('exported', 'all'):
        for sym, (label, obj) in sorted(exported.items(), key=lambda kv: (kv[1], kv[0])):
            print(f'exported {label} {obj} {sym}')
    if args.list in ('local', 'all'):
        for (obj, sym), label in sorted(local.items(), key=lambda kv: (kv[1], kv[0])):
            print(f'local {label} {obj} {sym}')
    print(f'count_globals: {len(exported) + len(local)} mutable namespace-scope definitions outside generated/: '
          f'{len(exported)} exported (g_ {prefix["g_"]}, s_ {prefix["s_"]}, other {prefix["other"]}), '
          f'{len(local)} file-local')
    return 0


if __name__ == '__main__':
    sys.exit(main())
