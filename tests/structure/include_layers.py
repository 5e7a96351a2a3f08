#!/usr/bin/env python3
"""Every #include of src/ points at its own layer or at one below it.

The layers are the nv_layer() calls of CMakeLists.txt: nv_layer(TARGET FOLDER LINKED...), a
layer may include from its own folder and from every layer it links, directly or through
another. A library vendored under third_party/ may be included (with <...>) only by the layers
whose target is given its include folder. Other <...> includes are the system's and are not
looked at here.

    include_layers.py SOURCE_DIR

Before it reads src/, the check is run on includes planted for the purpose, so that a check
that had stopped catching anything fails too.
"""
import os
import re
import sys

LAYER_CALL = re.compile(r"^\s*nv_layer\(\s*([^)]*)\)", re.MULTILINE)
THIRD_PARTY_INCLUDE = re.compile(
    r"^\s*target_include_directories\(\s*(\S+)[^)]*?/third_party/([^/\s)]+)/include\s*\)",
    re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".cpp", ".h.in")


def read_layers(cmake_text):
    """{folder: set of the folders it may include from}, and {target: folder}."""
    folder_of, linked = {}, {}
    for call in LAYER_CALL.finditer(cmake_text):
        words = call.group(1).split()
        if len(words) < 2:
            continue
        target, folder = words[0], words[1]
        folder_of[target] = folder
        linked[target] = words[2:]

    def reachable(target, seen):
        for below in linked.get(target, []):
            if below in folder_of and below not in seen:
                seen.add(below)
                reachable(below, seen)
        return seen

    allowed = {}
    for target, folder in folder_of.items():
        allowed[folder] = {folder} | {folder_of[t] for t in reachable(target, set())}
    return allowed, folder_of


def read_third_party(cmake_text, folder_of, source_dir):
    """{top-level name under a vendored include folder: set of layer folders that may use it}."""
    users = {}
    for given in THIRD_PARTY_INCLUDE.finditer(cmake_text):
        target, library = given.group(1), given.group(2)
        include_dir = os.path.join(source_dir, "third_party", library, "include")
        names = os.listdir(include_dir) if os.path.isdir(include_dir) else [library]
        for name in names:
            users.setdefault(name, set()).add(folder_of.get(target, target))
    return users


def violations(includes, allowed, third_party):
    """The faults among (folder of the including file, file name, line number, kind, path)."""
    faults = []
    for folder, name, number, kind, path in includes:
        where = f"src/{folder}/{name}:{number}: #include {kind}{path}{'>' if kind == '<' else kind}"
        if folder not in allowed:
            faults.append(f"{where}: src/{folder}/ is no layer of CMakeLists.txt")
            continue
        top = path.split("/")[0]
        if kind == "<":
            if top in third_party and folder not in third_party[top]:
                faults.append(f"{where}: only {', '.join(sorted(third_party[top]))}/ may use it")
            continue
        if ".." in path.split("/"):
            faults.append(f"{where}: names a folder by '..', not by its layer")
        elif "/" not in path:
            continue  # beside the including file: its own layer
        elif top not in allowed:
            faults.append(f"{where}: {top}/ is no layer")
        elif top not in allowed[folder]:
            faults.append(f"{where}: {top}/ is not below {folder}/")
    return faults


def read_includes(source_dir, allowed):
    src = os.path.join(source_dir, "src")
    found = []
    for folder in sorted(os.listdir(src)):
        if not os.path.isdir(os.path.join(src, folder)):
            continue
        for root, _, names in os.walk(os.path.join(src, folder)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, name)
                shown = os.path.relpath(path, os.path.join(src, folder))
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if match:
                            found.append((folder, shown, number, match.group(1), match.group(2)))
    return found


def planted_faults_are_caught(allowed, third_party):
    """The check itself: each planted include must be reported, the sound ones must not."""
    lowest = next(f for f, below in allowed.items() if below == {f})
    highest = max(allowed, key=lambda f: len(allowed[f]))
    above_lowest = next(f for f, below in allowed.items() if lowest in below and f != lowest)
    siblings = [(a, b) for a in allowed for b in allowed
                if a != b and a not in allowed[b] and b not in allowed[a]]
    planted = [
        (lowest, "planted.cpp", 1, '"', f"{above_lowest}/planted.h"),  # up a layer
        (lowest, "planted.cpp", 2, '"', f"../{above_lowest}/planted.h"),
        ("nowhere", "planted.cpp", 3, '"', f"{lowest}/planted.h"),
    ]
    if siblings:
        a, b = siblings[0]
        planted.append((a, "planted.cpp", 4, '"', f"{b}/planted.h"))  # beside, not below
    for name, users in third_party.items():
        outsider = next((f for f in allowed if f not in users), None)
        if outsider:
            planted.append((outsider, "planted.cpp", 5, "<", f"{name}/planted.hpp"))
    sound = [
        (highest, "sound.cpp", 1, '"', f"{lowest}/sound.h"),
        (lowest, "sound.cpp", 2, '"', f"{lowest}/sound.h"),
        (lowest, "sound.cpp", 3, '"', "sound.h"),
        (lowest, "sound.cpp", 4, "<", "cstdio"),
    ]
    caught = violations(planted, allowed, third_party)
    wrongly = violations(sound, allowed, third_party)
    ok = len(caught) == len(planted) and not wrongly
    if not ok:
        print("the layer check itself is broken:", file=sys.stderr)
        print(f"  {len(caught)} of {len(planted)} planted faults caught", file=sys.stderr)
        for fault in wrongly:
            print(f"  reported a sound include: {fault}", file=sys.stderr)
    return ok


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source_dir = sys.argv[1]
    with open(os.path.join(source_dir, "CMakeLists.txt"), encoding="utf-8") as cmake:
        cmake_text = cmake.read()
    allowed, folder_of = read_layers(cmake_text)
    if len(allowed) < 2:
        print("CMakeLists.txt: no nv_layer() calls found", file=sys.stderr)
        return 1
    third_party = read_third_party(cmake_text, folder_of, source_dir)
    if not planted_faults_are_caught(allowed, third_party):
        return 1
    faults = violations(read_includes(source_dir, allowed), allowed, third_party)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"{len(faults)} include(s) point up or across the layers", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
