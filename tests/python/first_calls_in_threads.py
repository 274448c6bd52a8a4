"""Run as a child process: `python3 first_calls_in_threads.py calls|page REPEATS`.

Threads that make a call at the same moment as the first such call of the process must all
finish. Nothing here may be read, imported or called before the threads start: the process
has imported corvane, threading and json and nothing else, so every module the library's
conversions use (datetime, numbers, dataclasses, ...) is still to be imported by the first
call, where a thread can hand the interpreter lock to another mid-way.

Each attempt runs in a fork of this process, so every attempt is again the first call of
its process; the fork is killed when it has not finished within LIMIT seconds. The script
stops at the first attempt that hangs or fails, prints what happened, and exits 1;
otherwise it prints one line per call and exits 0.

- `calls`: four threads make one call at once (each record reader's from_dict and from_json,
  each constructor, each trade class's from_dict), REPEATS attempts of each.
- `page`: the Python block of docs/pricing-context.md's "Threads" section, run as it stands
  (workers that read their market and book from records, then value the book), REPEATS
  attempts.
"""
import json
import os
import pathlib
import signal
import sys
import threading
import time

import corvane

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
LIMIT = 20.0  # seconds: an attempt finishes in milliseconds; a hung one never does
THREADS = 4
PARALLEL = 3  # forks running at once


def record(relative):
    with open(EXAMPLES / relative) as file:
        return json.load(file)


QUOTES = record("market/quotes_usd.json")
FIXINGS = record("market/fixings.json")
FX = record("market/fx_rates.json")
CURVES = record("config/curves.json")
CSA = record("xva/csa_terms.json")
XVA = record("xva/xva_config.json")
SCRIPT = record("scripts/digital.json")
ZERO_CURVE = {"reference_date": "2025-01-15", "dates": ["2026-01-15", "2030-01-15"], "rates": [0.004, 0.005],
              "rate_definition": {"day_counter": "Actual365", "compounding": "Continuous", "frequency": "Annual"},
              "interpolator": "Linear", "enable_extrapolation": True}
