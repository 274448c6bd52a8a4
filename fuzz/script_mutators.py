"""Payoff code for the script entry, changed below the level of characters: as a list of
tokens (dropped, repeated, swapped, replaced by other words of the language, runs moved or
spliced in from another script) and as a syntax tree (subtrees regenerated, wrapped, swapped
or spliced from another tree, statements repeated, bodies nested deeply).

The tokens follow the payoff language's lexer closely enough for mutation (words, numbers,
strings, the two-character operators, comments dropped, line breaks kept); anything else is
kept as a token of one character. The trees are generated from the language's grammar, with
names drawn from a small pool so that variables are read after they are set, and written out
as text. Nothing here imports corvane.
"""
import re

TOKEN = re.compile(r'"[^"]*"?|\d[\d.]*|[^\W\d]\w*|\*\*|[-+*/=<>!]=|#[^\n]*|//[^\n]*|\n|[ \t\r]+|.', re.S)

KEYWORDS = ["if", "else", "for", "in", "and", "or", "not", "pays", "on", "then", "end", "true", "false"]
BUILTINS = ["ln", "exp", "pow", "min", "max", "fif", "cvg", "range"]
METHODS = ["mean", "std", "append", "foo"]
MARKET = ["Spot", "Df", "RateIndex"]
OPERATORS = ["+", "-", "*", "/", "**", "=", "+=", "-=", "*=", "/=", "==", "!=", "<", ">", "<=", ">=", "(", ")",
             "{", "}", "[", "]", ",", ".", ";", "\n"]
NUMBERS = ["0", "1", "2", "0.5", "100", "1.", "1e5", "1.2.3", "99999999999999999999", "1" + "0" * 400,
           "4294967296", "18446744073709551616", "2147483647", "0.0000001"]
STRINGS = ['"2026-06-30"', '"2030-01-01"', '"2025-01-15"', '"1900-01-01"', '"9999-12-31"', '"2025-02-30"', '"EUR"',
           '"USD"', '"JPY"', '"eur"', '"SOFR"', '"TermSOFR3m"', '"ESTR"', '"STOCK1"', '"Actual360"', '"ACT/360"',
           '""', '"\x00"', '"\ud800"']
NAMES = ["x", "y", "s", "k", "a", "i", "total", "npv", "payout", "c", "d", "z", "m"]
VOCABULARY = KEYWORDS + BUILTINS + METHODS + MARKET + OPERATORS + NUMBERS + STRINGS + NAMES + [
    "_x", "$", "!", "@", "\u00e9t\u00e9", "\u2167", "\u00a0", "#", "//", '"unterminated']


def tokenize(code):
    """The tokens of `code` in order; blanks and comments dropped, line breaks kept."""
    return [t for t in TOKEN.findall(code) if not t.isspace() or t == "\n"] if code else []


def render(tokens, rng):
    """Tokens joined by blanks: mostly one space, sometimes none (which can fuse two tokens
    into another, as `*` `*` into `**`) or a line break."""
    out = []
    for token in tokens:
        out.append(token)
        out.append(rng.choice([" ", " ", " ", "", "\n"]))
    return "".join(out)


def mutate_tokens(rng, seeds, max_edits=6):
    """A seed script with one to `max_edits` token edits."""
    tokens = tokenize(rng.choice(seeds))
    for _ in range(1 + rng.randrange(max_edits)):
        at = rng.randrange(len(tokens) + 1)
        op = rng.randrange(8)
        if op == 0 and tokens:
            del tokens[min(at, len(tokens) - 1):min(at, len(tokens) - 1) + 1 + rng.randrange(3)]
        elif op == 1 and tokens:
            start = min(at, len(tokens) - 1)
            run = tokens[start:start + 1 + rng.randrange(6)]
            tokens[start:start] = run * rng.choice([1, 2, 10, 200])
        elif op == 2 and len(tokens) > 1:
            i, j = rng.randrange(len(tokens)), rng.randrange(len(tokens))
            tokens[i], tokens[j] = tokens[j], tokens[i]
        elif op == 3 and tokens:
            tokens[min(at, len(tokens) - 1)] = rng.choice(VOCABULARY)
        elif op == 4:
            tokens.insert(at, rng.choice(VOCABULARY))
        elif op == 5 and tokens:
            # A run moved elsewhere: statements and blocks change places or split.
            start = rng.randrange(len(tokens))
            run = tokens[start:start + 1 + rng.randrange(8)]
            del tokens[start:start + len(run)]
            place = rng.randrange(len(tokens) + 1)
            tokens[place:place] = run
        else:
            other = tokenize(rng.choice(seeds))
            if other:
                start = rng.randrange(len(other))
                tokens[at:at] = other[start:start + 1 + rng.randrange(12)]
    return render(tokens, rng)


