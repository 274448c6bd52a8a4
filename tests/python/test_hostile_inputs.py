"""Inputs whose own Python code works against the reader: containers emptied or grown while
they are read, keys and values whose special methods change their container or raise.

Each case runs in a child interpreter, so a crash fails its case instead of ending the run;
the child prints the error it got, and the case states that error exactly.
"""
import subprocess
import sys
import textwrap

import pytest

import corvane
from conftest import EXAMPLES, raises_exactly

# The hostile objects every case may use. Reading a record asks isinstance() of each item,
# which consults a `__class__` property: that is where they strike.
PRELUDE = '''
import collections.abc
import corvane
from corvane import CorvaneError

class Clearing:
    """Empties its container when its class is asked."""
    def __init__(self, holder):
        self.holder = holder
    @property
    def __class__(self):
        self.holder.clear()
        return Clearing

class Growing:
    """Adds another of its kind to its list, or a new key to its dict, when its class is asked."""
    def __init__(self, holder):
        self.holder = holder
    @property
    def __class__(self):
        if isinstance(self.holder, list):
            self.holder.append(Growing(self.holder))
        else:
            self.holder["key" + str(len(self.holder))] = Growing(self.holder)
        return Growing

class Raising:
    """Raises when its class is asked."""
    @property
    def __class__(self):
        raise RuntimeError("class lookup failed")

class ClearingKey(str):
    """A str key that empties its dict when its class is asked."""
    holder = None
    @property
    def __class__(self):
        ClearingKey.holder.clear()
        return str

class CollidingKey(str):
    """A str key whose hash collides with every other's, and whose __eq__ empties the dict."""
    holder = None
    def __hash__(self):
        return 7
    def __eq__(self, other):
        if CollidingKey.holder is not None:
            CollidingKey.holder.clear()
        return str.__eq__(self, other)

class HashOnce(str):
    """A str key that can be put in a dict once and never hashed again."""
    hashed = False
    def __hash__(self):
        if HashOnce.hashed:
            raise RuntimeError("hash refused")
        HashOnce.hashed = True
        return str.__hash__(self)

class ClearingFloat:
    """A number whose __float__ empties its container."""
    def __init__(self, holder):
        self.holder = holder
    def __float__(self):
        self.holder.clear()
        return 1.0

class ShrinkingSequence:
    """A sequence that says it has three items, hands out new objects and shrinks as it is read."""
    def __init__(self):
        self.size = 3
    def __len__(self):
        return self.size
    def __getitem__(self, i):
        if i >= self.size:
            raise IndexError(i)
        self.size -= 1
        return object()

class LyingSequence(collections.abc.Sequence):
    """A sequence whose length is huge and whose items run out after one."""
    def __init__(self, item):
        self.item = item
    def __len__(self):
        return 2 ** 62
    def __getitem__(self, i):
        if i >= 1:
            raise IndexError(i)
        return self.item

class Impostor:
    """Claims, through its `__class__` property, to be a corvane class it is not."""
    def __init__(self, name):
        self.name = name
    @property
    def __class__(self):
        return getattr(corvane, self.name)

EXAMPLES = {examples!r}
'''

# Reports the error a call raises as "TypeName: message" (or that it raised none).
RUNNER = '''
try:
    result = call()
except BaseException as error:
    print(type(error).__name__ + ": " + str(error))
else:
    print("returned " + type(result).__name__)
'''

