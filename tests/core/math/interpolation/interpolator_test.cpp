/*
 * Checks how an interpolation scheme is named, read, validated and run. Names must survive the
 * trip through text and JSON for both the scheme and the extrapolation policy, and bad names or
 * shapes must fail with exact messages. The later tests compare node_fault with check_nodes on the
 * same nodes, and interpolate with direct calls to the scheme classes.
 */
#include "math/interpolation/interpolator.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "math/interpolation/cubic_spline.hpp"
#include "math/interpolation/extrapolation.hpp"
#include "math/interpolation/linear.hpp"
#include "math/interpolation/log_linear.hpp"
#include "math/scalar_testing.hpp"
#include "utils/record_reader.hpp"
#include "support/json_tree.hpp"

namespace corvane {
namespace {

using testing::tree_of;

// Each name is accepted in two JSON shapes, the bare string and an object with that name as its
// single key and null as its value. Writing uses the string alone, so reading and writing are not
// mirror images for the object shape.
TEST(Interpolator, NamesRoundTripThroughTextAndJson) {
  const struct {
    Interpolator interpolator;
    std::string name;
  } interpolators[] = {
      {Interpolator::Linear, "Linear"}, {Interpolator::LogLinear, "LogLinear"}, {Interpolator::CubicSpline, "CubicSpline"}};
  for (const auto& c : interpolators) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_text(c.interpolator), c.name);
    EXPECT_EQ(parse_interpolator(c.name), c.interpolator);
    EXPECT_EQ(json_dump(write_json(c.interpolator)), nlohmann::json(c.name).dump());
    EXPECT_EQ(read_json_value<Interpolator>(tree_of(nlohmann::json(c.name))), c.interpolator);
    // The nested braces build an object, {"Linear": null}, and not an array of two elements.
    EXPECT_EQ(read_json_value<Interpolator>(tree_of((nlohmann::json{{c.name, nullptr}}))), c.interpolator);
  }
  const struct {
    ExtrapolationPolicy policy;
    std::string name;
  } policies[] = {{ExtrapolationPolicy::Reject, "Reject"}, {ExtrapolationPolicy::Flat, "Flat"}};
  for (const auto& c : policies) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_text(c.policy), c.name);
    EXPECT_EQ(parse_extrapolation_policy(c.name), c.policy);
    EXPECT_EQ(json_dump(write_json(c.policy)), nlohmann::json(c.name).dump());
    EXPECT_EQ(read_json_value<ExtrapolationPolicy>(tree_of((nlohmann::json{{c.name, nullptr}}))), c.policy);
  }
  // A written name must also work as a member of a larger record, where it stays a quoted string.
  JsonNode record = json_object();
  add_member(record, "interpolator", write_json(Interpolator::LogLinear));
  EXPECT_EQ(json_dump(record), "{\"interpolator\":\"LogLinear\"}");
}