# --- syntax trees --------------------------------------------------------------------------
#
# Expressions: ("num", text), ("var", name), ("str", text), ("bool", text), ("neg", e),
# ("bin", op, a, b), ("cmp", op, a, b), ("call", name, [args]), ("method", obj, name, [args]),
# ("index", obj, i), ("array", [items]), ("market", name, [texts]), ("pays", [amounts], date, ccy).
# Statements: ("assign", name, op, e), ("accumulate", name, pays), ("pay", pays), ("expr", e),
# ("if", cond, [then], [else] or None), ("for", name, iterated, [body]).

ARITHMETIC = ["+", "-", "*", "/", "**"]
BINARY = ARITHMETIC + ["and", "or"]
COMPARISONS = ["==", "!=", "<", ">", "<=", ">="]
DATES = ['"2026-06-30"', '"2027-01-15"', '"2030-01-01"', '"2025-01-15"', '"2024-12-31"']
# After every event date of the script entry.
LATER_DATES = ['"2028-01-14"', '"2028-07-14"', '"2030-01-01"', '"2031-06-30"', '"2035-01-15"']
NUMBER_NAMES = ["x", "y", "s", "k", "total", "npv", "payout", "i"]
ARRAY_NAMES = ["a", "m"]


def _wild(rng):
    """One choice in twenty ignores the types: a text where a number goes, an array in a sum."""
    return rng.randrange(20) == 0


def _leaf(rng):
    kind = rng.randrange(10)
    if kind < 4:
        return ("num", rng.choice(NUMBERS[:6] if rng.randrange(8) else NUMBERS))
    if kind < 8:
        return ("var", rng.choice(NUMBER_NAMES if rng.randrange(8) else NAMES))
    if kind == 8:
        return ("bool", rng.choice(["true", "false"]))
    return ("str", rng.choice(STRINGS))


def _number(rng, depth):
    """An expression of a number, mostly; any expression now and then."""
    if _wild(rng):
        return _expression(rng, depth)
    if depth <= 0 or rng.randrange(3) == 0:
        return ("num", rng.choice(NUMBERS[:6])) if rng.randrange(2) else ("var", rng.choice(NUMBER_NAMES))
    kind = rng.randrange(10)
    if kind < 4:
        return ("bin", rng.choice(ARITHMETIC), _number(rng, depth - 1), _number(rng, depth - 1))
    if kind == 4:
        return ("neg", _number(rng, depth - 1))
    if kind == 5:
        name = rng.choice(["ln", "exp", "pow", "min", "max", "fif"])
        count = {"ln": 1, "exp": 1, "pow": 2, "fif": 4}.get(name, 2 + rng.randrange(3))
        return ("call", name, [_number(rng, depth - 1) for _ in range(count)])
    if kind == 6:
        return ("call", "cvg", [("str", rng.choice(DATES)), ("str", rng.choice(DATES)),
                                ("str", rng.choice(['"Actual360"', '"Actual365"', '"Thirty360"']))])
    if kind == 7:
        # Methods apply to names and array literals only, not to a call's result.
        target = ("var", rng.choice(ARRAY_NAMES)) if rng.randrange(2) else \
            ("array", [_number(rng, depth - 1) for _ in range(1 + rng.randrange(3))])
        return ("method", target, rng.choice(["mean", "std"]), [])
    if kind == 8:
        return ("index", ("var", rng.choice(ARRAY_NAMES)), ("num", rng.choice(["0", "1", "2"])))
    return _market(rng)


def _array(rng, depth):
    kind = rng.randrange(4)
    if kind == 0:
        return ("var", rng.choice(ARRAY_NAMES))
    if kind == 1:
        return ("call", "range", [("num", "0"), ("num", rng.choice(["1", "3", "10"]))])
    return ("array", [_number(rng, depth - 1) for _ in range(1 + rng.randrange(4))])


