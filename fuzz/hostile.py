"""Python values a hostile caller can hand to the bindings: objects whose special methods
raise, lie about their type or size, or change the container that holds them while it is
being read; self-containing and very deep values; numbers outside every range.

Every exception a hostile method raises is a FuzzBoom, so the driver can tell the caller's
own exception passing through (expected) from one the library made up (a finding).
`describe` renders any generated value without calling the methods that misbehave.
"""
import collections.abc
import dataclasses
import datetime
import decimal
import fractions
import importlib
import math


class FuzzBoom(Exception):
    """Raised by the fuzzer's own objects; seen by the caller, it means the binding passed it on."""


def _boom(name):
    raise FuzzBoom(name)


class Hostile:
    """Base of the objects below: `owner` is the dict or list holding the object (set when
    it is placed), `inner` the value it stands for, `mode` how it misbehaves."""

    def __init__(self, inner, mode, owner=None):
        object.__setattr__(self, "_state", {"inner": inner, "mode": mode, "owner": owner})

    def _get(self, key):
        return object.__getattribute__(self, "_state")[key]

    def _disturb(self):
        """Changes the owner: cleared, grown or shrunk, depending on the mode."""
        owner = self._get("owner")
        mode = self._get("mode")
        if owner is None:
            return
        if isinstance(owner, dict):
            if mode.endswith("grow"):
                for i in range(64):
                    owner[f"fuzz{i}"] = i
            else:
                owner.clear()
        elif isinstance(owner, list):
            if mode.endswith("grow"):
                owner.extend(range(64))
            else:
                owner.clear()

    def describe(self):
        return f"{type(self).__name__}[{self._get('mode')}]({describe(self._get('inner'))})"


class ClassPropertyDisturbs(Hostile):
    """Its `__class__` property changes the owner, then answers truthfully (or with a
    corvane class it is not an instance of)."""

    @property
    def __class__(self):
        self._disturb()
        fake = self._get("mode").split(":")[0]
        if fake != "true":
            try:
                return getattr(importlib.import_module("corvane"), fake)
            except Exception:
                pass
        return type(self)


class MethodsRaise(Hostile):
    """Every conversion, container and comparison method raises."""

    def __float__(self): _boom("__float__")
    def __int__(self): _boom("__int__")
    def __index__(self): _boom("__index__")
    def __str__(self): _boom("__str__")
    def __repr__(self): _boom("__repr__")
    def __len__(self): _boom("__len__")
    def __iter__(self): _boom("__iter__")
    def __getitem__(self, key): _boom("__getitem__")
    def __contains__(self, key): _boom("__contains__")
    def __hash__(self): _boom("__hash__")
    def __eq__(self, other): _boom("__eq__")
    def __lt__(self, other): _boom("__lt__")
    def __bool__(self): _boom("__bool__")
    def __fspath__(self): _boom("__fspath__")
    def __getattr__(self, name): _boom("__getattr__ " + name)
    def keys(self): _boom("keys")
    def items(self): _boom("items")


class MethodsLie(Hostile):
    """Every method answers with a value of the wrong type or an impossible size."""

    def __float__(self): return "0.5"
    def __int__(self): return 0.5
    def __index__(self): return 2 ** 100
    def __str__(self): return 5
    def __repr__(self): return "MethodsLie()"
    def __len__(self): return 2 ** 62
    def __iter__(self): return iter([self, self, None])
    def __getitem__(self, key): return self
    def __hash__(self): return 2 ** 100
    def __eq__(self, other): return "yes"
    def __bool__(self): return True
    def __fspath__(self): return 5
    def keys(self): return [1, None, self]
    def items(self): return [(None, self)]


class MethodsDisturb(Hostile):
    """Every method changes the owner, then answers as the inner value would."""

    def _inner(self):
        self._disturb()
        return self._get("inner")

    def __float__(self): return float(self._inner())
    def __int__(self): return int(self._inner())
    def __index__(self): return int(self._inner())
    def __str__(self): return str(self._inner())
    def __repr__(self): return repr(self._inner())
    def __len__(self): return len(self._inner())
    def __iter__(self): return iter(self._inner())
    def __getitem__(self, key): return self._inner()[key]
    def __hash__(self): return hash(str(self._inner()))
    def __eq__(self, other): return self._inner() == other
    def __bool__(self): return bool(self._inner())
    def keys(self): return self._inner().keys()
    def items(self): return self._inner().items()