CASES = {
    "value-clears-dict": (
        'record = {}\nrecord["target"] = Clearing(record)\ncall = lambda: corvane.Scenario.from_dict(record)',
        "CorvaneError: invalid scenario: field `target`: unsupported type Clearing"),
    "key-class-clears-dict": (
        'record = {}\nClearingKey.holder = record\nrecord[ClearingKey("target")] = "SOFR"\n'
        'call = lambda: corvane.Scenario.from_dict(record)',
        "CorvaneError: invalid scenario: missing field `shock`"),
    "key-eq-clears-dict": (
        'record = {CollidingKey("target"): "SOFR", CollidingKey("shock"): 0.01}\nCollidingKey.holder = record\n'
        'call = lambda: corvane.Scenario.from_dict(record)',
        "CorvaneError: invalid scenario: missing field `scenario_type`"),
    "value-clears-list": (
        'rates = [{"base": "EUR", "quote": "USD", "rate": 1.1}]\nrates.insert(0, Clearing(rates))\n'
        'call = lambda: corvane.FxStore.from_dict(rates)',
        "CorvaneError: invalid fx rates: field `[0]`: unsupported type Clearing"),
    "nested-list-cleared": (
        'quotes = [{"identifier": "A", "mid": 0.01}]\nquotes.append(Clearing(quotes))\n'
        'call = lambda: corvane.QuoteStore.from_dict({"reference_date": "2025-01-15", "quotes": quotes})',
        "CorvaneError: invalid quotes: field `quotes[1]`: unsupported type Clearing"),
    "list-grows-while-read": (
        'rates = []\nrates.append(Growing(rates))\ncall = lambda: corvane.FxStore.from_dict(rates)',
        "CorvaneError: invalid fx rates: field `[0]`: unsupported type Growing"),
    "dict-grows-while-read": (
        'record = {}\nrecord["target"] = Growing(record)\ncall = lambda: corvane.Scenario.from_dict(record)',
        "CorvaneError: invalid scenario: field `target`: unsupported type Growing"),
    "class-lookup-raises": (
        'call = lambda: corvane.Scenario.from_dict({"target": Raising()})',
        "CorvaneError: invalid scenario: RuntimeError: class lookup failed"),
    "key-hash-raises": (
        'call = lambda: corvane.Scenario.from_dict({HashOnce("target"): "SOFR"})',
        "CorvaneError: invalid scenario: RuntimeError: hash refused"),
    "market-index-dict-cleared": (
        'index = {}\nindex["Other"] = Clearing(index)\n'
        'call = lambda: corvane.FixingStore().add(index, "2025-01-15", 0.01)',
        "CorvaneError: invalid market index: field `Other`: unsupported type Clearing"),
    "policy-indices-cleared": (
        'indices = {}\nClearingKey.holder = indices\nindices[ClearingKey("USD")] = "SOFR"\n'
        'call = lambda: corvane.FixedIncomeDiscountPolicy(indices)',
        "returned FixedIncomeDiscountPolicy"),
    "cashflows-cleared": (
        'row = {"payment_date": "2026-01-15", "type": "Fixed", "amount": 1.0, "currency": "USD"}\n'
        'row["fixing"] = Clearing(row)\n'
        'call = lambda: corvane.EvaluationResults("2025-01-15", "T", cashflows=[row])',
        "CorvaneError: invalid cashflows: field `[0].fixing`: unsupported type Clearing"),
    "sensitivities-dict-cleared": (
        'sensitivities = {}\nsensitivities["SOFR_1Y"] = ClearingFloat(sensitivities)\n'
        'sensitivities["SOFR_2Y"] = 2.0\n'
        'call = lambda: corvane.EvaluationResults("2025-01-15", "T", sensitivities=sensitivities)'
        '.raw_sensitivities',
        "returned list"),
    "sensitivities-pairs-cleared": (
        'pairs = []\npairs.append(("SOFR_1Y", ClearingFloat(pairs)))\npairs.append(("SOFR_2Y", 2.0))\n'
        'call = lambda: corvane.EvaluationResults("2025-01-15", "T", sensitivities=pairs).raw_sensitivities',
        "returned list"),
    "sequence-lies-about-its-length": (
        'call = lambda: corvane.EvaluationResults("2025-01-15", "T", '
        'sensitivities=LyingSequence(("SOFR_1Y", 2.0))).raw_sensitivities',
        "returned list"),
    "record-list-lies-about-its-length": (
        'call = lambda: corvane.FxStore.from_dict(LyingSequence({"base": "EUR", "quote": "USD", "rate": 1.1}))',
        "returned FxStore"),
    "value-claims-currency": (
        'call = lambda: corvane.Scenario.from_dict({"target": Impostor("Currency"), "shock": 0.01, '
        '"scenario_type": "Absolute"})',
        "CorvaneError: invalid scenario: field `target`: unsupported type Impostor"),
    "enum-argument-claims-enum": (
        'call = lambda: corvane.Swap("S", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR", '
        'fixed_leg_frequency=Impostor("Frequency"))',
        "CorvaneError: invalid frequency: expected a frequency enum or string, got Impostor"),
    "dict-holds-itself-twice": (
        'record = {}\nrecord["x"] = record\nrecord["market_index"] = record\n'
        'call = lambda: corvane.BondPricingAnchor.from_dict(record)',
        "CorvaneError: invalid bond pricing anchor: recursion limit exceeded"),
    "list-shares-its-items-at-every-level": (
        'rates = [{"base": "EUR", "quote": "USD", "rate": 1.1}]\nfor _ in range(60): rates = [rates, rates]\n'
        'call = lambda: corvane.FxStore.from_dict(rates)',
        "CorvaneError: invalid fx rates: more than 1000000 values in one record"),
    "context-sequence-shrinks": (
        'quotes = corvane.QuoteStore.from_json(EXAMPLES + "/market/quotes_usd.json")\n'
        'call = lambda: corvane.PricingContext(quotes, ShrinkingSequence())',
        "TypeError: PricingContext(): argument 'curves' must be a list of CurveConfiguration objects, not "
        "ShrinkingSequence (item 0 is object)"),
}


