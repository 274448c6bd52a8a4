/*
 * Checks how CSA terms are built, read from a JSON tree or from JSON text, and validated. Most
 * reading cases copy a small valid record, change a key or two and compare either the resulting
 * fields or the error text. A currency mismatch is tried along several routes, because terms can
 * be constructed, read, or changed after construction and then validated. The margin amounts are
 * set directly on constructed terms, so validate() and the note on unused amounts are tested apart
 * from reading.
 */
#include "xva/csa_terms.hpp"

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

// Tests edit a copy of this record, so a change in one case cannot reach another. SOFR and USD
// agree in currency, which leaves the key a case changes as the sole reason for a refusal.
const nlohmann::ordered_json kCsaRequired = {
    {"collateral_index", "SOFR"}, {"collateral_currency", "USD"}, {"credit_spread", 0.01}, {"recovery", 0.4}};

// Dates and rates pair up by position, two of each. The text is spliced unquoted into a larger
// object in one test and parsed on its own in another, so it has to stay a complete JSON object.
constexpr const char* kSpreadCurve =
    R"({"reference_date":"2025-01-01","dates":["2026-01-01","2027-01-01"],"rates":[0.002,0.003],)"
    R"("rate_definition":{"day_counter":"Actual365","compounding":"Continuous","frequency":"Annual"},)"
    R"("interpolator":"Linear","enable_extrapolation":true})";

TEST(CsaTerms, ReadsTheRequiredKeysWithDefaultsForTheRest) {
  auto record = kCsaRequired;
  record["foo"] = "skipped";  // unknown keys are skipped unread
  record["variation_margin"] = true;
  const CsaTerms csa = read_python_value<CsaTerms>(tree_of(record));
  EXPECT_EQ(csa.collateral_index, MarketIndex(MarketIndexKind::SOFR));
  EXPECT_EQ(csa.collateral_currency, Currency::USD);
  EXPECT_TRUE(csa.variation_margin);
  EXPECT_EQ(csa.counterparty_threshold, 0.0);
  EXPECT_EQ(csa.own_threshold, 0.0);
  EXPECT_EQ(csa.minimum_transfer_amount, 0.0);
  // The same literals went into the record, so exact equality holds as long as reading does no
  // arithmetic on them.
  EXPECT_EQ(csa.credit_spread, 0.01);
  EXPECT_EQ(csa.recovery, 0.4);
  EXPECT_EQ(csa.funding_spread, 0.0);
  EXPECT_FALSE(csa.funding_spread_curve);
  EXPECT_FALSE(csa.funding_index);
  EXPECT_FALSE(csa.credit_index);
}

// An object is matched by key and an array by position, so the two forms can go wrong separately
// and both are read here.
TEST(CsaTerms, ReadsEveryFieldFromJsonObjectAndArray) {
  // The first piece is wrapped in std::string because two character pointers cannot be added.
  // Neighbouring literals with no plus between them are joined before any addition takes place.
  const std::string object =
      std::string(R"({"collateral_index":"ESTR","collateral_currency":"EUR","variation_margin":true,)") +
      R"("counterparty_threshold":10,"own_threshold":5,"minimum_transfer_amount":1,"credit_spread":0.02,)" +
      R"("recovery":0.35,"funding_spread":0.001,"funding_spread_curve":)" + kSpreadCurve +
      R"(,"funding_index":{"Collateral":["EUR","USD"]},"credit_index":null})";
  const CsaTerms csa = read_json_text<CsaTerms>(object);
  EXPECT_EQ(csa.collateral_index, MarketIndex(MarketIndexKind::ESTR));
  EXPECT_EQ(csa.minimum_transfer_amount, 1.0);
  ASSERT_TRUE(csa.funding_spread_curve);
  EXPECT_EQ(csa.funding_spread_curve->dates().size(), 2u);
  // The first currency is that of the flows and the second that of the collateral posted. EUR
  // flows match the EUR collateral_currency, so the USD in second place does not cause a refusal.
  EXPECT_EQ(csa.funding_index, MarketIndex::collateral(Currency::EUR, Currency::USD));
  // An explicit null leaves the optional empty, just as an absent key does.
  EXPECT_FALSE(csa.credit_index);

  // The first eight fields by position; the rest take their defaults.
  const CsaTerms short_array = read_json_text<CsaTerms>(R"(["SOFR","USD",true,10,5,1,0.02,0.35])");
  // Position decides the field: the fourth value, 10, is the counterparty's threshold and the
  // fifth, 5, is the own threshold. Swapping the two in the reading order would give 10 here.
  EXPECT_EQ(short_array.own_threshold, 5.0);
  EXPECT_EQ(short_array.recovery, 0.35);
  EXPECT_EQ(short_array.funding_spread, 0.0);
}