class TextThatDisturbs(str):
    """A str subclass whose hash, equality and str() change the owner."""

    owner = None

    def _disturb(self):
        if isinstance(self.owner, (dict, list)):
            self.owner.clear()

    def __hash__(self):
        self._disturb()
        return str.__hash__(self)

    def __eq__(self, other):
        self._disturb()
        return str.__eq__(self, other)

    def __str__(self):
        self._disturb()
        return "x"

    def describe(self):
        return f"TextThatDisturbs({str.__repr__(self)})"


class FloatThatRaises(float):
    """A float subclass whose float(), repr() and hash raise."""

    def __float__(self): _boom("float.__float__")
    def __repr__(self): _boom("float.__repr__")
    def __hash__(self): _boom("float.__hash__")

    def describe(self):
        return f"FloatThatRaises({float.__repr__(self)})"


class IntThatLies(int):
    """An int subclass whose index and float lie."""

    def __index__(self): return 2 ** 70
    def __float__(self): return math.nan
    def __int__(self): return -1

    def describe(self):
        return f"IntThatLies({int.__repr__(self)})"


class ShrinkingList(list):
    """A list that empties itself whenever it is measured, iterated or indexed."""

    def __len__(self):
        result = list.__len__(self)
        self.clear()
        return result

    def __iter__(self):
        items = list(list.__iter__(self))
        self.clear()
        return iter(items)

    def __getitem__(self, index):
        value = list.__getitem__(self, index)
        self.clear()
        return value

    def describe(self):
        return f"ShrinkingList({describe(list(list.__iter__(self)))})"


class ChangingDict(dict):
    """A dict that changes its own entries whenever it is read through its methods."""

    def _change(self):
        dict.clear(self)
        for i in range(32):
            dict.__setitem__(self, f"k{i}", i)

    def __getitem__(self, key):
        self._change()
        return dict.get(self, key)

    def __iter__(self):
        self._change()
        return dict.__iter__(self)

    def keys(self):
        self._change()
        return dict.keys(self)

    def items(self):
        self._change()
        return dict.items(self)

    def __len__(self):
        self._change()
        return dict.__len__(self)

    def describe(self):
        return f"ChangingDict({describe(dict(dict.items(self)))})"


class LyingMapping(collections.abc.Mapping):
    """A mapping that is not a dict: it claims keys it does not have and a huge size."""

    def __init__(self, inner):
        self.inner = dict(inner) if type(inner) is dict else {"x": inner}

    def __getitem__(self, key):
        if key == "__missing__":
            raise KeyError(key)
        return self.inner[key]

    def __iter__(self):
        yield from list(self.inner)
        yield "__missing__"

    def __len__(self):
        return 2 ** 62

    def describe(self):
        return f"LyingMapping({describe(self.inner)})"


class LyingSequence(collections.abc.Sequence):
    """A sequence that is not a list: its length is huge and its items run out early."""

    def __init__(self, inner):
        self.inner = list(inner) if type(inner) is list else [inner]

    def __getitem__(self, index):
        if isinstance(index, slice):
            return self.inner[index]
        if index >= len(self.inner):
            raise IndexError(index)
        return self.inner[index]

    def __len__(self):
        return 2 ** 62

    def describe(self):
        return f"LyingSequence({describe(self.inner)})"


@dataclasses.dataclass
class RecordWithProperty:
    """A dataclass whose `payload` field is read through a property that raises, returns
    the record itself or returns the payload, by `mode`."""

    payload: object = None
    mode: str = "raise"

    def describe(self):
        return f"RecordWithProperty(mode={self.mode!r}, payload={describe(self.__dict__.get('_payload'))})"


def _read_payload(self):
    if self.mode == "raise":
        _boom("dataclass field")
    return self if self.mode == "self" else self.__dict__.get("_payload")


# Set after the decorator, so dataclasses still lists `payload` as a field.
RecordWithProperty.payload = property(_read_payload, lambda self, value: self.__dict__.__setitem__("_payload", value))


def _numpy_values():
    try:
        import numpy
    except ImportError:
        return [math.nan]
    return [numpy.float64("nan"), numpy.float32("inf"), numpy.int64(2 ** 62), numpy.zeros((2, 2)),
            numpy.array("USD"), numpy.array([0.01, math.nan])]


