"""ScriptedProduct: read from dicts and JSON (aliases, the array form), checked when made,
written back by to_dict."""
import json

import pytest

import corvane
from conftest import EXAMPLES, raises_exactly, raises_noted

EVENT = {"date": "2026-01-15", "code": "pays 1;"}
LGM = {"market_index": "SOFR", "model": {"Lgm": {"lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}}}}
PRODUCT_KEYS = "`identifier`, `name`, `events`, `currency`, `discount_index`, `result_variable`, `models`"


def product(**fields):
    return {"events": [EVENT], "currency": "USD"} | fields


def test_aliases_and_defaults_read_like_the_keys():
    plain = corvane.ScriptedProduct.from_dict(product())
    assert plain.name == plain.identifier == "script"
    aliased = corvane.ScriptedProduct.from_dict(
        {"identifier": "coupon", "events": [{"event_date": "2026-01-15", "script": "pays 1;"}], "currency": "USD"})
    assert aliased.name == "coupon"
    assert aliased.to_dict()["events"] == [EVENT]


def test_to_dict_writes_every_key_in_order_and_reads_back():
    full = product(name="digital", discount_index="SOFR", result_variable="x", models=[LGM])
    written = corvane.ScriptedProduct.from_dict(full).to_dict()
    assert list(written) == ["name", "events", "currency", "discount_index", "result_variable", "models"]
    assert written == full
    assert corvane.ScriptedProduct.from_dict(written).to_dict() == written
    assert corvane.ScriptedProduct.from_dict(product()).to_dict()["discount_index"] is None


@pytest.mark.parametrize("text, name", [
    ('["arrays", [["2026-01-15", "pays 1;"]], "USD"]', "arrays"),
    ('{"name": "mixed", "events": [["2026-01-15", "pays 1;"]], "currency": "USD", "models": [' + json.dumps(LGM) + ']}',
     "mixed"),
], ids=["array", "event arrays"])
def test_json_files_take_the_array_form(tmp_path, text, name):
    path = tmp_path / "script.json"
    path.write_text(text)
    loaded = corvane.ScriptedProduct.from_json(str(path))
    assert loaded.name == name
    assert loaded.to_dict()["events"] == [EVENT]


@pytest.mark.parametrize("text, message", [
    ('["short"]', "invalid length 1, expected struct ScriptedProduct with 6 elements"),
    ('["no currency", [["2026-01-15", "pays 1;"]]]', "invalid length 2, expected struct ScriptedProduct with 6 elements"),
    ('{"events": [["2026-01-15"]], "currency": "USD"}', "invalid length 1, expected struct ScriptEvent with 2 elements"),
], ids=["no events", "no currency", "event too short"])
def test_json_arrays_of_the_wrong_length_name_the_record(tmp_path, text, message):
    path = tmp_path / "script.json"
    path.write_text(text)
    with pytest.raises(corvane.CorvaneError, match=f"^invalid scripted product in '{path}': {message}"):
        corvane.ScriptedProduct.from_json(str(path))


@pytest.mark.parametrize("obj, kind, message", [
    (product(Name="x"), corvane.CorvaneError,
     f"invalid scripted product: unknown field `Name`, expected one of {PRODUCT_KEYS}"),
    (product(name="x", identifier="y"), corvane.CorvaneError, "invalid scripted product: duplicate field `name`"),
    (product(events=[{"date": "2026-01-15", "event_date": "2026-01-15", "code": "x = 1;"}]), corvane.CorvaneError,
     "invalid scripted product: duplicate field `date`"),
    ({"currency": "USD"}, corvane.CorvaneError, "invalid scripted product: missing field `events`"),
    ({"events": [EVENT]}, corvane.CorvaneError, "invalid scripted product: missing field `currency`"),
    (product(events=[{"date": "2026-01-15"}]), corvane.CorvaneError, "invalid scripted product: missing field `code`"),
    (product(events=[]), ValueError, "a script must contain at least one event"),
    (product(models=[LGM, LGM]), ValueError, "duplicate script model for 'SOFR'"),
    (product(events=[{"date": "2025-06-30", "code": "x = $;"}], models=[LGM, LGM]), corvane.CorvaneError,
     "parsing script event dated 2025-06-30: Parsing error: Invalid character: $ at line 1, column 5"),
], ids=["unknown key", "name and alias", "date and alias", "no events", "no currency", "event without code",
        "empty events", "repeated model", "parse error first"])
def test_failures_in_check_order(obj, kind, message):
    with raises_exactly(message, kind):
        corvane.ScriptedProduct.from_dict(obj)


# A call of a function the language lacks keeps the parser's text and gains a note listing the
# functions it has, wherever the script is read: a record, a file, evaluate_script's dict.
def test_a_call_of_a_function_the_language_lacks_is_noted_with_those_it_has(tmp_path, example_context):
    obj = product(events=[{"date": "2025-01-15", "code": "x = 2;\ny = Sqrt(x);"}])
    path = tmp_path / "sqrt.json"
    path.write_text(json.dumps(obj))
    text = ("parsing script event dated 2025-01-15: Parsing error: Error at line 2, column 9: "
            "Expected token Semicolon, found OpenParen")
    note = ("Sqrt is not a function of the script language, whose functions are ln, exp, pow, min, max, fif, cvg, "
            "range, Df, RateIndex and Spot")
    for read in (lambda: corvane.ScriptedProduct.from_dict(obj), lambda: corvane.ScriptedProduct.from_json(str(path)),
                 lambda: example_context.evaluate_script(obj, n_paths=10)):
        with raises_exactly(text) as refused:
            read()
        assert refused.value.__notes__ == [note]


# A number written with an exponent would read as the number and a name after it; it is
# refused where it starts, with the plain number to write. A call outside a function's range
# of arguments says the range.
@pytest.mark.parametrize("code, text, notes", [
    ("x = 1e5;", "Parsing error: Invalid numeric literal '1e5': a number has no exponent form at line 1, column 5",
     ["write 100000, or 1 * 10 ** 5"]),
    ("x = pays 2.5e-3;",
     "Parsing error: Invalid numeric literal '2.5e-3': a number has no exponent form at line 1, column 10",
     ["write 0.0025, or 2.5 * 10 ** -3"]),
    ("x = min(" + "1, " * 100 + "1);",
     "Parsing error: Error at line 1, column 5: Invalid number of arguments: min takes 2 to 100 arguments, got 101", []),
], ids=["exponent", "exponent in a payment", "101 arguments"])
def test_a_number_with_an_exponent_and_a_call_with_too_many_arguments_say_what_to_write(code, text, notes):
    with raises_noted("parsing script event dated 2025-01-15: " + text, notes):
        corvane.ScriptedProduct.from_dict(product(events=[{"date": "2025-01-15", "code": code}]))


def test_the_class_is_made_only_by_its_readers():
    with raises_exactly("cannot create 'corvane.ScriptedProduct' instances by calling the class: make one from a "
                        "dict with ScriptedProduct.from_dict(obj) or from a JSON file with "
                        "ScriptedProduct.from_json(path)", TypeError):
        corvane.ScriptedProduct()
    with pytest.raises(TypeError, match="path"):
        corvane.ScriptedProduct.from_json(3)


def test_repr_escapes_the_name():
    made = corvane.ScriptedProduct.from_dict(product(name='a"b\\c\n\x01', events=[EVENT, EVENT]))
    assert repr(made) == 'ScriptedProduct(name="a\\"b\\\\c\\n\\u{1}", events=2)'


@pytest.mark.parametrize("name", ["structured_coupon.json", "digital.json"])
def test_the_examples_read_and_round_trip(name):
    made = corvane.ScriptedProduct.from_json(str(EXAMPLES / "scripts" / name))
    assert corvane.ScriptedProduct.from_dict(made.to_dict()).to_dict() == made.to_dict()