def _condition(rng, depth):
    if _wild(rng):
        return _expression(rng, depth)
    condition = ("cmp", rng.choice(COMPARISONS), _number(rng, depth - 1), _number(rng, depth - 1))
    if depth > 0 and rng.randrange(3) == 0:
        condition = ("bin", rng.choice(["and", "or"]), condition, _condition(rng, depth - 1))
    return condition


def _expression(rng, depth):
    """Any expression, of whatever type."""
    if depth <= 0 or rng.randrange(3) == 0:
        return _leaf(rng)
    kind = rng.randrange(12)
    if kind < 4:
        return ("bin", rng.choice(BINARY), _expression(rng, depth - 1), _expression(rng, depth - 1))
    if kind == 4:
        return ("cmp", rng.choice(COMPARISONS), _expression(rng, depth - 1), _expression(rng, depth - 1))
    if kind == 5:
        return ("neg", _expression(rng, depth - 1))
    if kind == 6:
        name = rng.choice(BUILTINS)
        count = {"ln": 1, "exp": 1, "pow": 2, "fif": 4, "range": 2, "cvg": 3}.get(name, 2 + rng.randrange(3))
        if rng.randrange(10) == 0:
            count = rng.choice([0, 1, 3, 101])
        return ("call", name, [_expression(rng, depth - 1) for _ in range(count)])
    if kind == 7:
        name = rng.choice(METHODS)
        args = [_expression(rng, depth - 1)] if name == "append" or rng.randrange(10) == 0 else []
        return ("method", ("var", rng.choice(NAMES)) if rng.randrange(4) else ("array", []), name, args)
    if kind == 8:
        return ("index", ("var", rng.choice(NAMES)), _expression(rng, depth - 1))
    if kind == 9:
        return ("array", [_expression(rng, depth - 1) for _ in range(rng.randrange(5))])
    if kind == 10 or not _wild(rng):
        return _market(rng)
    # A payment inside an expression runs on into a following comma or operand.
    return _pays(rng, depth - 1)


def _market(rng):
    # The script entry's market has a SOFR rate model only: spots and other indices are wild.
    name = rng.choice(MARKET) if _wild(rng) else rng.choice(["Df", "RateIndex"])
    later = sorted(rng.sample(LATER_DATES, 2))
    if name == "Spot":
        texts = rng.choice([['"EUR"'], ['"EUR"', '"JPY"'], ['"STOCK1"'], ['"EUR"', '"USD"', rng.choice(DATES)],
                            ['"STOCK1"', rng.choice(DATES)], ['"EUR"', rng.choice(DATES)]])
    elif name == "Df":
        texts = [later[1]] + (['"SOFR"'] if rng.randrange(2) else [])
    else:
        texts = ['"SOFR"', later[0], later[1]]
    if _wild(rng):
        texts = [rng.choice(STRINGS) for _ in range(rng.randrange(4))]
    return ("market", name, texts)


def _pays(rng, depth):
    amounts = [_number(rng, max(depth, 0)) for _ in range(0 if _wild(rng) else rng.choice([1, 1, 1, 2]))]
    date = (rng.choice(DATES) if _wild(rng) else rng.choice(LATER_DATES)) if rng.randrange(2) else None
    currency = (rng.choice(['"EUR"', '"usd"']) if _wild(rng) else '"USD"') if rng.randrange(3) == 0 else None
    return ("pays", amounts, date, currency)


def _statement(rng, depth):
    kind = rng.randrange(12)
    if kind < 4 or depth <= 0:
        return ("assign", rng.choice(NUMBER_NAMES), rng.choice(["=", "=", "=", "+=", "-=", "*=", "/="]),
                _number(rng, max(depth, 1)))
    if kind == 4:
        return ("assign", rng.choice(ARRAY_NAMES), "=", _array(rng, depth - 1))
    if kind == 5:
        return ("expr", ("method", ("var", rng.choice(ARRAY_NAMES)), "append", [_number(rng, depth - 1)]))
    if kind == 6:
        return ("accumulate", rng.choice(NUMBER_NAMES), _pays(rng, depth - 1))
    if kind == 7:
        return ("pay", _pays(rng, depth - 1))
    if kind == 8 and _wild(rng):
        return ("expr", _expression(rng, depth - 1))
    if kind < 10:
        return ("if", _condition(rng, depth - 1), _block(rng, depth - 1),
                _block(rng, depth - 1) if rng.randrange(2) else None)
    iterated = ("call", "range", [("num", "0"), ("num", rng.choice(["1", "3", "10", "1000000000000"]))]) \
        if rng.randrange(2) else _array(rng, depth - 1)
    return ("for", rng.choice(NUMBER_NAMES), iterated, _block(rng, depth - 1))


