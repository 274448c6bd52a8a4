import datetime
import gc
import math
import weakref

import pytest

from corvane import BondPricingAnchor, CorvaneError, Date, DayCounter, Side, Swap, Trade
from conftest import raises_exactly
from thread_probe import assert_refused_on_another_thread

SWAP = ("S1", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR")
AMOUNT_ERROR = "position amounts must be finite and non-negative; use side for direction"


@pytest.fixture
def swap():
    return Swap(*SWAP)


def test_a_position_from_an_instrument_and_a_date_alone_takes_the_defaults(swap):
    trade = Trade(swap, "2025-01-13")
    assert trade.instrument is swap
    assert trade.trade_date == Date(2025, 1, 13)
    assert trade.side is Side.LongReceive
    assert trade.num_contracts == 1.0
    assert (trade.notional, trade.domestic_notional, trade.foreign_notional) == (None, None, None)
    assert (trade.pricing_anchor, trade.settlement_date, trade.spread_day_counter) == (None, None, None)
    assert repr(trade) == ("Trade(instrument=Swap(identifier='S1', start_date='2025-01-15', maturity_date='2030-01-15', "
                           "notional=1000000, fixed_rate=0.03), trade_date='2025-01-13', side=LongReceive)")


def test_every_field_reads_back_as_given(swap):
    trade = Trade(swap, datetime.date(2025, 1, 13), "PayShort", notional=5e6, domestic_notional=1, foreign_notional=2.5,
                  num_contracts=3, pricing_anchor=BondPricingAnchor.z_spread(-0.001), settlement_date="2025-01-15",
                  spread_day_counter="Actual365")
    assert trade.side is Side.PayShort
    assert (trade.notional, trade.domestic_notional, trade.foreign_notional) == (5e6, 1.0, 2.5)
    assert trade.num_contracts == 3.0 and isinstance(trade.num_contracts, float)
    assert trade.pricing_anchor.to_dict() == {"ZSpread": -0.001}
    assert trade.settlement_date == Date(2025, 1, 15)
    assert trade.spread_day_counter is DayCounter.Actual365
    none_given = Trade(swap, "2025-01-13", None, notional=None, pricing_anchor=None, settlement_date=None,
                       spread_day_counter=None)
    assert none_given.side is Side.LongReceive and none_given.notional is None


@pytest.mark.parametrize("amounts,accepted", [
    ({"notional": -1.0}, False), ({"notional": math.nan}, False), ({"domestic_notional": math.inf}, False),
    ({"foreign_notional": -1e-300}, False), ({"num_contracts": -2.0}, False), ({"num_contracts": math.nan}, False),
    ({"notional": 0.0}, True), ({"notional": -0.0}, True), ({"num_contracts": 0.0}, True),
], ids=lambda v: str(v) if isinstance(v, dict) else "")
def test_amounts_must_be_finite_sizes(swap, amounts, accepted):
    if accepted:
        Trade(swap, "2025-01-13", **amounts)
    else:
        with raises_exactly(AMOUNT_ERROR, ValueError):
            Trade(swap, "2025-01-13", **amounts)


def test_amounts_are_checked_before_any_conversion(swap):
    with raises_exactly(AMOUNT_ERROR, ValueError):
        Trade(swap, "not a date", notional=-1.0)




@pytest.mark.parametrize("arguments,text", [
    ({"side": "sideways"}, "invalid Side 'sideways' (expected 'LongReceive' or 'PayShort')"),
    ({"trade_date": 20250113}, "invalid trade_date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got int"),
    ({"settlement_date": 1.5}, "invalid settlement_date: expected a Date, 'YYYY-MM-DD' string or datetime.date, got float"),
    ({"spread_day_counter": 365}, "invalid day counter: expected a day counter enum or string, got int"),
], ids=["side", "trade date", "settlement date", "spread day counter"])
def test_unreadable_fields_fail_with_the_conversion_error(swap, arguments, text):
    with raises_exactly(text):
        Trade(**dict({"instrument": swap, "trade_date": "2025-01-13"}, **arguments))


@pytest.mark.parametrize("call,text", [
    (lambda s: Trade(s, "2025-01-13", num_contracts=None),
     "Trade(): argument 'num_contracts' must be a number, not NoneType"),
    (lambda s: Trade(s, "2025-01-13", notional="1e6"),
     "Trade(): argument 'notional' must be a number or None, not str"),
    (lambda s: Trade(s, "2025-01-13", "PayShort", 1e6), "Trade() takes at most 3 positional arguments (4 given)"),
    (lambda s: Trade(s), "Trade() missing required argument 'trade_date' (pos 2)"),
    (lambda s: Trade(s, "2025-01-13", size=1.0), "Trade() got an unexpected keyword argument 'size'"),
    # None is no product: refused when the position is made, not when it is priced.
    (lambda s: Trade(None, "2025-01-13"), "Trade(): argument 'instrument' must be the product held (a Swap, an "
                                          "FxForward or another trade class, or an Instrument subclass), not None"),
    (lambda s: Trade(instrument=None, trade_date="2025-01-13"),
     "Trade(): argument 'instrument' must be the product held (a Swap, an FxForward or another trade class, or an "
     "Instrument subclass), not None"),
], ids=["None contracts", "text notional", "positional notional", "no date", "unknown keyword", "no instrument",
        "no instrument by keyword"])
def test_argument_kinds_are_type_errors_naming_the_parameter(swap, call, text):
    with raises_exactly(text, TypeError):
        call(swap)


def test_side_names_read_back_as_members(swap):
    assert Trade(swap, "2025-01-13", "PayShort").side is Side.PayShort
    assert Trade(swap, "2025-01-13", Side.LongReceive).side is Side.LongReceive


def test_the_instrument_may_be_any_object_and_is_held_not_copied():
    product = {"kind": "my own product"}
    trade = Trade(product, "2025-01-13")
    assert trade.instrument is product
    assert repr(trade) == "Trade(instrument={'kind': 'my own product'}, trade_date='2025-01-13', side=LongReceive)"


@pytest.mark.parametrize("anchor,text", [
    ({"CleanPrice": 0.0}, "Invalid value error: Clean and dirty bond prices must be positive"),
    (BondPricingAnchor.dirty_price(-1.0), "Invalid value error: Clean and dirty bond prices must be positive"),
    (BondPricingAnchor.z_spread(math.nan), "Invalid value error: Bond pricing anchor must be finite"),
    ({"cleanprice": 99.0}, None),
    ({"CleanPrice": 99.0, "OAS": 0.01}, None),
    ("CleanPrice", None),
], ids=["zero price", "negative price", "nan spread", "letter case", "two keys", "bare name"])
def test_anchors_are_validated_when_a_position_takes_them(swap, anchor, text):
    with pytest.raises(CorvaneError) as raised:
        Trade(swap, "2025-01-13", pricing_anchor=anchor)
    if text is None:
        assert str(raised.value).startswith("invalid bond pricing anchor: ")
    else:
        assert str(raised.value) == text


class Desk(Trade):
    def __init__(self, instrument, trade_date, *args, **kwargs):
        super().__init__(instrument, trade_date, *args, **kwargs)
        self.desk = "xva"


def test_subclasses_are_positions_with_their_own_state(swap):
    trade = Desk(swap, "2025-01-13", "PayShort", notional=2e6)
    assert type(trade) is Desk and trade.desk == "xva" and trade.notional == 2e6
    assert repr(trade).startswith("Trade(instrument=Swap(")
    again = trade.with_pricing_anchor({"OAS": 0.0075})
    assert type(again) is Trade and again.__dict__ == {}
    assert again.instrument is swap and again.side is Side.PayShort and again.notional == 2e6
    assert again.pricing_anchor.to_dict() == {"OAS": 0.0075}
    assert trade.pricing_anchor is None


def test_a_position_is_bound_to_the_thread_that_created_it(swap):
    trade = Trade(swap, "2025-01-13")
    assert_refused_on_another_thread(lambda: trade.side, "Trade")
    assert trade.side is Side.LongReceive


def test_the_position_class_declares_its_signature_and_docstrings():
    assert Trade.__text_signature__ == (
        "(instrument, trade_date, side=None, *, notional=None, domestic_notional=None, foreign_notional=None, "
        "num_contracts=1.0, pricing_anchor=None, settlement_date=None, spread_day_counter=None)")
    assert Trade.__doc__.startswith("Generic position in an instrument.\n\n")
    assert Trade.with_pricing_anchor.__text_signature__ == "(self, anchor)"
    assert Trade.with_pricing_anchor.__doc__ == "Returns another position in the same instrument with a different bond anchor."
    assert Trade.instrument.__doc__ == "Instrument held by this position."
    assert Trade.notional.__doc__ == "Position amount; None uses the instrument's contractual amount."


def test_bond_pricing_anchors_round_trip_through_their_dict_form():
    for make, kind in [(BondPricingAnchor.clean_price, "CleanPrice"), (BondPricingAnchor.dirty_price, "DirtyPrice"),
                       (BondPricingAnchor.z_spread, "ZSpread"), (BondPricingAnchor.OAS, "OAS")]:
        anchor = make(99.5)
        assert anchor.to_dict() == {kind: 99.5}
        assert BondPricingAnchor.from_dict(anchor.to_dict()).to_dict() == {kind: 99.5}
    assert BondPricingAnchor.clean_price(0.0).to_dict() == {"CleanPrice": 0.0}  # checked only when taken
    with raises_exactly("Invalid value error: Clean and dirty bond prices must be positive"):
        BondPricingAnchor.from_dict(BondPricingAnchor.clean_price(0.0))
    with raises_exactly("BondPricingAnchor.OAS(): argument 'value' must be a number, not str", TypeError):
        BondPricingAnchor.OAS("75bp")
    with raises_exactly("cannot create 'corvane.BondPricingAnchor' instances", TypeError):
        BondPricingAnchor()
    with pytest.raises(TypeError):
        type("Derived", (BondPricingAnchor,), {})


def test_a_deep_or_self_containing_anchor_fails_cleanly(swap):
    looped = {}
    looped["CleanPrice"] = looped
    deep = 99.5
    for _ in range(5000):
        deep = {"CleanPrice": deep}
    for anchor in (looped, deep):
        with pytest.raises(CorvaneError, match="^invalid bond pricing anchor: .*recursion limit exceeded"):
            Trade(swap, "2025-01-13", pricing_anchor=anchor)


class Marker:
    pass


class Book(Trade):
    pass


def cycle_through_trade(kind):
    def build():
        product = Marker()
        trade = kind(product, "2025-01-13")
        product.trade = trade
        trade.note = product
        return product
    return build


@pytest.mark.parametrize("build", [cycle_through_trade(Trade), cycle_through_trade(Book)], ids=["trade", "subclass"])
def test_a_cycle_through_a_position_and_its_instrument_is_collected(build):
    alive = weakref.ref(build())
    gc.collect()
    assert alive() is None