TEST(Interpolator, UnknownNamesAndShapesFailWithTheReaderTexts) {
  // The cases cover unknown names in both shapes, wrong JSON types, an object without a key and a
  // known name with a value other than null. Matching is case-sensitive, so "linear" is unknown.
  const struct {
    const char* json;
    const char* text;
  } interpolator_cases[] = {
      {"\"linear\"", "Deserialization error: unknown variant `linear`, expected one of `Linear`, `LogLinear`, `CubicSpline`"},
      {"{\"Spline\": null}", "Deserialization error: unknown variant `Spline`, expected one of `Linear`, `LogLinear`, `CubicSpline`"},
      {"3", "Deserialization error: invalid type: integer `3`, expected string or map"},
      {"[\"Linear\"]", "Deserialization error: invalid type: sequence, expected string or map"},
      {"{}", "Deserialization error: invalid value: map, expected map with a single key"},
      // A JSON value is read by the record reader, in the words it uses for JSON files.
      {"{\"Linear\": 1.5}", "Deserialization error: invalid type: floating point `1.5`, expected unit"},
  };
  for (const auto& c : interpolator_cases) {
    SCOPED_TRACE(c.json);
    // The text is parsed into a tree before it is read, so these messages carry no line or column.
    expect_cv_error([&] { (void)read_json_value<Interpolator>(tree_of(nlohmann::json::parse(c.json))); }, CvErrorKind::Deserialization,
                    c.text);
  }
  // Names are not trimmed: the leading space makes this one unknown and is repeated in the
  // message. With two choices the message joins them with "or", while three choices are listed
  // after "one of".
  expect_cv_error([] { (void)parse_extrapolation_policy(" Flat"); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant ` Flat`, expected `Reject` or `Flat`");
  expect_cv_error([] { (void)read_json_value<ExtrapolationPolicy>(tree_of(nlohmann::json(true))); }, CvErrorKind::Deserialization,
                  "Deserialization error: invalid type: boolean `true`, expected string or map");
}

TEST(Interpolator, RecordsReadBothNamesByVariant) {
  // The two shapes may be mixed within one list, since each element is read by itself.
  EXPECT_EQ(read_json_text<std::vector<Interpolator>>(R"(["Linear", {"CubicSpline": null}])"),
            (std::vector<Interpolator>{Interpolator::Linear, Interpolator::CubicSpline}));
  EXPECT_EQ(read_json_text<ExtrapolationPolicy>(R"("Flat")"), ExtrapolationPolicy::Flat);
  // Reading straight from text adds the position to the message. Column 6 is the closing quote of
  // the six-character input.
  expect_cv_error([] { (void)read_json_text<ExtrapolationPolicy>(R"("flat")"); }, CvErrorKind::Deserialization,
                  "Deserialization error: unknown variant `flat`, expected `Reject` or `Flat` at line 1 column 6");
}

// node_fault answers what check_nodes throws, word for word, and nothing for nodes it takes.
TEST(Interpolator, NodeFaultIsTheDetailCheckNodesThrows) {
  // A fault of nullopt marks nodes the scheme must accept. The first case has a negative ordinate,
  // which the linear scheme takes, while the log-linear one refuses even zero because it needs a
  // logarithm.
  const struct {
    const char* name;
    Interpolator interpolator;
    std::vector<double> xs;
    std::vector<double> ys;
    std::optional<std::string> fault;
  } cases[] = {
      {"linear nodes", Interpolator::Linear, {0.0, 1.0}, {1.0, -2.0}, std::nullopt},
      {"log-linear nodes", Interpolator::LogLinear, {0.0, 1.0, 2.0}, {1.0, 0.9, 0.8}, std::nullopt},
      {"two spline nodes", Interpolator::CubicSpline, {0.0, 1.0}, {1.0, 0.9}, std::nullopt},
      {"one linear node", Interpolator::Linear, {0.0}, {1.0}, "Linear interpolation requires at least 2 data points."},
      {"non-positive log-linear ordinate", Interpolator::LogLinear, {0.0, 1.0}, {1.0, 0.0},
       "Log-linear interpolation requires positive ordinates, got 0 at ys[1]"},
      // The shared checks go before the log-linear sign check.
      {"repeated abscissa", Interpolator::LogLinear, {0.0, 1.0, 1.0}, {1.0, -1.0, 0.9},
       "Interpolation abscissae must be strictly increasing, got 1 after 1 at xs[2]"},
      {"fewer ordinates", Interpolator::CubicSpline, {0.0, 1.0}, {1.0},
       "x and y arrays must have the same length."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // node_fault returns the bare detail. The prefix "Interpolation error: " belongs to the thrown
    // error and is added to the expectation below.
    EXPECT_EQ(node_fault<double>(c.interpolator, c.xs, c.ys), c.fault);
    // The Dual nodes must give the same words, so numbers in a message are printed from their
    // values alone.
    EXPECT_EQ(node_fault<Dual>(c.interpolator, scalars<Dual>(c.xs), scalars<Dual>(c.ys)), c.fault);
    if (c.fault) {
      expect_cv_error([&] { check_nodes<double>(c.interpolator, c.xs, c.ys); }, CvErrorKind::Interpolation,
                      "Interpolation error: " + *c.fault);
    } else {
      // Nodes without a fault must also pass the throwing check, so the two functions agree in
      // both directions.
      EXPECT_NO_THROW(check_nodes<double>(c.interpolator, c.xs, c.ys));
    }
  }
}

TEST(Interpolator, RunsTheSchemeItNames) {
  const std::vector<double> xs{0.0, 1.0, 2.0, 4.0};
  const std::vector<double> ys{1.0, 0.97, 0.93, 0.85};
  // The points are inside a segment, on a node, inside the last segment and beyond the end. On the
  // node at 1.0 the schemes all give about 0.97 and cannot be told apart, so the other points do
  // that work.
  for (const double x : {0.5, 1.0, 3.0, 5.0}) {
    SCOPED_TRACE(x);
    // Both sides run the same scheme on the same doubles, so they are compared exactly. That also
    // separates close schemes: at 0.5 the linear value is 0.985 and the log-linear one is the
    // square root of 0.97, about 0.98489.
    EXPECT_EQ(interpolate<double>(Interpolator::Linear, x, xs, ys, true),
              LinearInterpolator<double>::interpolate(x, xs, ys, true));
    EXPECT_EQ(interpolate<double>(Interpolator::LogLinear, x, xs, ys, true),
              LogLinearInterpolator<double>::interpolate(x, xs, ys, true));
    EXPECT_EQ(interpolate<double>(Interpolator::CubicSpline, x, xs, ys, true),
              CubicSplineInterpolator<double>::interpolate(x, xs, ys, true));
  }
}

}  // namespace
}  // namespace corvane
