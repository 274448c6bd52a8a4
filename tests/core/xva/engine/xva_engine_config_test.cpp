/*
 * Follows an XVA configuration through two stages: reading it from a dict tree or JSON text, then
 * calling validate() on the resulting struct. Reading settles names, types and required fields and
 * fails as Deserialization; validate() settles values such as repeated curves or negative
 * volatilities and fails as InvalidValue. A configuration can therefore read without error and
 * still be refused later. Failure cases also search or compare message text, so rewording an error
 * or reordering fields can break them.
 */
#include "xva/engine/xva_engine_config.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/example_files.hpp"
#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using corvane::testing::tree_of;

// fx_configs is left out, so reading this relies on that field defaulting to an empty list. Tests
// copy the object before changing a key, which keeps them independent of each other.
const nlohmann::ordered_json kMinimalConfig = {
    {"model_configs", nlohmann::ordered_json::array()}, {"n_paths", 1000}, {"seed", 42}, {"frequency", "Monthly"}};

// Runs a read that must fail and hands its error text back for the caller to search. A CvError of
// another kind is recorded as a failure but its text is still returned; an exception of another
// type escapes to the test.
std::string deserialization_text(const std::function<void()>& read) {
  try {
    read();
  } catch (const CvError& e) {
    EXPECT_EQ(e.kind(), CvErrorKind::Deserialization) << e.text();
    return e.text();
  }
  ADD_FAILURE() << "read succeeded";
  return {};
}