SIMULATION = {"market_index": "SOFR", "horizon": "1Y", "n_paths": 8,
              "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}
PRICER = {"instrument_type": "EuropeanSwaption", "pricer": "HullWhiteClosedForm",
          "models": [{"market_index": "SOFR", "model": {"HullWhite": {"alpha": 0.03, "parameter_source": {
              "Fixed": {"sigma": 0.01}}}}}]}
CREDIT_CURVE = {"market_index": {"Credit": "ACME"}, "currency": "USD", "discount_index": "SOFR", "recovery": 0.4,
                "quotes": ["Cds_ACME_USD_1Y"]}
SURFACE = {"market_index": "TermSOFR3m", "quotes": [], "volatility_type": "Normal"}

# The trade classes' keyword arguments: called as the constructor and read by from_dict.
TRADES = {
    "Swap": dict(identifier="S", start_date="2025-01-17", maturity_date="2027-01-17", notional=1e6, fixed_rate=0.03,
                 currency="USD", market_index="SOFR"),
    "BasisSwap": dict(identifier="B", start_date="2025-01-17", maturity_date="2027-01-17", notional=1e6,
                      currency="USD", pay_market_index="SOFR", receive_market_index="TermSOFR3m"),
    "CrossCurrencySwap": dict(identifier="X", start_date="2025-01-17", maturity_date="2027-01-17",
                              domestic_notional=1e6, foreign_notional=9e5, domestic_currency="USD",
                              foreign_currency="EUR", domestic_market_index="SOFR", foreign_market_index="ESTR"),
    "FixFloatCrossCurrencySwap": dict(identifier="X", start_date="2025-01-17", maturity_date="2027-01-17",
                                      domestic_notional=1e6, foreign_notional=9e5, fixed_rate=0.03,
                                      domestic_currency="USD", foreign_currency="EUR", floating_index="ESTR"),
    "FixedRateBond": dict(identifier="B", start_date="2025-01-15", maturity_date="2030-01-15", notional=1e6,
                          rate=0.04, currency="USD"),
    "SteppedCouponBond": dict(identifier="C", start_date="2025-01-15", maturity_date="2035-01-15", notional=1e6,
                              currency="USD", coupons=[{"Fixed": {"rate": 0.04}}], notional_percentages=[1.0],
                              call_schedule=[{"date": "2027-01-15", "strike": 100.0}]),
    "FloatingRateNote": dict(identifier="N", start_date="2025-01-15", maturity_date="2027-01-15", notional=1e6,
                             spread=0.0, currency="USD", forward_index="SOFR"),
    "FixedRateDeposit": dict(identifier="D", start_date="2025-01-15", maturity_date="2025-07-15", notional=1e6,
                             rate=0.05, currency="USD"),
    "EuropeanSwaption": dict(identifier="W", expiry_date="2026-01-15", maturity_date="2031-01-15", strike=0.03,
                             notional=1e6, currency="USD", market_index="SOFR"),
    "FxForward": dict(identifier="F", delivery_date="2025-07-15", base_currency="EUR", quote_currency="USD",
                      forward_price=1.05),
    "FxOption": dict(identifier="O", expiry_date="2026-01-15", strike=1.1, option_type="Call", base_currency="EUR",
                     quote_currency="USD"),
    "EquityForward": dict(identifier="EF", market_index={"Equity": "SPX"}, delivery_date="2025-12-19", strike=6000.0,
                          currency="USD"),
    "EquityOption": dict(identifier="O", market_index={"Equity": "SPX"}, expiry_date="2025-12-19", strike=6000.0,
                         option_type="Call"),
    "CreditDefaultSwap": dict(identifier="CDS", start_date="2025-03-20", maturity_date="2030-03-20", spread=0.01,
                              currency="USD", credit_index={"Credit": "ACME"}, discount_index="SOFR"),
    "CapFloor": dict(identifier="CAP", start_date="2025-04-15", maturity_date="2027-04-15", strike=0.04, notional=1e6,
                     currency="USD", market_index="TermSOFR3m", cap_floor_type="Cap"),
    "CapletFloorlet": dict(identifier="CPL", fixing_date="2025-04-15", start_accrual_date="2025-04-15",
                           end_accrual_date="2025-07-15", payment_date="2025-07-15", strike=0.04, currency="USD",
                           market_index="SOFR", payoff_type="Caplet"),
    "RateFutures": dict(identifier="SR3", start_date="2025-03-19", end_date="2025-06-18", futures_price=95.8,
                        market_index="SOFR"),
}


def swap_trade():
    return corvane.Trade(corvane.Swap(**TRADES["Swap"]), "2025-01-15")


def market():
    return dict(quotes=corvane.QuoteStore.from_dict(QUOTES), curves=corvane.CurveConfiguration.from_dict_list(CURVES),
                fixings=corvane.FixingStore.from_dict(FIXINGS), fx=corvane.FxStore.from_dict(FX))


def calls():
    """(label, call) pairs: every record reader, every constructor, every trade class's from_dict."""
    found = [
        ("CsaTerms.from_dict", lambda: corvane.CsaTerms.from_dict(CSA)),
        ("XvaConfig.from_dict", lambda: corvane.XvaConfig.from_dict(XVA)),
        ("QuoteStore.from_dict", lambda: corvane.QuoteStore.from_dict(QUOTES)),
        ("FixingStore.from_dict", lambda: corvane.FixingStore.from_dict(FIXINGS)),
        ("FxStore.from_dict", lambda: corvane.FxStore.from_dict(FX)),
        ("CurveConfiguration.from_dict", lambda: corvane.CurveConfiguration.from_dict(CURVES[0])),
        ("CurveConfiguration.from_dict_list", lambda: corvane.CurveConfiguration.from_dict_list(CURVES)),
        ("CreditCurveConfiguration.from_dict", lambda: corvane.CreditCurveConfiguration.from_dict(CREDIT_CURVE)),
        ("VolatilitySurfaceConfiguration.from_dict",
         lambda: corvane.VolatilitySurfaceConfiguration.from_dict(SURFACE)),
        ("PricerConfiguration.from_dict", lambda: corvane.PricerConfiguration.from_dict(PRICER)),
        ("SimulationConfiguration.from_dict", lambda: corvane.SimulationConfiguration.from_dict(SIMULATION)),
        ("Scenario.from_dict",
         lambda: corvane.Scenario.from_dict({"target": "SOFR", "shock": 0.0001, "scenario_type": "Absolute"})),
        ("ScriptedProduct.from_dict", lambda: corvane.ScriptedProduct.from_dict(SCRIPT)),
        ("ZeroRateTermStructure.from_dict", lambda: corvane.ZeroRateTermStructure.from_dict(ZERO_CURVE)),
        ("SingleCurveCSADiscountPolicy.from_dict", lambda: corvane.SingleCurveCSADiscountPolicy.from_dict(
            {"collateral_currency": "USD", "collateral_index": "SOFR"})),
        ("CallScheduleEntry.from_dict",
         lambda: corvane.CallScheduleEntry.from_dict({"start_date": "2028-01-15", "strike": 100.0})),
        ("BondPricingAnchor.from_dict", lambda: corvane.BondPricingAnchor.from_dict({"CleanPrice": 99.5})),
        ("Coupon.from_dict", lambda: corvane.Coupon.from_dict({"Fixed": {"rate": 0.04}})),
        ("CsaTerms.from_json", lambda: corvane.CsaTerms.from_json(str(EXAMPLES / "xva/csa_terms.json"))),
        ("XvaConfig.from_json", lambda: corvane.XvaConfig.from_json(str(EXAMPLES / "xva/xva_config.json"))),
        ("QuoteStore.from_json", lambda: corvane.QuoteStore.from_json(str(EXAMPLES / "market/quotes_usd.json"))),
        ("CurveConfiguration.from_json",
         lambda: corvane.CurveConfiguration.from_json(str(EXAMPLES / "config/curves.json"))),
        ("ScriptedProduct.from_json",
         lambda: corvane.ScriptedProduct.from_json(str(EXAMPLES / "scripts/digital.json"))),
        ("Date()", lambda: corvane.Date(2025, 1, 15)),
        ("Period()", lambda: corvane.Period(5, "Years")),
        ("Calendar()", lambda: corvane.Calendar("TARGET")),
        ("FixingStore()", lambda: corvane.FixingStore().add("SOFR", "2025-01-14", 0.043)),
        ("FxStore()", lambda: corvane.FxStore().add("EUR", "USD", 1.03)),
        ("Scenario()", lambda: corvane.Scenario("SOFR", 0.0001)),
        ("ZeroRateTermStructure()", lambda: corvane.ZeroRateTermStructure("2025-01-15", ["2026-01-15"], [0.03])),
        ("TenorBasedZeroRateTermStructure()",
         lambda: corvane.TenorBasedZeroRateTermStructure("2025-01-15", ["1Y"], [0.03])),
        ("SingleCurveCSADiscountPolicy()", lambda: corvane.SingleCurveCSADiscountPolicy("USD", "SOFR")),
        ("FixedIncomeDiscountPolicy()", lambda: corvane.FixedIncomeDiscountPolicy({"USD": "SOFR"})),
        ("CsaTerms()", lambda: corvane.CsaTerms("SOFR", "USD", 0.01, 0.4, funding_spread_curve=ZERO_CURVE)),
        ("CallScheduleEntry()", lambda: corvane.CallScheduleEntry("2027-01-15")),
        ("Trade()", swap_trade),
        ("NettingSet()", lambda: corvane.NettingSet("A", [swap_trade()], corvane.CsaTerms("SOFR", "USD", 0.01, 0.4))),
        ("PricingContext()", lambda: corvane.PricingContext(**market())),
        ("EvaluationResults()", lambda: corvane.EvaluationResults("2025-01-15", "X", price=1.0)),
        ("Instrument()", lambda: corvane.Instrument("X")),
        ("Pricer()", corvane.Pricer),
        ("MarketDataProvider()", corvane.MarketDataProvider),
        ("Evaluator()", corvane.Evaluator),
    ]
    for name, fields in TRADES.items():
        cls = getattr(corvane, name)
        found.append((f"{name}()", lambda cls=cls, fields=fields: cls(**fields)))
        found.append((f"{name}.from_dict", lambda cls=cls, fields=fields: cls.from_dict(fields)))
    return found


def threads_section_block():
    """The Python block of the "Threads" section of docs/pricing-context.md."""
    page = (ROOT / "docs" / "pricing-context.md").read_text()
    section = page.split("\n## Threads\n", 1)[1].split("\n## ", 1)[0]
    return section.split("```python\n", 1)[1].split("\n```", 1)[0]


def run_page_block():
    exec(compile(threads_section_block(), "docs/pricing-context.md (Threads)", "exec"), {"corvane": corvane})


def all_at_once(call):
    """THREADS threads make `call` together; the first error any of them raised, if any."""
    start = threading.Barrier(THREADS)
    errors = []

    def work():
        start.wait()
        try:
            call()
        except BaseException as error:  # the panic exception is not an Exception
            errors.append(error)

    workers = [threading.Thread(target=work) for _ in range(THREADS)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return errors[0] if errors else None


class Attempt:
    """`run` in a fork of this process, which writes "ok" or the error's text to a pipe."""

    def __init__(self, label, number, run):
        self.label, self.number = label, number
        sys.stdout.flush()
        sys.stderr.flush()
        read_end, write_end = os.pipe()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(read_end)
            try:
                error = run()
                outcome = "ok" if error is None else f"{type(error).__name__}: {error}"
            except BaseException as error:
                outcome = f"{type(error).__name__}: {error}"
            os.write(write_end, outcome.encode())
            os._exit(0)
        os.close(write_end)
        self.pipe = read_end
        self.deadline = time.monotonic() + LIMIT

    def outcome(self):
        """None while the fork runs, else "ok", "hung" (killed at the deadline) or the error."""
        done, _ = os.waitpid(self.pid, os.WNOHANG)
        if not done:
            if time.monotonic() < self.deadline:
                return None
            self.kill()
            return "hung"
        with os.fdopen(self.pipe, "rb") as pipe:
            return pipe.read().decode() or "died"

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.pipe)


def main(mode, repeats):
    if mode == "calls":
        runs = [(label, lambda call=call: all_at_once(call)) for label, call in calls()]
    else:
        runs = [("the Threads section's block", run_page_block)]
    waiting = [(label, number, run) for label, run in runs for number in range(1, repeats + 1)]
    running = []
    finished = {label: 0 for label, _ in runs}
    while waiting or running:
        # A few forks at a time: each is idle most of its life, importing or waiting on its threads.
        while waiting and len(running) < PARALLEL:
            running.append(Attempt(*waiting.pop(0)))
        for attempt in list(running):
            outcome = attempt.outcome()
            if outcome is None:
                continue
            running.remove(attempt)
            if outcome != "ok":
                for other in running:
                    other.kill()
                print(f"{attempt.label}: attempt {attempt.number}: {outcome}")
                return 1
            finished[attempt.label] += 1
        time.sleep(0.002)
    for label, count in finished.items():
        print(f"{label}: {count} attempts finished")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
