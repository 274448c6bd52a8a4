"""Views of the bootstrapped curves: lookup and listing on the context, and DiscountCurve."""
import datetime
import re

import pytest

import corvane
from conftest import example_curves, example_market, example_quotes
from thread_probe import assert_refused_on_another_thread


@pytest.fixture(scope="module")
def built():
    # Initialised without a `with` block, unlike the shared example_context:
    # test_a_view_outlives_the_block_that_made_it opens and closes one while this context lives.
    ctx = corvane.PricingContext(**example_market())
    ctx.initialize()
    return ctx


@pytest.fixture
def sofr(built):
    return built.curve("SOFR")


def test_curves_are_listed_in_byte_order_of_their_index_text(built):
    assert [repr(c) for c in built.curves()] == [
        "DiscountCurve(market_index='COLL:EUR/USD')", "DiscountCurve(market_index='SOFR')",
        "DiscountCurve(market_index='TermSOFR3m')", "DiscountCurve(market_index='TermSOFR6m')"]


def test_each_lookup_makes_a_new_view_of_the_same_curve(built):
    first, second = built.curve("SOFR"), built.curve(corvane.MarketIndex.SOFR)
    assert first is not second
    assert first.discount_factor("2030-01-15") == second.discount_factor("2030-01-15")
    assert str(first.market_index) == "SOFR" and first.day_counter is corvane.DayCounter.Actual360


@pytest.mark.parametrize(
    "index, message",
    [("ESTR", "no bootstrapped curve for index 'ESTR'"),
     ({"Equity": "ACME"}, "no bootstrapped curve for index 'EQ:ACME'"),
     (42, "invalid market index: expected a MarketIndex, string, or native tagged dict, got int")],
    ids=["named", "tagged", "int"],
)
def test_a_curve_that_was_not_built_is_named_in_the_error(built, index, message):
    with pytest.raises(corvane.CorvaneError, match=re.escape(message)):
        built.curve(index)


def test_discount_factors_start_at_one_and_refuse_earlier_dates(sofr):
    reference = sofr.reference_date
    assert str(reference) == "2025-01-15" and sofr.discount_factor(reference) == 1.0
    with pytest.raises(corvane.CorvaneError,
                       match=re.escape("Invalid value error: Date needs to be greater than reference date")):
        sofr.discount_factor("2025-01-14")  # the example market is dated 2025-01-15
    same_day = [sofr.discount_factor(d) for d in ["2030-01-15", corvane.Date(2030, 1, 15), datetime.date(2030, 1, 15)]]
    assert same_day[0] == same_day[1] == same_day[2] < 1.0


def test_forward_rates_default_to_simple_annual(sofr):
    start, end = "2026-01-15", "2027-01-15"
    simple = sofr.forward_rate(start, end)
    assert simple == sofr.forward_rate(start, end, None, None) == sofr.forward_rate(start, end, "Simple", "Annual")
    growth = sofr.discount_factor(start) / sofr.discount_factor(end)
    assert simple == pytest.approx((growth - 1) / (365 / 360), rel=1e-12)
    assert sofr.forward_rate(start, start) == 0.0
    with pytest.raises(corvane.CorvaneError, match=re.escape("Invalid value error: Positive time required")):
        sofr.forward_rate(end, start)


def test_conversions_are_checked_compounding_frequency_start_end(sofr):
    with pytest.raises(corvane.CorvaneError, match="invalid frequency"):
        sofr.forward_rate(3.0, "2027-01-15", frequency=1.5)
    with pytest.raises(corvane.CorvaneError, match="invalid compounding"):
        sofr.forward_rate(3.0, "2027-01-15", compounding=1.5, frequency=1.5)


def test_nodes_and_pillars_are_tables_in_curve_order(sofr):
    nodes = sofr.nodes()
    assert list(nodes.columns) == ["date", "discount_factor"]
    assert nodes["date"][0] == str(sofr.reference_date) and nodes["discount_factor"][0] == 1.0
    assert list(nodes["date"]) == sorted(nodes["date"])
    pillars = sofr.pillars()
    assert list(pillars.columns) == ["label", "value"]
    assert pillars["label"][0] == "OIS_USD_SOFR_1W" and "OIS_USD_SOFR_50Y" in set(pillars["label"])


def test_a_view_outlives_the_block_that_made_it():
    ctx = corvane.PricingContext(
        example_quotes(),
        [c for c in example_curves()
         if c.to_dict()["market_index"] == "SOFR"])
    with ctx:
        view = ctx.curve("SOFR")
        inside = view.discount_factor("2030-01-15")
    assert view.discount_factor("2030-01-15") == inside
    with pytest.raises(corvane.CorvaneError, match="PricingContext is not initialized"):
        ctx.curves()


def test_a_view_reads_the_same_while_another_context_records_on_the_thread():
    trade = corvane.Trade(corvane.Swap("S1", "2025-01-15", "2030-01-15", 1e6, 0.03, "USD", "SOFR"), "2025-01-15")
    requests = ["Value", "Sensitivities"]

    def read(view):
        return (view.discount_factor("2030-01-15"), view.forward_rate("2026-01-15", "2027-01-15"),
                view.nodes().to_dict("list"), view.pillars().to_dict("list"))

    def priced(results):
        return results.price, results.raw_sensitivities

    with corvane.PricingContext(**example_market()) as first:
        reference = priced(first.evaluate(trade, requests))  # puts the curve's numbers on the tape
        view = first.curve("SOFR")
        inside = read(view)
    with corvane.PricingContext(**example_market()) as second:
        assert read(view) == inside  # the first block's nodes are gone and the second one records
        assert priced(second.evaluate(trade, requests)) == reference
        assert read(view) == inside
        assert priced(second.evaluate(trade, requests)) == reference


def test_views_cannot_be_made_directly_and_are_bound_to_their_thread(sofr):
    with pytest.raises(TypeError, match=re.escape("cannot create 'corvane.DiscountCurve' instances")):
        corvane.DiscountCurve()
    assert_refused_on_another_thread(lambda: sofr.discount_factor("2030-01-15"), "DiscountCurve")


@pytest.mark.parametrize(
    "single, listing, kind",
    [("volatility_surface", "volatility_surfaces", "volatility surface"),
     ("volatility_cube", "volatility_cubes", "volatility cube"),
     ("simulation", "simulations", "simulation")],
    ids=["surfaces", "cubes", "simulations"],
)
def test_elements_without_configurations_list_empty_and_are_not_found(built, single, listing, kind):
    assert getattr(built, listing)() == []
    with pytest.raises(corvane.CorvaneError, match=re.escape(f"no {kind} for index 'SOFR'")):
        getattr(built, single)("SOFR")