TEST(XvaEngineConfig, ReadsModelsFromDictsAndJson) {
  const XvaEngineConfig minimal = read_python_value<XvaEngineConfig>(tree_of(kMinimalConfig));
  EXPECT_TRUE(minimal.model_configs.empty());
  EXPECT_TRUE(minimal.fx_configs.empty());
  EXPECT_EQ(minimal.n_paths, 1000u);
  EXPECT_EQ(minimal.seed, 42u);
  EXPECT_EQ(minimal.frequency, Frequency::Monthly);

  // One text covers several forms of entry: the second model has a driver in place of lambda and
  // parameter_source, the first FX entry omits rho, and the second is an array in the order
  // foreign_currency, fx_vol, rho.
  const XvaEngineConfig full = read_json_text<XvaEngineConfig>(
      R"({"model_configs":[{"market_index":"SOFR","lambda":0.03,"parameter_source":{"Fixed":{"sigma":0.01}}},)"
      R"({"market_index":"TermSOFR3m","driver":"SOFR"}],)"
      R"("fx_configs":[{"foreign_currency":"EUR","fx_vol":0.1},["GBP",0.12,-0.3]],)"
      R"("n_paths":18446744073709551615,"seed":7,"frequency":"Quarterly"})");
  ASSERT_EQ(full.model_configs.size(), 2u);
  EXPECT_EQ(full.model_configs[0].lambda, 0.03);
  ASSERT_TRUE(full.model_configs[0].parameter_source);
  EXPECT_EQ(full.model_configs[0].parameter_source->fixed_parameters()->sigma, 0.01);
  EXPECT_FALSE(full.model_configs[0].driver);
  EXPECT_EQ(full.model_configs[1].driver, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_FALSE(full.model_configs[1].lambda);
  ASSERT_EQ(full.fx_configs.size(), 2u);
  EXPECT_EQ(full.fx_configs[0].rho, 0.0);
  EXPECT_EQ(full.fx_configs[1].foreign_currency, Currency::GBP);
  EXPECT_EQ(full.fx_configs[1].rho, -0.3);
  // This is 2^64 - 1, the largest 64-bit unsigned value. Passing it through a double would round
  // it to 2^64, so equality shows that the count is read as an integer at full width.
  EXPECT_EQ(full.n_paths, 18446744073709551615u);

  // A driver next to a lambda reads; the engine decides whether it is valid.
  const auto both = read_python_value<LgmModelConfig>(tree_of({{"market_index", "SOFR"}, {"lambda", nullptr}}));
  EXPECT_FALSE(both.lambda);
  EXPECT_NO_THROW(
      (void)read_python_value<LgmModelConfig>(tree_of({{"market_index", "ESTR"}, {"driver", "SOFR"}, {"lambda", 0.1}})));

  // The whole configuration may also be an array in field order, so moving a field in the reader
  // would change what such an array means.
  const XvaEngineConfig positional = read_json_text<XvaEngineConfig>(R"([[], [], 1000, 42, "Monthly"])");
  EXPECT_EQ(positional.frequency, Frequency::Monthly);
}

TEST(XvaEngineConfig, ReadingFailuresNameTheKey) {
  auto with = [](const char* key, nlohmann::ordered_json v) {
    auto j = kMinimalConfig;
    j[key] = std::move(v);
    return j;
  };
  // Two faults at once, an unknown key and a missing seed. The unknown key must be the one
  // reported, so that a misspelt name does not surface merely as a missing field.
  auto extra_without_seed = with("paths", 10);
  extra_without_seed.erase("seed");
  const std::string unknown = deserialization_text([&] { (void)read_python_value<XvaEngineConfig>(tree_of(extra_without_seed)); });
  EXPECT_NE(unknown.find("`paths`"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("`model_configs`, `fx_configs`, `n_paths`, `seed`, `frequency`"), std::string::npos)
      << unknown;

  const std::string lgm_unknown =
      deserialization_text([] { (void)read_python_value<LgmModelConfig>(tree_of({{"market_index", "SOFR"}, {"sigma", 1}})); });
  EXPECT_NE(lgm_unknown.find("`market_index`, `lambda`, `parameter_source`, `driver`"), std::string::npos) << lgm_unknown;

  // The length in the array messages is the index of the first missing element that has no
  // default. In [[]] index 1 is fx_configs, which may be absent, so n_paths at index 2 is
  // reported; in [[], [], 1000] it is seed at index 3. With both FX fields missing, the currency
  // is named first.
  const struct {
    const char* name;
    std::function<void()> read;
    std::string text;
  } cases[] = {
      {"fx without vol", [] { (void)read_python_value<FxModelConfig>(tree_of({{"foreign_currency", "EUR"}})); },
       "missing field `fx_vol`"},
      {"fx without currency nor vol", [] { (void)read_python_value<FxModelConfig>(tree_of({{"rho", 0.1}})); },
       "missing field `foreign_currency`"},
      {"short array", [] { (void)read_json_text<XvaEngineConfig>(R"([[], [], 1000])"); },
       "invalid length 3, expected struct XvaEngineConfig with 5 elements"},
      {"one-element array", [] { (void)read_json_text<XvaEngineConfig>(R"([[]])"); },
       "invalid length 2, expected struct XvaEngineConfig with 5 elements"},
      {"negative paths", [&] { (void)read_python_value<XvaEngineConfig>(tree_of(with("n_paths", -1))); }, "-1"},
      {"fractional seed", [&] { (void)read_python_value<XvaEngineConfig>(tree_of(with("seed", 4.5))); },
       "'float' object cannot be converted to 'int'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = deserialization_text(c.read);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
}

TEST(XvaEngineConfig, ReadsTheExampleConfiguration) {
  const auto config = read_json_text<XvaEngineConfig>(corvane::testing::example_file("xva/xva_config.json"));
  ASSERT_EQ(config.model_configs.size(), 1u);
  EXPECT_EQ(config.model_configs[0].market_index, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(config.n_paths, 1000u);
}

// The checks an engine makes of its configuration before reading the market, on what the
// dict and JSON readers give and on a configuration built in C++ alike.
TEST(XvaEngineConfig, ValidateRefusesWhatARunWouldTakeSilently) {
  // sofr and sofr_2 share a curve but differ in sigma, 0.01 against 0.02, so refusing the pair
  // shows that duplicates are judged by market index and not by equal contents.
  const std::string sofr = R"({"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.01}}})";
  const std::string sofr_2 = R"({"market_index": "SOFR", "lambda": 0.03, "parameter_source": {"Fixed": {"sigma": 0.02}}})";
  const std::string estr = R"({"market_index": "ESTR", "lambda": 0.02, "parameter_source": {"Fixed": {"sigma": 0.008}}})";
  const auto config_text = [](const std::string& models, const std::string& fx, const std::string& frequency) {
    return R"({"model_configs": [)" + models + R"(], "fx_configs": [)" + fx +
           R"(], "n_paths": 100, "seed": 1, "frequency": ")" + frequency + R"("})";
  };
  const std::string steps =
      "use one of Daily, Weekly, Biweekly, EveryFourthWeek, Monthly, Bimonthly, Quarterly, EveryFourthMonth, "
      "Semiannual or Annual";
  // The two SOFR models stand either side of ESTR, so comparing neighbours alone would miss them.
  // For fx_vol, 0.0 passes while -5e-324, the negative double closest to zero, is refused: the
  // bound has no tolerance, and the message must print the value without rounding it to 0.
  const struct {
    const char* name;
    std::string text;
    std::string message;  // empty: valid
  } cases[] = {
      {"monthly", config_text(sofr + ", " + estr, R"({"foreign_currency": "EUR", "fx_vol": 0.1, "rho": -0.5})", "Monthly"), ""},
      {"a zero FX volatility", config_text(sofr + ", " + estr, R"({"foreign_currency": "EUR", "fx_vol": 0.0})", "Daily"), ""},
      {"once", config_text(sofr, "", "Once"), "XVA exposure frequency Once has no date step; " + steps},
      {"no frequency", config_text(sofr, "", "NoFrequency"), "XVA exposure frequency NoFrequency has no date step; " + steps},
      {"other frequency", config_text(sofr, "", "OtherFrequency"),
       "XVA exposure frequency OtherFrequency has no date step; " + steps},
      {"one curve twice", config_text(sofr + ", " + estr + ", " + sofr_2, "", "Monthly"),
       "duplicate LgmModelConfig for 'SOFR'; give each curve one model"},
      {"a derived curve beside its own model",
       config_text(sofr + ", " + estr + R"(, {"market_index": "ESTR", "driver": "SOFR"})", "", "Monthly"),
       "duplicate LgmModelConfig for 'ESTR'; give each curve one model"},
      {"one currency twice",
       config_text(sofr + ", " + estr,
                   R"({"foreign_currency": "EUR", "fx_vol": 0.1}, {"foreign_currency": "EUR", "fx_vol": 0.2})",
                   "Monthly"),
       "duplicate FxModelConfig for 'EUR'; give each foreign currency one FX model"},
      {"a negative FX volatility",
       config_text(sofr + ", " + estr, R"({"foreign_currency": "EUR", "fx_vol": -0.09, "rho": 0.5})", "Monthly"),
       "FxModelConfig for EUR: fx_vol must be finite and non-negative, got -0.09"},
      {"the smallest negative FX volatility",
       config_text(sofr + ", " + estr, R"({"foreign_currency": "EUR", "fx_vol": -5e-324})", "Monthly"),
       "FxModelConfig for EUR: fx_vol must be finite and non-negative, got -5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both readers take the same text, so a case fails if either one loses a value that validate()
    // depends on.
    const XvaEngineConfig from_json = read_json_text<XvaEngineConfig>(c.text);
    const XvaEngineConfig from_dict = read_python_value<XvaEngineConfig>(tree_of(nlohmann::ordered_json::parse(c.text)));
    for (const XvaEngineConfig* config : {&from_json, &from_dict}) {
      if (c.message.empty()) {
        EXPECT_NO_THROW(config->validate());
      } else {
        expect_cv_error([&] { config->validate(); }, CvErrorKind::InvalidValue, "Invalid value error: " + c.message);
      }
    }
  }
}

TEST(XvaEngineConfig, ValidateRefusesNoPathsAndANonFiniteVolatility) {
  XvaEngineConfig config;
  config.n_paths = 0;
  // The volatility is bad as well, yet the expected message is about n_paths, so the path count
  // must be checked first.
  config.fx_configs = {{Currency::EUR, -1.0, 0.0}};
  expect_cv_error([&] { config.validate(); }, CvErrorKind::InvalidValue, "Invalid value error: XVA n_paths must be positive");
  config.n_paths = 10;
  // NaN compares false with every number, so a test for fx_vol < 0 alone would accept it, and
  // infinity too. JSON has no literal for either, hence the values set directly in C++.
  for (const double vol : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    config.fx_configs[0].fx_vol = vol;
    SCOPED_TRACE(vol);
    EXPECT_THROW(config.validate(), CvError);
  }
  // Negative zero compares equal to 0 and counts as a valid zero volatility; a check on the sign
  // bit would refuse it.
  config.fx_configs[0].fx_vol = -0.0;
  EXPECT_NO_THROW(config.validate());
}

}  // namespace
}  // namespace corvane
