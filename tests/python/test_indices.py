import re
import struct

import pytest

import corvane
from corvane import Currency, MarketIndex
from conftest import raises_exactly
from hash_reference import siphash13_zero_key

PLAIN_INDICES = ["SOFR", "SOFRCompounded", "TermSOFR1m", "TermSOFR3m", "TermSOFR6m", "TermSOFR12m", "ESTR",
                 "EURIBOR1m", "EURIBOR3m", "EURIBOR6m", "EURIBOR12m", "SONIA", "TONAR", "TIBOR3m", "TIBOR6m",
                 "SARON", "CORRA", "AONIA", "NZONIA", "NOWA", "SWESTR", "ICP", "VIX"]

# code, numeric code, name, symbol, precision; in variant order.
CURRENCIES = [
    ("USD", 840, "US Dollar", "$", 2), ("EUR", 978, "Euro", "€", 2), ("JPY", 392, "Japanese Yen", "¥", 0),
    ("ZAR", 710, "South African Rand", "R", 2), ("CLP", 152, "Chilean Peso", "$", 0),
    ("CLF", 990, "Chilean Unidad de Fomento", "UF", 4), ("CHF", 756, "Swiss Franc", "Fr", 2),
    ("BRL", 986, "Brazilian Real", "R$", 2), ("COP", 170, "Colombian Peso", "$", 2),
    ("MXN", 484, "Mexican Peso", "Mex$", 2), ("AUD", 36, "Australian Dollar", "A$", 2),
    ("CAD", 124, "Canadian Dollar", "Can$", 2), ("CNY", 156, "Chinese Yuan", "¥", 2),
    ("GBP", 826, "British Pound", "£", 2), ("NZD", 554, "New Zealand Dollar", "NZ$", 2),
    ("NOK", 578, "Norwegian Krone", "kr", 2), ("SEK", 752, "Swedish Krona", "kr", 2),
    ("PEN", 604, "Peruvian Sol", "S/.", 2), ("CNH", 156, "Chinese Yuan (offshore)", "¥", 2),
    ("INR", 356, "Indian Rupee", "₹", 2), ("TWD", 901, "New Taiwan Dollar", "NT$", 2),
    ("HKD", 344, "Hong Kong Dollar", "HK$", 2), ("KRW", 410, "South Korean Won", "₩", 0),
    ("DKK", 208, "Danish Krone", "kr", 2), ("IDR", 360, "Indonesian Rupiah", "Rp", 2),
]
CODES = [c[0] for c in CURRENCIES]


# ---- Currency ----------------------------------------------------------------------------

@pytest.mark.parametrize("number,code,numeric,name,symbol,precision",
                         [(i, *c) for i, c in enumerate(CURRENCIES)], ids=CODES)
def test_currency_table(number, code, numeric, name, symbol, precision):
    ccy = getattr(Currency, code)
    assert (ccy.code, ccy.numeric_code, ccy.name, ccy.symbol, ccy.precision) == (code, numeric, name, symbol,
                                                                                 precision)
    assert (str(ccy), repr(ccy), int(ccy)) == (code, f"Currency.{code}", number)
    assert Currency.parse(code.lower()) is ccy and Currency.parse(code.title()) is ccy


def test_currency_attributes_are_the_codes_in_variant_order():
    assert [k for k, v in vars(Currency).items() if isinstance(v, Currency)] == CODES


@pytest.mark.parametrize("text", ["USDX", " USD", "US", "", "U\u0130D", "€"], ids=repr)
def test_currency_parse_refuses_anything_but_a_code(text):
    with raises_exactly(f"invalid Currency '{text}' (expected one of: {', '.join(CODES)})"):
        Currency.parse(text)


def test_currency_compares_and_hashes_like_an_enumeration():
    assert Currency.CNH != Currency.CNY and Currency.CNH.numeric_code == Currency.CNY.numeric_code
    assert Currency.USD != 0 and Currency.USD != "USD"
    with pytest.raises(TypeError):
        Currency.USD < Currency.EUR
    with pytest.raises(TypeError):
        Currency()
    assert [hash(getattr(Currency, c)) for c in CODES] == siphash13_zero_key(
        [struct.pack("<Q", i) for i in range(len(CODES))])


# ---- MarketIndex -------------------------------------------------------------------------

def test_plain_indices_are_class_constants_in_order():
    constants = [k for k, v in vars(MarketIndex).items() if isinstance(v, MarketIndex)]
    assert constants == PLAIN_INDICES
    for name in PLAIN_INDICES:
        index = getattr(MarketIndex, name)
        assert getattr(MarketIndex, name) is index
        assert (str(index), repr(index)) == (name, f"MarketIndex('{name}')")
        parsed = MarketIndex.parse(name.lower())
        assert parsed == index and parsed is not index and MarketIndex.parse(s=name.upper()) == index


