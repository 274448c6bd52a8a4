"""Every example in the user reference under docs/ works against the built module.

Python examples: the ```python blocks of one page run in the order they appear, from the
repository root, in one namespace per page, so a block may use the variables of the blocks
before it on the same page and never those of another page. A page's blocks run in one
test; a failure names the page and the line of the block that failed.

Record examples: every ```json block is a record, and the HTML comment
`<!-- record: ClassName -->` on the line just above it names the corvane class that reads
it. The block is read from a file by `ClassName.from_json` where the class has one, and
from the parsed value by `from_dict_list` for the configuration classes that have it, by
`from_dict` otherwise. A json block without the comment fails, so that none goes unread.

The pages' relative links must lead to files that exist, and their #anchors to headings
of the page they name (anchors as Markdown renderers make them from the heading's text).
"""
import json
import pathlib
import re
import traceback

import pytest

import corvane

ROOT = pathlib.Path(__file__).resolve().parents[2]
DOCS = ROOT / "docs"
# The developers' map is written and checked by its own owners.
PAGES = sorted(p for p in DOCS.glob("*.md") if p.name != "architecture.md")

RECORD_MARK = re.compile(r"^<!--\s*record:\s*(\w+)\s*-->$")
FENCE = re.compile(r"^```(\w*)\s*$")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")


def blocks(page):
    """The fenced blocks of a page: (language, first line number of the code, code, the
    non-blank line before the opening fence)."""
    lines = page.read_text().splitlines()
    found = []
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if opening and opening.group(1):
            before = next((lines[k].strip() for k in range(i - 1, -1, -1) if lines[k].strip()), "")
            end = next((k for k in range(i + 1, len(lines)) if lines[k].strip() == "```"), None)
            assert end is not None, f"{page.name}:{i + 1}: unclosed code block"
            found.append((opening.group(1), i + 2, "\n".join(lines[i + 1:end]), before))
            i = end + 1
        else:
            i += 1
    return found


def page_id(page):
    return page.name


def json_blocks():
    for page in PAGES:
        for language, line, code, before in blocks(page):
            if language == "json":
                yield pytest.param(page, line, code, before, id=f"{page.name}:{line}")


def test_the_reference_has_an_index_linking_every_page():
    index = (DOCS / "README.md").read_text()
    linked = set(LINK.findall(index))
    assert {p.name for p in PAGES if p.name != "README.md"} <= linked


@pytest.mark.parametrize("page", [p for p in PAGES if any(b[0] == "python" for b in blocks(p))], ids=page_id)
def test_python_examples_run_in_order(page, monkeypatch):
    monkeypatch.chdir(ROOT)
    namespace = {"__name__": f"docs.{page.stem}"}
    for language, line, code, _ in blocks(page):
        if language != "python":
            continue
        # Padded so that a traceback's line numbers are the page's own.
        compiled = compile("\n" * (line - 1) + code, str(page.relative_to(ROOT)), "exec")
        failure = None
        try:
            exec(compiled, namespace)
        except Exception:
            failure = traceback.format_exc()
        if failure:
            pytest.fail(f"the example at {page.name}:{line} failed:\n{failure}", pytrace=False)


@pytest.mark.parametrize("page, line, code, before", list(json_blocks()))
def test_json_examples_are_records_their_class_reads(page, line, code, before, tmp_path):
    mark = RECORD_MARK.match(before)
    assert mark, f"{page.name}:{line}: a json block needs <!-- record: ClassName --> on the line above it"
    cls = getattr(corvane, mark.group(1))
    value = json.loads(code)
    read_value = getattr(cls, "from_dict_list", None) or cls.from_dict
    from_value = read_value(value)
    if hasattr(cls, "from_json"):
        path = tmp_path / "record.json"
        path.write_text(code)
        from_file = cls.from_json(str(path))
        # Both roads give the same record where the class writes its records back.
        if hasattr(cls, "to_dict"):
            as_list = lambda r: [x.to_dict() for x in r] if isinstance(r, list) else [r.to_dict()]
            assert as_list(from_file) == as_list(from_value)


def anchors(page):
    """The anchors of a page's headings: lower case, punctuation dropped, spaces as hyphens."""
    found, in_code = set(), False
    for line in page.read_text().splitlines():
        if line.startswith("```"):
            in_code = not in_code
        elif not in_code and re.match(r"^#{1,6} ", line):
            found.add(re.sub(r"[^\w\- ]", "", line.lstrip("#").strip().lower()).replace(" ", "-"))
    return found


@pytest.mark.parametrize("page", PAGES, ids=page_id)
def test_relative_links_lead_to_existing_files_and_headings(page):
    for target in LINK.findall(page.read_text()):
        if re.match(r"^[a-z]+:", target):
            continue
        file_part, _, anchor = target.partition("#")
        path = (page.parent / file_part).resolve() if file_part else page
        assert path.exists(), f"{page.name} links to {target}, which does not exist"
        if anchor:
            assert anchor in anchors(path), f"{page.name} links to {target}, a heading {path.name} does not have"