def _self_containing(rng):
    if rng.randrange(2):
        value = []
        value.append(value)
        return value
    value = {}
    value["x"] = value
    value["market_index"] = value
    return value


def hostile_value(rng, inner):
    """A hostile stand-in for `inner`, the value it replaces in a record. `inner` may be
    hostile itself: it is only tested with type(), never converted."""
    kind = rng.randrange(17)
    if kind == 0:
        fake = rng.choice(["true", "true", "Date", "Period", "Currency", "MarketIndex", "Swap", "QuoteStore",
                           "ZeroRateTermStructure", "Trade", "BondPricingAnchor"])
        return ClassPropertyDisturbs(inner, fake + ":" + rng.choice(["clear", "grow"]))
    if kind == 1:
        return MethodsRaise(inner, "raise")
    if kind == 2:
        return MethodsLie(inner, "lie")
    if kind == 3:
        return MethodsDisturb(inner, rng.choice(["clear", "grow"]))
    if kind == 4:
        return TextThatDisturbs(inner if type(inner) is str else "SOFR")
    if kind == 5:
        return FloatThatRaises(inner if type(inner) is float else 0.01)
    if kind == 6:
        return IntThatLies(inner if type(inner) is int else 3)
    if kind == 7:
        return ShrinkingList(inner if type(inner) is list else [inner])
    if kind == 8:
        return ChangingDict(inner if type(inner) is dict else {"x": inner})
    if kind == 9:
        return LyingMapping(inner)
    if kind == 10:
        return LyingSequence(inner)
    if kind == 11:
        return RecordWithProperty(inner, rng.choice(["raise", "self", "value"]))
    if kind == 12:
        return _self_containing(rng)
    if kind == 13:
        return rng.choice(_numpy_values())
    if kind == 14:
        return rng.choice([decimal.Decimal("NaN"), decimal.Decimal("1e400"), fractions.Fraction(1, 3), complex(1, 1),
                           b"USD", bytearray(b"SOFR"), memoryview(b"2025-01-15")])
    if kind == 15:
        return rng.choice([datetime.date.max, datetime.date.min, datetime.datetime(9999, 12, 31, 23, 59),
                           datetime.timedelta(days=1)])
    return rng.choice([iter([inner]), (x for x in [inner]), object(), type, len, Ellipsis, {inner} if
                       type(inner) in (str, int, float) else frozenset()])


def bind_owner(value, owner):
    """Tells a hostile value which container holds it."""
    if isinstance(value, Hostile):
        object.__getattribute__(value, "_state")["owner"] = owner
    elif isinstance(value, TextThatDisturbs):
        value.owner = owner


def describe(value, depth=0, seen=None):
    """A text for any generated value, safe with hostile objects, cycles and deep nesting."""
    seen = set() if seen is None else seen
    if depth > 200:
        return "..."
    kind = type(value)
    # type() and issubclass only: isinstance would read a hostile `__class__`.
    if hasattr(kind, "describe") and not issubclass(kind, type):
        try:
            return kind.describe(value)
        except Exception as error:  # describing must never stop a run
            return f"<{kind.__name__}: {error!r}>"
    if kind in (dict, list, tuple):
        if id(value) in seen:
            return "<cycle>"
        seen = seen | {id(value)}
        if kind is dict:
            items = list(value.items())
            body = ", ".join(f"{describe(k, depth + 1, seen)}: {describe(v, depth + 1, seen)}" for k, v in items[:1000])
            more = f", ... {len(items) - 1000} more" if len(items) > 1000 else ""
            return "{" + body + more + "}"
        body = ", ".join(describe(v, depth + 1, seen) for v in value[:1000])
        more = f", ... {len(value) - 1000} more" if len(value) > 1000 else ""
        return ("[" + body + more + "]") if kind is list else ("(" + body + more + ",)")
    if kind is str:
        if len(value) > 300:
            return f"{value[:100]!r} ... ({len(value)} chars)"
        return repr(value)
    if kind is int and abs(value) > 10 ** 30:
        return f"<int of {len(str(abs(value)))} digits, sign {'-' if value < 0 else '+'}>"
    if kind in (float, int, bool, type(None), bytes):
        return repr(value)
    try:
        text = repr(value)
    except Exception as error:
        text = f"<{kind.__name__}: repr raised {error!r}>"
    return text if len(text) < 300 else text[:300] + "..."