TEST(CsaTerms, ReadsTheExampleAgreement) {
  const CsaTerms csa = read_json_text<CsaTerms>(corvane::testing::example_file("xva/csa_terms.json"));
  EXPECT_TRUE(csa.variation_margin);
  EXPECT_EQ(csa.minimum_transfer_amount, 50000.0);
  EXPECT_NO_THROW(csa.validate());
}

TEST(CsaTerms, ReadingFailuresNameTheKey) {
  // Works on its own copy of the required record, so the cases in the table can be built side by
  // side. With both collateral_index and recovery gone, the error names collateral_index, the
  // earlier field, so the order of the checks is part of what is tested.
  auto without = [](std::initializer_list<const char*> keys) {
    auto j = kCsaRequired;
    for (const char* k : keys) j.erase(k);
    return j;
  };
  const struct {
    const char* name;
    nlohmann::ordered_json record;
    std::string text;
  } cases[] = {
      {"no recovery", without({"recovery"}), "missing field `recovery`"},
      {"no index nor recovery", without({"collateral_index", "recovery"}), "missing field `collateral_index`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_cv_error([&] { (void)read_python_value<CsaTerms>(tree_of(c.record)); }, CvErrorKind::Deserialization,
                    "Deserialization error: " + c.text);
  }
  // Six values stop just before credit_spread, the seventh field. The expected length is 12
  // because it counts the optional fields too, even though an array of eight is accepted.
  expect_cv_error([] { (void)read_json_value<CsaTerms>(tree_of(nlohmann::ordered_json::array({"SOFR", "USD", true, 0, 0, 0}))); },
                  CvErrorKind::Deserialization,
                  "Deserialization error: invalid length 6, expected struct CsaTerms with 12 elements");
  // The repeat has to be written as text, since a JSON tree holds one value per key. The text also
  // lacks collateral_currency and credit_spread, yet the repeated key is what must be reported.
  try {
    (void)read_json_text<CsaTerms>(R"({"collateral_index":"SOFR","recovery":0.4,"recovery":0.5})");
    // Without this line a read that succeeds would leave the try block quietly and the test would
    // pass.
    ADD_FAILURE() << "a repeated key was read";
  } catch (const CvError& e) {
    EXPECT_NE(e.text().find("duplicate field `recovery`"), std::string::npos) << e.text();
  }
  // A curve that cannot be built fails the read with the curve's own text.
  auto bad_curve = kCsaRequired;
  bad_curve["funding_spread_curve"] = nlohmann::ordered_json::parse(kSpreadCurve);
  // Leaves one rate against two dates, so the failure comes from building the curve and not from a
  // missing key.
  bad_curve["funding_spread_curve"]["rates"] = {0.002};
  try {
    (void)read_python_value<CsaTerms>(tree_of(bad_curve));
    ADD_FAILURE() << "a bad funding-spread curve was read";
  } catch (const CvError& e) {
    EXPECT_NE(e.text().find("Zero curve needs matching non-empty dates and rates"), std::string::npos) << e.text();
  }
}

