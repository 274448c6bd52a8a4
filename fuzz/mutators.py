"""Mutations of texts, JSON trees and Python values, each drawn from a `random.Random`.

The text mutator follows tests/core/support/text_mutator.hpp (a seed with up to five edits:
insert a chosen piece or a random character, erase a few characters, overwrite one) and adds
splicing from another seed and the occasional very long text. Nothing here imports corvane,
so the parent process can regenerate any input it has to describe.
"""
import math

import hostile

# Pieces inserted into texts: numbers at and past every limit, the words the parsers know,
# the separators of the grammars, and characters a C++ string view never expects.
SPECIAL_TOKENS = [
    "nan", "NaN", "-nan", "inf", "-inf", "Infinity", "-Infinity", "-0", "0", "1e400", "-1e400", "1e-400",
    "1e308", "4.9e-324", "9" * 40, "2147483647", "2147483648", "-2147483649", "4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775809", "18446744073709551616",
    "\x00", "\ud800", "\udfff", "\U0001F600", "\u00e9", "\u202e", "\ufeff", "\xff", "\t", "\n", " ", "",
    "%", "%Y", "%m", "%d", "%%", "%-", "%E", "%j", "%s", "%n",
    "(", ")", ",", "_", "-", "/", ":", ".", "+", "[", "]", "{", "}", '"', "\\", "\\u0000", "\\ud800",
    "JointCalendar(JoinHolidays,", "JointCalendar(JoinBusinessDays,", "UnitedStates(", "TARGET", "Business252",
    "Y", "M", "W", "D", "0Y", "999999Y", "2147483647D", "-5Y", "1Y6M",
    "SOFR", "ESTR", "USD", "EUR", "OIS", "Cds", "Other", "Equity", "Credit", "Collateral", "FX",
    "9999-12-31", "0000-01-01", "1900-01-01", "-0001-01-01", "2025-02-29", "2024-02-29",
]

# Scalars that stand for a number or a text in a record or an argument.
SPECIAL_NUMBERS = [
    math.nan, -math.nan, math.inf, -math.inf, -0.0, 0.0, 1e308, -1e308, 5e-324, 1e-300, 1e22, -1.0,
    10 ** 400, -(10 ** 400), 2 ** 31, -(2 ** 31) - 1, 2 ** 63, -(2 ** 63) - 1, 2 ** 64, 0, -1, 1, True, False,
]
SPECIAL_TEXTS = ["", "\x00", "\ud800", "a\udfffb", "\U0001F600", "nan", "inf", "-0", "1e400", "None", "null",
                 "\u00e9\u00e8", " USD", "USD ", "usd", "x" * 5000]