def run_case(setup):
    code = PRELUDE.format(examples=str(EXAMPLES)) + setup + "\n" + RUNNER
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=30)


@pytest.mark.parametrize("setup, expected", list(CASES.values()), ids=list(CASES))
def test_hostile_containers_give_the_readers_own_error(setup, expected):
    child = run_case(setup)
    assert child.returncode == 0, child.stderr
    assert child.stdout.strip() == expected


def test_the_results_keep_what_the_containers_held_when_reading_began():
    child = run_case(textwrap.dedent('''
        sensitivities = {}
        sensitivities["SOFR_2Y"] = ClearingFloat(sensitivities)
        sensitivities["SOFR_1Y"] = 3.0
        results = corvane.EvaluationResults("2025-01-15", "T", sensitivities=sensitivities)
        call = lambda: print(results.raw_sensitivities)
    '''))
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines()[0] == "[('SOFR_1Y', 3.0), ('SOFR_2Y', 1.0)]"


# A lone surrogate has no UTF-8 form: every text argument reads it in its escaped spelling,
# as trade identifiers and quote lookups always have, so it is kept, quoted or refused by
# the reader like any other text.
FILE_READERS = {
    "quotes": corvane.QuoteStore, "fixings": corvane.FixingStore, "fx rates": corvane.FxStore,
    "zero-rate curve": corvane.ZeroRateTermStructure, "curve configuration": corvane.CurveConfiguration,
    "product": corvane.Swap,
}


@pytest.mark.parametrize("what, cls", FILE_READERS.items(), ids=FILE_READERS.keys())
def test_a_path_with_a_lone_surrogate_is_a_file_that_cannot_be_read(what, cls):
    with raises_exactly(f"cannot read {what} file '\\ud800': No such file or directory (os error 2)"):
        cls.from_json("\ud800")


def test_free_text_with_a_lone_surrogate_is_kept_in_its_escaped_spelling():
    results = corvane.EvaluationResults("2025-01-15", "\ud800", sensitivities={"SOFR\udfff": 1.0})
    assert results.identifier == "\\ud800"
    assert results.raw_sensitivities == [("SOFR\\udfff", 1.0)]
    swap = corvane.Swap("\ud800", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR")
    assert swap.identifier == results.identifier


def test_an_error_quoting_a_lone_surrogate_is_the_readers_own():
    class Refusing:
        @property
        def __class__(self):
            raise ValueError("bad \ud800")

    with raises_exactly("invalid scenario: ValueError: bad \\ud800"):
        corvane.Scenario.from_dict({"target": Refusing()})


def test_a_keyword_named_by_a_lone_surrogate_is_refused_by_every_function():
    # No parameter can carry such a name: every method, static method and constructor of
    # every class refuses it with a TypeError instead of ending the process.
    child = run_case(textwrap.dedent('''
        import inspect
        called, kinds = 0, set()
        for name in corvane.__all__:
            cls = getattr(corvane, name)
            for attribute, value in sorted(vars(cls).items()) if isinstance(cls, type) else []:
                if attribute in ("__init_subclass__", "__subclasshook__") or not callable(getattr(cls, attribute)):
                    continue
                try:
                    getattr(cls, attribute)(**{"\\ud800": 1})
                except BaseException as error:
                    kinds.add(type(error).__name__)
                called += 1
        call = lambda: print(called > 300, sorted(kinds))
    '''))
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines()[0] == "True ['TypeError']"


# A name holding a lone surrogate (a kind tag, a record key, an enumeration name) is read in
# its escaped spelling like any other text, so it is refused exactly as that spelling would be:
# as an unknown name, never with a conversion error of the binding layer.
SIGMA = {"Fixed": {"sigma": 0.01}}
XVA_RECORD = {"model_configs": [{"market_index": "SOFR", "lambda": 0.03, "parameter_source": SIGMA}],
              "n_paths": 64, "seed": 42, "frequency": "Quarterly"}
PRICER_RECORD = {"instrument_type": "SteppedCouponBond",
                 "pricer": {"TreeBased": {"time_grid": {"steps_per_year": 48, "max_steps": 2048}}},
                 "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": SIGMA}}}]}