def _block(rng, depth):
    return [_statement(rng, depth) for _ in range(rng.randrange(4))]


def generate(rng, depth=4):
    """A script's statements, every name set first (numbers, and two arrays)."""
    preamble = [("assign", name, "=", ("num", rng.choice(["0", "1", "2.5"]))) for name in NUMBER_NAMES]
    preamble += [("assign", name, "=", ("array", [("num", "1"), ("num", "2"), ("num", "3")]))
                 for name in ARRAY_NAMES]
    if _wild(rng):
        preamble = [p for p in preamble if rng.randrange(2)]
    return preamble + [_statement(rng, depth) for _ in range(1 + rng.randrange(5))]


def _expr_text(node):
    kind = node[0]
    if kind in ("num", "var", "str", "bool"):
        return node[1]
    if kind == "neg":
        return "-" + _expr_text(node[1])
    if kind in ("bin", "cmp"):
        return "(" + _expr_text(node[2]) + " " + node[1] + " " + _expr_text(node[3]) + ")"
    if kind == "call":
        return node[1] + "(" + ", ".join(_expr_text(a) for a in node[2]) + ")"
    if kind == "method":
        return _expr_text(node[1]) + "." + node[2] + "(" + ", ".join(_expr_text(a) for a in node[3]) + ")"
    if kind == "index":
        return _expr_text(node[1]) + "[" + _expr_text(node[2]) + "]"
    if kind == "array":
        return "[" + ", ".join(_expr_text(a) for a in node[1]) + "]"
    if kind == "market":
        return node[1] + "(" + ", ".join(node[2]) + ")"
    amounts, date, currency = node[1], node[2], node[3]
    text = "pays " + " ".join(_expr_text(a) for a in amounts)
    if date:
        text += " on " + date
    if currency:
        text += " in " + currency
    return text


def _statement_text(node, indent=""):
    kind = node[0]
    if kind == "assign":
        return f"{indent}{node[1]} {node[2]} {_expr_text(node[3])};"
    if kind == "accumulate":
        return f"{indent}{node[1]} {_expr_text(node[2])};"
    if kind == "pay":
        return f"{indent}{_expr_text(node[1])};"
    if kind == "expr":
        return f"{indent}{_expr_text(node[1])};"
    if kind == "if":
        text = f"{indent}if {_expr_text(node[1])} {{\n{_block_text(node[2], indent + ' ')}{indent}}}"
        if node[3] is not None:
            text += f" else {{\n{_block_text(node[3], indent + ' ')}{indent}}}"
        return text
    return f"{indent}for {node[1]} in {_expr_text(node[2])} {{\n{_block_text(node[3], indent + ' ')}{indent}}}"


def _block_text(statements, indent=""):
    return "".join(_statement_text(s, indent) + "\n" for s in statements)


def to_text(statements):
    return _block_text(statements)


def _subtrees(node, path, out):
    """Every (path, node, category) below a statement list, expressions and statements."""
    if isinstance(node, list):
        for i, child in enumerate(node):
            out.append((path + (i,), child, "statement"))
            _statement_children(child, path + (i,), out)
        return out
    return out


def _statement_children(statement, path, out):
    kind = statement[0]
    if kind == "assign":
        _expression_children(statement[3], path + (3,), out)
    elif kind in ("accumulate", "pay", "expr"):
        place = 2 if kind == "accumulate" else 1
        _expression_children(statement[place], path + (place,), out)
    elif kind == "if":
        _expression_children(statement[1], path + (1,), out)
        _subtrees(statement[2], path + (2,), out)
        if statement[3] is not None:
            _subtrees(statement[3], path + (3,), out)
    elif kind == "for":
        _expression_children(statement[2], path + (2,), out)
        _subtrees(statement[3], path + (3,), out)


def _expression_children(node, path, out):
    out.append((path, node, "expression"))
    kind = node[0]
    if kind == "neg":
        _expression_children(node[1], path + (1,), out)
    elif kind in ("bin", "cmp"):
        _expression_children(node[2], path + (2,), out)
        _expression_children(node[3], path + (3,), out)
    elif kind in ("call", "array"):
        place = 2 if kind == "call" else 1
        for i, arg in enumerate(node[place]):
            _expression_children(arg, path + (place, i), out)
    elif kind == "method":
        _expression_children(node[1], path + (1,), out)
        for i, arg in enumerate(node[3]):
            _expression_children(arg, path + (3, i), out)
    elif kind == "index":
        _expression_children(node[1], path + (1,), out)
        _expression_children(node[2], path + (2,), out)
    elif kind == "pays":
        for i, arg in enumerate(node[1]):
            _expression_children(arg, path + (1, i), out)