def long_text(rng, text):
    """`text` repeated to tens or hundreds of thousands of characters."""
    unit = text or rng.choice(SPECIAL_TOKENS) or "x"
    return unit * (rng.choice([10_000, 100_000]) // max(1, len(unit)) + 1)


def random_char(rng):
    kind = rng.randrange(8)
    if kind < 5:
        return chr(rng.randrange(256))
    if kind == 5:
        return chr(rng.randrange(0xD800, 0xE000))  # a lone surrogate
    if kind == 6:
        return chr(rng.randrange(0x110000))
    return rng.choice("()[]{},_-/:%\"\\ ")


def mutate_text(rng, seeds, pieces=SPECIAL_TOKENS, max_edits=6):
    """A seed text with up to `max_edits - 1` edits, sometimes spliced with another seed or
    made very long."""
    text = rng.choice(seeds)
    for _ in range(rng.randrange(max_edits)):
        at = rng.randrange(len(text) + 1)
        op = rng.randrange(10)
        if op < 3:
            text = text[:at] + rng.choice(pieces) + text[at:]
        elif op < 5:
            text = text[:at] + text[at + 1 + rng.randrange(4):]
        elif op < 7:
            if at < len(text):
                text = text[:at] + random_char(rng) + text[at + 1:]
        elif op < 9:
            text = text[:at] + random_char(rng) + text[at:]
        else:
            other = rng.choice(seeds)
            cut = rng.randrange(len(other) + 1)
            text = text[:at] + (other[cut:] if rng.randrange(2) else other[:cut])
    if rng.randrange(200) == 0:
        text = long_text(rng, text)
    return text


def deep_nesting(rng, leaf, as_dicts=None, depths=(100, 1_000, 100_000)):
    # The deepest costs milliseconds to build and free: drawn rarely, so the run's time
    # goes to the module rather than to the generator.
    depth = depths[-1] if rng.randrange(50) == 0 else rng.choice(depths[:-1])
    as_dicts = rng.randrange(2) if as_dicts is None else as_dicts
    value = leaf
    for _ in range(depth):
        value = {"x": value} if as_dicts else [value]
    return value


def special_scalar(rng):
    kind = rng.randrange(4)
    if kind < 2:
        return rng.choice(SPECIAL_NUMBERS)
    if kind == 2:
        return rng.choice(SPECIAL_TEXTS)
    return rng.choice([lambda: None, list, dict, lambda: [None], lambda: {"": None}])()  # new containers each time


def _mutate_number(rng, number):
    choices = [lambda: -number, lambda: number * 1e300, lambda: float(number), lambda: str(number),
               lambda: int(number), lambda: number + rng.choice([1, -1, 0.5]), lambda: rng.choice(SPECIAL_NUMBERS)]
    try:
        return rng.choice(choices)()
    except (OverflowError, ValueError):  # int(nan), float(10 ** 400)
        return rng.choice(SPECIAL_NUMBERS)


def _nodes(value, path=(), out=None, limit=4000):
    """Every (path, node) of a JSON-like tree, breadth first, at most `limit` of them."""
    out = [] if out is None else out
    queue = [(path, value)]
    while queue and len(out) < limit:
        path, node = queue.pop(0)
        out.append((path, node))
        if type(node) is dict:
            queue.extend((path + (k,), v) for k, v in node.items())
        elif type(node) is list:
            queue.extend((path + (i,), v) for i, v in enumerate(node))
    return out


def _replace(tree, path, new):
    if not path:
        return new
    node = tree
    for key in path[:-1]:
        node = node[key]
    node[path[-1]] = new
    hostile.bind_owner(new, node)
    return tree


def _copy(value):
    """A deep copy of the plain dicts and lists of a tree (seeds hold no cycles)."""
    if type(value) is dict:
        return {k: _copy(v) for k, v in value.items()}
    if type(value) is list:
        return [_copy(v) for v in value]
    return value


def mutate_tree(rng, tree, texts, donors=(), hostile_values=False, max_edits=4, depths=(100, 1_000, 100_000)):
    """A copy of a JSON-like tree with one to `max_edits` structural or leaf edits. With
    `hostile_values`, a node may also become an object whose special methods raise, lie or
    change the container holding it. Hostile values and deep nesting (to `depths`) are put
    in after the other edits, which walk and copy the tree as plain data."""
    tree = _copy(tree)
    late = []
    for _ in range(1 + rng.randrange(max_edits)):
        nodes = _nodes(tree)
        path, node = rng.choice(nodes)
        op = rng.randrange(13 if hostile_values else 10)
        if op == 2 and not path:
            op = 9
        if op == 0:
            new = special_scalar(rng)
        elif op == 1:
            if isinstance(node, str):
                new = mutate_text(rng, [node] if rng.randrange(2) else texts)
            elif isinstance(node, (int, float)) and not isinstance(node, bool):
                new = _mutate_number(rng, node)
            else:
                new = mutate_text(rng, texts)
        elif op == 2:
            parent = tree
            for key in path[:-1]:
                parent = parent[key]
            del parent[path[-1]]
            continue
        elif op == 3:
            if type(node) is dict:
                node[rng.choice([mutate_text(rng, list(node) or texts), "x", "", "\ud800"])] = special_scalar(rng)
                continue
            if type(node) is list:
                node.insert(rng.randrange(len(node) + 1), _copy(rng.choice(node)) if node else special_scalar(rng))
                continue
            new = [node]
        elif op == 4:
            new = [_copy(node)] if rng.randrange(2) else {mutate_text(rng, texts): _copy(node)}
        elif op == 5:
            donor_nodes = _nodes(rng.choice(donors), limit=500) if donors else [((), special_scalar(rng))]
            new = _copy(rng.choice(donor_nodes)[1])
        elif op == 6 and rng.randrange(4):
            # Deep nesting is slow to build and free: most of its draws nest one level only.
            new = [_copy(node)] if rng.randrange(2) else {"x": _copy(node)}
        elif op == 6:
            late.append((path, deep_nesting(rng, _copy(node) if rng.randrange(2) else 0, depths=depths)))
            continue
        elif op == 7:
            # Repeated, up to 20,000 items: past that, reading takes over a second anywhere.
            if type(node) is list and node:
                new = _copy(node) * max(1, min(rng.choice([2, 10, 1000]), 20_000 // len(node)))
            else:
                new = special_scalar(rng)
        elif op == 8:
            new = rng.choice([True, False, None, "", 0, 0.5, "2025-01-15", "1Y", "SOFR", "USD"])
        elif op == 9:
            new = mutate_text(rng, texts)
        else:
            late.append((path, hostile.hostile_value(rng, _copy(node))))
            continue
        tree = _replace(tree, path, new)
    placed = []
    for path, new in late:
        # Skipped when an edit removed the place, or it lies inside a value already put in.
        if any(path[:len(done)] == done for done in placed) or not _reachable(tree, path):
            continue
        tree = _replace(tree, path, new)
        placed.append(path)
    return tree


def _reachable(tree, path):
    node = tree
    for key in path:
        if type(node) is dict and key in node:
            node = node[key]
        elif type(node) is list and type(key) is int and key < len(node):
            node = node[key]
        else:
            return False
    return True


def mutate_bytes(rng, data):
    """Byte-level edits of an encoded text: flips, drops, inserted bytes."""
    data = bytearray(data)
    for _ in range(1 + rng.randrange(4)):
        at = rng.randrange(len(data) + 1)
        op = rng.randrange(3)
        if op == 0 and at < len(data):
            data[at] ^= 1 << rng.randrange(8)
        elif op == 1:
            del data[at:at + 1 + rng.randrange(4)]
        else:
            data[at:at] = bytes([rng.randrange(256)])
    return bytes(data)