SIMULATION_RECORD = {"market_index": "SOFR", "horizon": "1Y",
                     "model": {"HullWhite": {"alpha": 0.03, "parameter_source": SIGMA}}}
SWAP_ARGUMENTS = dict(identifier="S", start_date="2025-01-15", maturity_date="2030-01-15", notional=1e6,
                      fixed_rate=0.03, currency="USD", market_index="SOFR")
NAMES_WITH_TEXT = {
    "coupon kind": lambda text: corvane.Coupon.from_dict({"Fixed" + text: {"rate": 0.04}}),
    "model tag": lambda text: corvane.PricerConfiguration.from_dict(
        PRICER_RECORD | {"models": [{"market_index": "SOFR", "model": {"HullWhite" + text: {}}}]}),
    "record key": lambda text: corvane.XvaConfig.from_dict(XVA_RECORD | {"seed" + text: 1}),
    "enumeration name in a record": lambda text: corvane.XvaConfig.from_dict(XVA_RECORD | {"frequency": "Monthly" + text}),
    "market index in a record": lambda text: corvane.SimulationConfiguration.from_dict(
        SIMULATION_RECORD | {"market_index": "SOFR" + text}),
    "currency argument": lambda text: corvane.Swap(**(SWAP_ARGUMENTS | {"currency": "USD" + text})),
    "market index argument": lambda text: corvane.Swap(**(SWAP_ARGUMENTS | {"market_index": "SOFR" + text})),
    "enumeration parse": lambda text: corvane.Frequency.parse("Monthly" + text),
    "period argument": lambda text: corvane.Date(2025, 1, 15).add_period("1Y" + text),
}


@pytest.mark.parametrize("call", NAMES_WITH_TEXT.values(), ids=NAMES_WITH_TEXT.keys())
def test_a_name_with_a_lone_surrogate_is_refused_as_its_escaped_spelling_would_be(call):
    with pytest.raises(Exception) as surrogate:
        call("\ud800")
    with pytest.raises(Exception) as spelled:
        call("\\ud800")  # a backslash and five letters: a plain unknown name
    assert (type(surrogate.value), str(surrogate.value)) == (type(spelled.value), str(spelled.value))
    assert "\\ud800" in str(surrogate.value)


def test_text_with_a_lone_surrogate_never_meets_a_conversion_error_of_the_binding_layer():
    # Every function, method and constructor, called with such text in each position, alone
    # or as a dict's key and value: whatever it refuses, it refuses in its own words.
    child = run_case(textwrap.dedent('''
        called, leaks = 0, []
        for name in corvane.__all__:
            cls = getattr(corvane, name)
            targets = [(name, cls)] + [(name + "." + attribute, getattr(cls, attribute))
                                       for attribute in sorted(vars(cls)) if isinstance(cls, type)
                                       and attribute not in ("__init_subclass__", "__subclasshook__", "__class__")]
            for label, target in targets:
                if not callable(target):
                    continue
                for arity in range(6):
                    for text in ("X\\ud800", {"X\\ud800": "X\\ud800"}):
                        called += 1
                        try:
                            target(*[text] * arity)
                        except BaseException as error:
                            if "Unable to cast" in str(error) or isinstance(error, (UnicodeError, SystemError)):
                                leaks.append(f"{label}/{arity}: {type(error).__name__}: {error}")
        call = lambda: print(called > 3000, leaks)
    '''))
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines()[0] == "True []"


def test_an_unknown_coupon_kind_with_a_lone_surrogate_is_an_unknown_kind():
    with raises_exactly("Unsupported coupon cashflow kind 'Fixed\\ud800'", ValueError):
        corvane.Coupon.from_dict({"Fixed\ud800": {"rate": 0.04}})
    with raises_exactly("invalid pricer configuration: unknown variant `HullWhite\\ud800`, expected one of "
                        "`HullWhite`, `BrownianMotion`, `Lgm`"):
        NAMES_WITH_TEXT["model tag"]("\ud800")