@pytest.mark.parametrize("text", [" SOFR", "SOFR ", "€STR", "FX:EURUSD", "EQ:ACME", "", "S\u00d6FR"], ids=repr)
def test_parse_reads_only_plain_names(text):
    with raises_exactly(f"invalid MarketIndex '{text}' (expected one of: {', '.join(PLAIN_INDICES)})"):
        MarketIndex.parse(text)


@pytest.mark.parametrize("index,text", [
    (MarketIndex.equity("ACME"), "EQ:ACME"),
    (MarketIndex.equity(""), "EQ:"),
    (MarketIndex.fx_pair("eur", Currency.USD), "FX:EURUSD"),
    (MarketIndex.fx_pair(base=Currency.GBP, quote="jpy"), "FX:GBPJPY"),
    (MarketIndex.collateral("USD", "USD"), "COLL:USD/USD"),
    (MarketIndex.collateral(currency="EUR", collateral_currency="USD"), "COLL:EUR/USD"),
    (MarketIndex.credit(" Acme Corp "), "CREDIT: Acme Corp "),
    (MarketIndex.other("SOFR"), "SOFR"),
    (MarketIndex.other("Zürich curve"), "Zürich curve"),
], ids=["equity", "empty-equity", "fx", "fx-keywords", "same-collateral", "collateral", "credit-kept-as-given",
        "other-like-sofr", "non-ascii"])
def test_indices_with_data_print_their_display_text(index, text):
    assert (str(index), repr(index)) == (text, f"MarketIndex('{text}')")


def test_market_index_equality_is_structural_and_within_the_class():
    assert MarketIndex.other("SOFR") != MarketIndex.SOFR
    assert MarketIndex.equity("X") != MarketIndex.credit("X")
    assert MarketIndex.equity("X") == MarketIndex.equity("X")
    assert MarketIndex.fx_pair("EUR", "USD") != MarketIndex.fx_pair("USD", "EUR")
    assert MarketIndex.SOFR != "SOFR"
    with pytest.raises(TypeError):
        MarketIndex.SOFR < MarketIndex.ESTR
    table = {MarketIndex.SOFR: 1, MarketIndex.equity("X"): 2}
    assert table[MarketIndex.parse("sofr")] == 1 and table[MarketIndex.equity("X")] == 2


def test_market_index_hash_covers_kind_and_payload_and_is_fixed():
    indices = [MarketIndex.SOFR, MarketIndex.VIX, MarketIndex.equity("ACME"), MarketIndex.fx_pair("EUR", "USD"),
               MarketIndex.collateral("USD", "EUR"), MarketIndex.credit("ACME"), MarketIndex.other("Zürich")]
    payloads = [struct.pack("<Q", 0), struct.pack("<Q", 22), struct.pack("<Q", 23) + b"ACME\xff",
                struct.pack("<QQQ", 24, 1, 0), struct.pack("<QQQ", 25, 0, 1),
                struct.pack("<Q", 26) + b"ACME\xff", struct.pack("<Q", 27) + "Zürich".encode() + b"\xff"]
    assert [hash(i) for i in indices] == siphash13_zero_key(payloads)


@pytest.mark.parametrize("call,message", [
    (lambda: MarketIndex.fx_pair("USD", "USD"), "Invalid value error: FxPair: base and quote must differ, got USD/USD"),
    (lambda: MarketIndex.fx_pair(1, "USD"), "invalid currency: expected a currency enum or string, got int"),
    (lambda: MarketIndex.fx_pair("XXX", 1),
     f"invalid Currency 'XXX' (expected one of: {', '.join(CODES)})"),
    (lambda: MarketIndex.fx_pair("EUR", None), "invalid currency: expected a currency enum or string, got NoneType"),
    (lambda: MarketIndex.collateral(Currency.USD, MarketIndex.SOFR),
     "invalid currency: expected a currency enum or string, got MarketIndex"),
    (lambda: MarketIndex.equity("\ud800"), "invalid index name '\\ud800': not valid UTF-8"),
], ids=["same-currencies", "base-int", "base-checked-first", "quote-none", "collateral-index", "lone-surrogate"])
def test_constructors_refuse_bad_arguments(call, message):
    with raises_exactly(message):
        call()


@pytest.mark.parametrize("call", [
    lambda: MarketIndex(),
    lambda: MarketIndex.equity(1),
    lambda: MarketIndex.other(None),
    lambda: MarketIndex.parse(b"SOFR"),
    lambda: MarketIndex.fx_pair("EUR"),
], ids=["construct", "int-name", "none-name", "bytes", "missing-quote"])
def test_wrong_argument_kinds_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_market_index_cannot_be_constructed_with_the_standard_message():
    with pytest.raises(TypeError, match=re.escape("cannot create 'corvane.MarketIndex' instances")):
        MarketIndex()
