#!/usr/bin/env python3
"""Checks every quoted #include of the project against the include path of the target that compiles it.

Reads compile_commands.json of a configured build directory. For each compiled source of the repository it follows
the quoted includes (the file's own folder first, then the -I folders of its compile command, as the compiler does)
and lists every include that none of them holds: a header of a library the target does not link. The build fails on
the same includes; this finds all of them at once, without compiling.

Usage: scripts/check_includes.py BUILD_DIR
"""
import json
import os
import re
import shlex
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def include_dirs(command, directory):
    args = shlex.split(command)
    dirs = []
    i = 0
    while i < len(args):
        a = args[i]
        if a in ("-I", "-iquote"):
            dirs.append(args[i + 1])
            i += 1
        elif a.startswith("-I"):
            dirs.append(a[2:])
        elif a.startswith("-iquote"):
            dirs.append(a[7:])
        i += 1
    return [d if os.path.isabs(d) else os.path.normpath(os.path.join(directory, d)) for d in dirs]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    source_root = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    problems = set()
    checked = 0
    for e in entries:
        src = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not src.startswith(source_root + os.sep) or src.startswith(os.path.realpath(build) + os.sep):
            continue
        checked += 1
        dirs = include_dirs(e.get("command") or shlex.join(e["arguments"]), e["directory"])
        seen = set()
        todo = [src]
        while todo:
            path = todo.pop()
            real = os.path.realpath(path)
            if real in seen:
                continue
            seen.add(real)
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            except OSError as err:
                problems.add(f"{src}: cannot read {path}: {err}")
                continue
            for name in INCLUDE.findall(text):
                if name.endswith(".moc"):
                    continue  # written by moc into the target's own folder during the build
                found = None
                for d in [os.path.dirname(path)] + dirs:
                    candidate = os.path.join(d, name)
                    if os.path.isfile(candidate):
                        found = candidate
                        break
                if found is None:
                    where = os.path.relpath(os.path.realpath(path), source_root)
                    what = os.path.relpath(src, source_root)
                    problems.add(f'{where}: "{name}" is not visible to the target compiling {what}')
                elif os.path.realpath(found).startswith(source_root + os.sep):
                    todo.append(found)
    for p in sorted(problems):
        print(p)
    if checked == 0:
        print(f"no source of {source_root} in {build}/compile_commands.json", file=sys.stderr)
        return 1
    print(f"{checked} sources checked, {len(problems)} includes outside the linked libraries", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
