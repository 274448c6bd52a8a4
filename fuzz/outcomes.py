"""How one input ended, and whether a successful result holds a non-finite number."""
import math
import numbers
import traceback

import corvane

import hostile

# The kinds of ending, in table order; those from "other" on are findings.
OUTCOMES = ["ok", "corvane", "conversion", "propagated", "other", "nonfinite", "crash", "hang", "memory"]
FINDINGS = OUTCOMES[OUTCOMES.index("other"):]

# The errors the module documents for arguments of the wrong type or value: pybind11's own
# TypeError, ValueError for out-of-domain arguments, NotImplementedError from the Python
# base classes, OverflowError for an integer argument that does not fit its C++ type.
CONVERSION_ERRORS = (TypeError, ValueError, NotImplementedError, OverflowError)

# Columns of a result table in which NaN stands for "none"
# (a coupon without a fixing, a quote without that level).
OPTIONAL_COLUMNS = {"fixing", "mid", "bid", "ask"}
RESULT_FIELDS = ["price", "fair_rate", "modified_duration", "oas", "ytm", "yield_to_maturity", "z_spread",
                 "raw_sensitivities", "cashflows", "sensitivities"]


def classify_error(error):
    """The outcome of a call that raised `error`, and a one-line detail."""
    detail = f"{type(error).__module__}.{type(error).__qualname__}: {_message(error)}"
    if isinstance(error, corvane.CorvaneError):
        return "corvane", detail
    if isinstance(error, hostile.FuzzBoom) or _raised_by_fuzzer_objects(error):
        return "propagated", detail
    if isinstance(error, MemoryError):
        return "memory", detail
    if type(error) in CONVERSION_ERRORS:
        return "conversion", detail
    return "other", detail + "\n" + "".join(traceback.format_exception(error))[-3000:]


def _raised_by_fuzzer_objects(error):
    """Whether the exception comes from a method of one of the fuzzer's own objects (a list
    that emptied itself raising IndexError): the caller's error, passed on."""
    frame = error.__traceback__
    if frame is None:
        return False
    while frame.tb_next is not None:
        frame = frame.tb_next
    return frame.tb_frame.f_code.co_filename == hostile.__file__


def _message(error):
    try:
        text = str(error)
    except Exception:
        text = "<message cannot be read>"
    return text if len(text) < 500 else text[:500] + "..."


def non_finite(value, path="result", depth=0):
    """The path of the first non-finite number in a returned value, or None."""
    if depth > 50:
        return None
    if isinstance(value, bool) or value is None or isinstance(value, (str, bytes)):
        return None
    if isinstance(value, numbers.Real) and not isinstance(value, numbers.Integral):
        return None if math.isfinite(float(value)) else f"{path} = {float(value)!r}"
    if isinstance(value, dict):
        for key, item in value.items():
            found = non_finite(item, f"{path}[{key!r}]", depth + 1)
            if found:
                return found
        return None
    if isinstance(value, (list, tuple)):
        for i, item in enumerate(value):
            found = non_finite(item, f"{path}[{i}]", depth + 1)
            if found:
                return found
        return None
    if isinstance(value, corvane.EvaluationResults):
        for field in RESULT_FIELDS:
            found = non_finite(getattr(value, field, None), f"{path}.{field}", depth + 1)
            if found:
                return found
        return None
    if type(value).__name__ == "DataFrame":
        return _frame_non_finite(value, path)
    return None


def _frame_non_finite(frame, path):
    import numpy
    for column in frame.columns:
        values = frame[column]
        if values.dtype.kind != "f":
            continue
        bad = ~numpy.isfinite(values.to_numpy())
        if column in OPTIONAL_COLUMNS:
            bad &= ~numpy.isnan(values.to_numpy())
        if bad.any():
            row = int(numpy.argmax(bad))
            return f"{path}[{column!r}][{row}] = {values.iloc[row]!r}"
    return None


def run_one(entry, case, env):
    """Runs one case: (outcome, detail)."""
    try:
        result = entry.run(case, env)
    except BaseException as error:  # noqa: B902 - every ending is classified
        if isinstance(error, KeyboardInterrupt):
            raise
        return classify_error(error)
    found = non_finite(result)
    if found:
        return "nonfinite", found
    return "ok", ""
