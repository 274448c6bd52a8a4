#include "indices/one_configuration_per_index.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/expect_cv_error.hpp"
#include "utils/json_text.hpp"

namespace corvane {
namespace one_configuration_per_index_test {

// A configuration of the smallest shape the function serves: an index and two fields.
struct Setting {
  MarketIndex market_index;
  double level;
  std::vector<std::string> quotes;
  friend bool operator==(const Setting&, const Setting&) = default;
};

JsonNode write_json(const Setting& setting) {
  JsonNode j = json_object();
  add_member(j, "market_index", json_string(setting.market_index.to_string()));
  add_member(j, "level", json_number(setting.level));
  add_member(j, "quotes", json_string_array(setting.quotes));
  return j;
}

const MarketIndex kSofr = MarketIndexKind::SOFR;
const MarketIndex kEstr = MarketIndexKind::ESTR;

std::vector<Setting> kept(std::vector<Setting> settings) {
  return one_configuration_per_index(std::move(settings), "Setting", "setting");
}

TEST(OneConfigurationPerIndex, KeepsEachIndexAtItsFirstPlaceAndTakesARepeatOnce) {
  const Setting sofr{kSofr, 1.0, {"A", "B"}};
  const Setting estr{kEstr, 1.0, {"A", "B"}};
  EXPECT_EQ(kept({estr, sofr, estr, sofr, sofr}), (std::vector<Setting>{estr, sofr}));
  EXPECT_EQ(kept({}), std::vector<Setting>{});
}

// A NaN is unequal to itself, yet a record holding one listed twice is one configuration:
// its NaN is refused where the value is read, not taken for a second configuration.
TEST(OneConfigurationPerIndex, ARecordHoldingANaNListedAgainIsTakenOnce) {
  const Setting nan{kSofr, std::numeric_limits<double>::quiet_NaN(), {"A"}};
  const std::vector<Setting> once = kept({nan, nan});
  ASSERT_EQ(once.size(), 1u);
  EXPECT_TRUE(std::isnan(once.front().level));
}

TEST(OneConfigurationPerIndex, TwoDifferentConfigurationsOfOneIndexAreRefusedNamingTheFieldsThatDiffer) {
  const Setting sofr{kSofr, 1.0, {"A", "B"}};
  const struct {
    const char* name;
    Setting later;
    std::string differing;
  } cases[] = {
      {"one field", {kSofr, 2.0, {"A", "B"}}, "`level`"},
      {"a list in another order", {kSofr, 1.0, {"B", "A"}}, "`quotes`"},
      {"two fields", {kSofr, 1.5, {"A"}}, "`level` and `quotes`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)kept({sofr, {kEstr, 9.0, {}}, c.later}); }, CvErrorKind::InvalidValue,
                    "Invalid value error: duplicate Setting for 'SOFR', differing in " + c.differing +
                        "; give each setting one configuration");
  }
}

}  // namespace one_configuration_per_index_test
}  // namespace corvane