// Made or read, terms whose collateral index is a rate of another currency are refused: the
// set's USD flows would discount, and its collateral earn, at a EUR rate.
TEST(CsaTerms, ACollateralIndexOfAnotherCurrencyIsRefusedMadeOrRead) {
  const std::string text =
      "Invalid value error: CSA collateral_index ESTR is a EUR rate, but collateral_currency is USD, whose collateral "
      "it would remunerate and whose flows it would discount; write collateral_index SOFR, the USD overnight rate, or "
      "collateral_currency EUR";
  // The constructor refuses the pair itself, so mismatched terms cannot be made this way and
  // validated later.
  expect_cv_error([] { (void)CsaTerms(MarketIndexKind::ESTR, Currency::USD); }, CvErrorKind::InvalidValue, text);
  auto record = kCsaRequired;
  record["collateral_index"] = "ESTR";
  expect_cv_error([&] { (void)read_python_value<CsaTerms>(tree_of(record)); }, CvErrorKind::InvalidValue, text);
  expect_cv_error([] { (void)read_json_text<CsaTerms>(R"(["ESTR","USD",false,0,0,0,0.01,0.4])"); },
                  CvErrorKind::InvalidValue, text);
  // Either change the refusal names reads.
  record["collateral_index"] = "SOFR";
  EXPECT_EQ(read_python_value<CsaTerms>(tree_of(record)).collateral_index, MarketIndex(MarketIndexKind::SOFR));
  // ESTR is put back so that the currency is the one difference from the refused record. Each
  // remedy is thereby shown to be enough alone: SOFR with USD, then ESTR with EUR.
  record["collateral_index"] = "ESTR";
  record["collateral_currency"] = "EUR";
  EXPECT_EQ(read_python_value<CsaTerms>(tree_of(record)).collateral_currency, Currency::EUR);
}

