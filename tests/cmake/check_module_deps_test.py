"""The module-graph check over small made-up trees: it must find an edge the includes make
and the DEPS leave out, and one the DEPS name and no include makes, each by module."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "cmake"))
import check_module_deps  # noqa: E402

# base <- mid <- top, and nested/ inside mid's folder declared as a module of its own.
CMAKE = """
corvane_module(base DIRS base)
corvane_module(mid DIRS mid DEPS base)  # a comment (DEPS top) is not read
corvane_module(nested DIRS mid/nested DEPS base)
corvane_module(top DIRS top
               DEPS {top_deps})
"""
SOURCES = {
    "base/a.hpp": "#pragma once\n#include <vector>\n",
    "mid/b.hpp": '#include "base/a.hpp"\n#include "mid/c.hpp"\n',
    "mid/c.hpp": "#pragma once\n",
    "mid/nested/d.cpp": '#include "base/a.hpp"\n',
    "top/e.cpp": '#include "mid/b.hpp"\n',
}


def problems_of(top_deps, extra_sources=None):
    with tempfile.TemporaryDirectory() as root:
        root = pathlib.Path(root)
        (root / "CMakeLists.txt").write_text(CMAKE.format(top_deps=top_deps))
        for path, text in {**SOURCES, **(extra_sources or {})}.items():
            (root / "src" / path).parent.mkdir(parents=True, exist_ok=True)
            (root / "src" / path).write_text(text)
        return check_module_deps.check(root)


class CheckModuleDeps(unittest.TestCase):
    def test_a_graph_equal_to_the_includes_passes(self):
        self.assertEqual(problems_of("mid"), [])

    def test_each_difference_is_reported_by_module_and_edge(self):
        cases = [
            # An include of a module seen only through another must be declared.
            ("mid", {"top/f.hpp": '#  include "base/a.hpp"\n'},
             ['module top: includes base (src/top/f.hpp: "base/a.hpp") but its DEPS do not name it']),
            # A declared edge that no source includes.
            ("mid base", {}, ["module top: its DEPS name base, which none of its sources includes"]),
            # A file of the nested module is its own, not its enclosing folder's.
            ("mid nested", {"top/g.cpp": '#include "mid/nested/d.hpp"\n', "mid/nested/h.cpp": '#include "top/x.hpp"\n'},
             ['module nested: includes top (src/mid/nested/h.cpp: "top/x.hpp") but its DEPS do not name it']),
            ("mid", {"top/i.cpp": '#include "elsewhere/x.hpp"\n'},
             ['module top: src/top/i.cpp includes "elsewhere/x.hpp", under no module\'s folder']),
        ]
        for top_deps, extra, expected in cases:
            with self.subTest(top_deps=top_deps, extra=sorted(extra)):
                self.assertEqual(problems_of(top_deps, extra), expected)


if __name__ == "__main__":
    unittest.main()
