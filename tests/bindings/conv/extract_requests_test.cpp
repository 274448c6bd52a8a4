/*
 * Checks how a Python list or tuple of requests becomes a vector of core Request values.
 * Conversion has two stages, request_items accepting the container and extract_requests converting
 * its items, and the tests separate the errors of each.
 */
#include "conv/extract_requests.hpp"

#include <gtest/gtest.h>
#include <pybind11/pybind11.h>

#include "embedded_python.hpp"

namespace py = pybind11;

namespace corvane {
namespace {

using testing::corvane_error_text;
using testing::py_eval;

std::vector<Request> requests_of(const char* python) { return extract_requests(request_items(py_eval(python))); }

// Items are neither sorted nor merged: 'npv' is another name for Value, so the five-item tuple
// yields Value twice, in third and fifth place.
TEST(ExtractRequests, ObjectsAndNamesInOrderWithDuplicatesKept) {
  EXPECT_EQ(requests_of("[corvane.Request.Sensitivities, 'Value']"),
            (std::vector<Request>{Request::Sensitivities, Request::Value}));
  // The Python order differs from the core's: ZSpread and OAS map by name, not position.
  EXPECT_EQ(requests_of("(corvane.Request.ZSpread, corvane.Request.OAS, 'npv', 'cashflows', 'Value')"),
            (std::vector<Request>{Request::ZSpread, Request::OAS, Request::Value, Request::Cashflows, Request::Value}));
  EXPECT_TRUE(requests_of("[]").empty());
}

TEST(ExtractRequests, TheFirstBadItemEndsTheConversion) {
  // Both 1 and object() are unacceptable; the message naming int shows that conversion stopped at
  // the earlier one.
  EXPECT_EQ(corvane_error_text([] { (void)requests_of("['Value', 1, object()]"); }),
            "invalid request: expected a Request enum or string, got int");
  // A name that does not parse fails with Request.parse's own message, naming the choices.
  EXPECT_EQ(corvane_error_text([] { (void)requests_of("['Value', 'Price']"); }),
            "invalid Request 'Price' (expected one of: Value, YieldToMaturity, ModifiedDuration, Sensitivities, "
            "ZSpread, OAS, Cashflows, FairRate)");
}

TEST(ExtractRequests, AStrIsNotASequenceOfRequests) {
  // Calls the first stage alone. A str is itself a Python sequence, so without this refusal
  // "Value" could be taken as five one-letter items.
  const auto raised = testing::raised_by([] { (void)request_items(py::str("Value")); });
  // Ends the test when nothing was raised, before the empty result is dereferenced.
  ASSERT_TRUE(raised);
  EXPECT_EQ(raised->type, "builtins.TypeError");
  EXPECT_EQ(raised->message, "argument 'requests' must be a list of Request values or their names, not str");
}

}  // namespace
}  // namespace corvane