// Funding is what the funding curve pays beyond the collateral curve: a curve of another
// currency than the collateral's, a rate or a curve of that currency's flows, is refused read
// or validated, naming both currencies. A curve of the collateral currency's flows under
// another collateral (COLL:EUR/USD for EUR) is a rate of that currency.
TEST(CsaTerms, AFundingIndexOfAnotherCurrencyThanTheCollateralsIsRefusedReadOrValidated) {
  // USD and SOFR are fixed in the text because each case keeps the collateral of kCsaRequired. The
  // description of the index appears twice in the message, hence the parameter.
  const auto refusal = [](const std::string& index, const std::string& what) {
    return "Invalid value error: CSA funding_index " + index + " is " + what +
           ", but collateral_currency is USD, and the funding spread is the funding curve's forward rate beyond that "
           "of the collateral curve SOFR, so " + what + " beyond a USD rate is the gap between two currencies' rates, "
           "not a cost of funding; write a funding_index of a USD curve, or give the spread as funding_spread or "
           "funding_spread_curve";
  };
  // In the nested braces, a list whose elements are pairs led by a string becomes a JSON object,
  // while the two plain currency strings become an array. That gives {"Collateral": ["EUR",
  // "USD"]}.
  const struct {
    const char* name;
    nlohmann::ordered_json funding_index;
    std::string text;  // empty: accepted
  } cases[] = {
      {"a EUR rate", "ESTR", refusal("ESTR", "a EUR rate")},
      {"a curve of EUR flows", {{"Collateral", {"EUR", "USD"}}}, refusal("COLL:EUR/USD", "a curve of EUR flows")},
      {"a USD term rate", "TermSOFR3m", ""},
      {"a curve of USD flows under EUR collateral", {{"Collateral", {"USD", "EUR"}}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = kCsaRequired;
    record["funding_index"] = c.funding_index;
    CsaTerms made{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
    // Assigned after construction, so the constructor has not seen this index and validate() is
    // left to judge it.
    made.funding_index = read_python_value<MarketIndex>(tree_of(c.funding_index));
    if (c.text.empty()) {
      EXPECT_EQ(read_python_value<CsaTerms>(tree_of(record)).funding_index, made.funding_index);
      EXPECT_NO_THROW(made.validate());
      continue;
    }
    expect_cv_error([&] { (void)read_python_value<CsaTerms>(tree_of(record)); }, CvErrorKind::InvalidValue, c.text);
    // The same record goes through the text reader as well, which must refuse it in the same words
    // as the tree reader.
    expect_cv_error([&] { (void)read_json_text<CsaTerms>(record.dump()); }, CvErrorKind::InvalidValue, c.text);
    expect_cv_error([&] { made.validate(); }, CvErrorKind::InvalidValue, c.text);
  }
}

TEST(CsaTerms, ValidateChecksTheMarginAmountsInOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The negative number closest to zero, so a check with even a slight tolerance would let it
  // through. Negative zero is accepted, as it compares equal to zero.
  const double tiny_negative = -std::numeric_limits<double>::denorm_min();
  // The last two cases hold two bad amounts each, and the earlier field must be named: NaN with -1
  // reports counterparty_threshold, and -1 with minus infinity reports own_threshold. NaN needs
  // the finiteness test, because comparing it with zero as less-than is false.
  const struct {
    double counterparty, own, mta;
    const char* failing;  // null: accepted
  } cases[] = {
      {0.0, -0.0, 0.0, nullptr},
      {1e9, 5.0, 1.0, nullptr},
      {tiny_negative, 0.0, 0.0, "counterparty_threshold"},
      {0.0, inf, 0.0, "own_threshold"},
      {0.0, 0.0, nan, "minimum_transfer_amount"},
      {nan, -1.0, 0.0, "counterparty_threshold"},
      {0.0, -1.0, -inf, "own_threshold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing ? c.failing : "valid");
    CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
    csa.counterparty_threshold = c.counterparty;
    csa.own_threshold = c.own;
    csa.minimum_transfer_amount = c.mta;
    // Credit inputs out of range are the run's to refuse, not the record's.
    csa.recovery = 1.5;
    csa.credit_spread = -0.01;
    if (c.failing == nullptr) {
      EXPECT_NO_THROW(csa.validate());
    } else {
      expect_cv_error([&] { csa.validate(); }, CvErrorKind::InvalidValue,
                      std::string("Invalid value error: CSA ") + c.failing + " must be finite and non-negative");
    }
  }
}

TEST(CsaTerms, NamesTheMarginAmountsThatMarginBeingOffLeavesUnapplied) {
  const std::string why = " not applied: variation_margin is false, so no collateral is called; ";
  // The wording follows the number of nonzero amounts: one takes "is" and "it", several take "are"
  // and "them". Amounts print in plain decimals, so 1e6 appears as 1000000. Negative zero counts
  // as zero and is not named.
  const struct {
    bool margin;
    double counterparty, own, mta;
    std::string expected;  // empty: none
  } cases[] = {
      {false, 1e6, 0.0, 50000.0,
       "counterparty_threshold=1000000 and minimum_transfer_amount=50000 are" + why +
           "set variation_margin to true to apply them"},
      {false, 250000.0, 250000.0, 0.5,
       "counterparty_threshold=250000, own_threshold=250000 and minimum_transfer_amount=0.5 are" + why +
           "set variation_margin to true to apply them"},
      {false, 0.0, 10.0, 0.0, "own_threshold=10 is" + why + "set variation_margin to true to apply it"},
      {false, 0.0, -0.0, 0.0, ""},
      {true, 1e6, 1e6, 50000.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    CsaTerms csa{MarketIndex(MarketIndexKind::SOFR), Currency::USD};
    csa.variation_margin = c.margin;
    csa.counterparty_threshold = c.counterparty;
    csa.own_threshold = c.own;
    csa.minimum_transfer_amount = c.mta;
    // A missing note becomes an empty string, so the cases that expect none share this comparison.
    EXPECT_EQ(csa.unused_margin_amounts().value_or(""), c.expected);
  }
}

}  // namespace
}  // namespace corvane
