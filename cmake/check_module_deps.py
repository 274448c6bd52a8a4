#!/usr/bin/python3
"""Checks that the module graph declared in CMakeLists.txt is the graph the code includes.

Each `corvane_module(NAME DIRS ... DEPS ...)` call declares a module, the folders of src/ it
owns and the modules it depends on. A module's sources are the .cpp and .hpp files under its
folders; a file under a folder that another module declares more deeply belongs to that one.
Each `#include "path"` in a source names a file under src/, and the module owning that
file's folder is one the source uses (an include of its own module's files uses nothing;
`#include <...>` is the standard library's or a third party's and is not read).

Equal means, for every module, exactly:
  - every module its sources include directly is named in its DEPS, including one it would
    also see through another dependency (the view each module compiles against holds its
    DEPS transitively, so such an include builds; it is still an edge of the graph, and
    naming it keeps the edge when the dependency in between drops its own);
  - every module named in its DEPS is included directly by at least one of its sources.
Each difference is reported with the module and the edge, and the first source and include
that make an undeclared edge; an include under no module's folder is reported too. The exit
status is 1 when anything is reported, 0 when the graphs agree.

    /usr/bin/python3 cmake/check_module_deps.py [SOURCE_DIR]   # SOURCE_DIR: the repository root
"""

import pathlib
import re
import sys

MODULE_CALL = re.compile(r"^\s*corvane_module\s*\(([^)]*)\)", re.MULTILINE)
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
KEYWORDS = ("DIRS", "DEPS", "LIBS")


def read_modules(cmake_text):
    """The declared modules in declaration order: name -> {"DIRS": [...], "DEPS": [...]}."""
    text = "\n".join(line.split("#", 1)[0] for line in cmake_text.splitlines())
    modules = {}
    for call in MODULE_CALL.finditer(text):
        words = call.group(1).split()
        fields = {keyword: [] for keyword in KEYWORDS}
        current = None
        for word in words[1:]:
            if word in KEYWORDS:
                current = word
            elif current is None:
                raise SystemExit(f"corvane_module({words[0]} ...): '{word}' comes before DIRS")
            else:
                fields[current].append(word)
        modules[words[0]] = fields
    return modules


def owner_of(path, folders):
    """The module owning `path` (relative to src/): the one declaring its deepest folder."""
    best = None
    for folder, module in folders.items():
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return folders[best] if best is not None else None


def check(root):
    """The differences between declared and included edges, one line each."""
    root = pathlib.Path(root)
    modules = read_modules((root / "CMakeLists.txt").read_text())
    folders = {folder: name for name, fields in modules.items() for folder in fields["DIRS"]}
    src = root / "src"
    problems = []
    for name, fields in modules.items():
        # Each module it includes, with the first source and include that show it.
        used = {}
        for folder in fields["DIRS"]:
            for source in sorted(p for p in (src / folder).rglob("*") if p.suffix in (".cpp", ".hpp")):
                relative = source.relative_to(src).as_posix()
                if owner_of(relative, folders) != name:
                    continue
                for include in QUOTED_INCLUDE.findall(source.read_text()):
                    target = owner_of(include, folders)
                    if target is None:
                        problems.append(f"module {name}: src/{relative} includes \"{include}\", under no module's folder")
                    elif target != name:
                        used.setdefault(target, (relative, include))
        declared = fields["DEPS"]
        for target, (relative, include) in sorted(used.items()):
            if target not in declared:
                problems.append(f"module {name}: includes {target} (src/{relative}: \"{include}\") "
                                f"but its DEPS do not name it")
        for target in declared:
            if target not in used:
                problems.append(f"module {name}: its DEPS name {target}, which none of its sources includes")
    return problems


def main(argv):
    root = argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} difference(s) between CMakeLists.txt's DEPS and the includes")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