def _replace(tree, path, new):
    """`tree` with the node at `path` replaced: tuples are rebuilt along the path."""
    if not path:
        return new
    head, rest = path[0], path[1:]
    if isinstance(tree, list):
        copy = list(tree)
        copy[head] = _replace(tree[head], rest, new)
        return copy
    items = list(tree)
    items[head] = _replace(tree[head], rest, new)
    return tuple(items)


def _wrap(rng, node, depth):
    kind = rng.randrange(7)
    if kind == 0:
        return ("neg", node)
    if kind == 1:
        return ("bin", rng.choice(BINARY), node, _expression(rng, depth))
    if kind == 2:
        return ("call", rng.choice(["exp", "ln"]), [node])
    if kind == 3:
        return ("index", ("array", [node]), ("num", rng.choice(["0", "1", "1.5"])))
    if kind == 4:
        return ("cmp", rng.choice(COMPARISONS), node, _expression(rng, depth))
    if kind == 5:
        return ("call", "fif", [node, ("num", "1"), ("num", "0"), ("num", "0.01")])
    return ("method", ("array", [node, node]), rng.choice(["mean", "std"]), [])


def _nest(rng, statements):
    """The statements inside 10 to 400 nested ifs or loops, or after a chain of thousands of
    operations."""
    if rng.randrange(3) == 0:
        # A long chain without brackets: grouped from the left, one level deep.
        chain = "x" + "".join(rng.choice([" + 1", " * 1", " - 0.5"]) for _ in range(rng.choice([100, 1000, 5000])))
        return statements + [("assign", "x", "=", ("num", chain))]
    body = statements
    for _ in range(rng.choice([10, 30, 60, 100, 400])):
        if rng.randrange(2):
            body = [("if", ("cmp", "<", ("var", "x"), ("num", "2")), body, None)]
        else:
            body = [("for", "i", ("call", "range", [("num", "0"), ("num", "1")]), body)]
    return body


def mutate_tree(rng, max_edits=4):
    """A generated script with up to `max_edits` subtree edits, as text."""
    tree = generate(rng)
    for _ in range(rng.randrange(max_edits + 1)):
        nodes = _subtrees(tree, (), [])
        if not nodes:
            tree = generate(rng)
            continue
        path, node, category = rng.choice(nodes)
        op = rng.randrange(7)
        if op == 0:
            new = _statement(rng, 3) if category == "statement" else _number(rng, 3)
        elif op == 1 and category == "expression":
            new = _wrap(rng, node, 2)
        elif op == 2:
            # A subtree of another script in its place, when one of the same kind is found.
            donors = [n for _, n, c in _subtrees(generate(rng), (), []) if c == category]
            new = rng.choice(donors) if donors else node
        elif op == 3 and category == "statement":
            tree = tree + [node] * rng.choice([2, 50])
            continue
        elif op == 4 and category == "statement":
            parent_path, index = path[:-1], path[-1]
            parent = _lookup(tree, parent_path)
            new_parent = [s for i, s in enumerate(parent) if i != index]
            tree = _replace(tree, parent_path, new_parent)
            continue
        elif op == 5:
            others = [(p, n) for p, n, c in nodes if c == category and p != path and not _inside(p, path)
                      and not _inside(path, p)]
            if not others:
                continue
            other_path, other = rng.choice(others)
            tree = _replace(_replace(tree, path, other), other_path, node)
            continue
        elif op == 6 and rng.randrange(4) == 0:
            tree = _nest(rng, tree)
            continue
        else:
            new = _expression(rng, 2) if category == "expression" else _statement(rng, 2)
        tree = _replace(tree, path, new)
    return to_text(tree)


def generate_text(rng):
    """A script as the grammar generates it, unmutated: most of these evaluate."""
    return to_text(generate(rng))


def _lookup(tree, path):
    node = tree
    for key in path:
        node = node[key]
    return node


def _inside(path, outer):
    return len(path) > len(outer) and path[:len(outer)] == outer
