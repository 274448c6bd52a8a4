/*
 * Pins down the currency enumeration: the static data of each entry, parsing from text, reading
 * and writing JSON, and the stable hash. One table drives the data checks, and its row order must
 * equal the enumeration order. Text parsing and JSON reading are tested apart because they differ
 * in strictness: the text parser trims surrounding white space and the JSON reader does not.
 */
#include "currencies/currency.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "support/expect_cv_error.hpp"
#include "support/json_tree.hpp"
#include "utils/record_reader.hpp"

namespace corvane {
namespace {

using testing::tree_of;

TEST(Currency, EveryCurrencyHasItsIsoDataAndPrecision) {
  // Rows must stay in enumeration order, so a new currency goes at the matching position. Neither
  // numeric codes nor symbols are unique: CNY and CNH share 156, and USD, CLP and COP share the
  // dollar sign, so neither can serve as a key.
  const struct {
    Currency currency;
    std::string_view code;
    std::uint16_t numeric;
    std::string_view name;
    std::string_view symbol;
    std::uint8_t precision;
  } table[] = {
      {Currency::USD, "USD", 840, "US Dollar", "$", 2},
      {Currency::EUR, "EUR", 978, "Euro", "\xE2\x82\xAC", 2},
      {Currency::JPY, "JPY", 392, "Japanese Yen", "\xC2\xA5", 0},
      {Currency::ZAR, "ZAR", 710, "South African Rand", "R", 2},
      {Currency::CLP, "CLP", 152, "Chilean Peso", "$", 0},
      {Currency::CLF, "CLF", 990, "Chilean Unidad de Fomento", "UF", 4},
      {Currency::CHF, "CHF", 756, "Swiss Franc", "Fr", 2},
      {Currency::BRL, "BRL", 986, "Brazilian Real", "R$", 2},
      {Currency::COP, "COP", 170, "Colombian Peso", "$", 2},
      {Currency::MXN, "MXN", 484, "Mexican Peso", "Mex$", 2},
      {Currency::AUD, "AUD", 36, "Australian Dollar", "A$", 2},
      {Currency::CAD, "CAD", 124, "Canadian Dollar", "Can$", 2},
      {Currency::CNY, "CNY", 156, "Chinese Yuan", "\xC2\xA5", 2},
      {Currency::GBP, "GBP", 826, "British Pound", "\xC2\xA3", 2},
      {Currency::NZD, "NZD", 554, "New Zealand Dollar", "NZ$", 2},
      {Currency::NOK, "NOK", 578, "Norwegian Krone", "kr", 2},
      {Currency::SEK, "SEK", 752, "Swedish Krona", "kr", 2},
      {Currency::PEN, "PEN", 604, "Peruvian Sol", "S/.", 2},
      {Currency::CNH, "CNH", 156, "Chinese Yuan (offshore)", "\xC2\xA5", 2},
      {Currency::INR, "INR", 356, "Indian Rupee", "\xE2\x82\xB9", 2},
      {Currency::TWD, "TWD", 901, "New Taiwan Dollar", "NT$", 2},
      {Currency::HKD, "HKD", 344, "Hong Kong Dollar", "HK$", 2},
      {Currency::KRW, "KRW", 410, "South Korean Won", "\xE2\x82\xA9", 0},
      {Currency::DKK, "DKK", 208, "Danish Krone", "kr", 2},
      {Currency::IDR, "IDR", 360, "Indonesian Rupiah", "Rp", 2},
  };
  // Fatal, since the loop indexes the table up to kCurrencyCount and a shorter table would be read
  // past its end.
  ASSERT_EQ(std::size(table), kCurrencyCount);
  for (std::size_t i = 0; i < kCurrencyCount; ++i) {
    const auto& row = table[i];
    SCOPED_TRACE(row.code);
    // Requires enumerators to run from zero without gaps; the loop also uses that position to
    // index all_currencies.
    EXPECT_EQ(static_cast<std::size_t>(row.currency), i);
    EXPECT_EQ(all_currencies()[i], row.currency);
    EXPECT_EQ(as_str(row.currency), row.code);
    EXPECT_EQ(numeric_code(row.currency), row.numeric);
    EXPECT_EQ(name(row.currency), row.name);
    EXPECT_EQ(symbol(row.currency), row.symbol);
    EXPECT_EQ(precision(row.currency), row.precision);
    EXPECT_EQ(parse_currency(row.code), row.currency);
    EXPECT_EQ(json_dump(write_json(row.currency)), nlohmann::json(std::string(row.code)).dump());
    // Reads back the same plain string that the line above expects from the writer, so the two
    // together form a round trip.
    EXPECT_EQ(read_json_value<Currency>(tree_of(nlohmann::json(std::string(row.code)))), row.currency);
  }
}

TEST(Currency, ParserTrimsWhiteSpaceButNotCase) {
  EXPECT_EQ(parse_currency("  USD  "), Currency::USD);
  EXPECT_EQ(parse_currency("\tGBP\n"), Currency::GBP);
  // White space encoded in several UTF-8 bytes is trimmed as well. The literal is split because C
  // is a hexadecimal digit and would otherwise be absorbed into the preceding escape.
  EXPECT_EQ(parse_currency("\xC2\xA0" "CNH" "\xE3\x80\x80"), Currency::CNH);
  EXPECT_EQ(find_currency("\tGBP\n"), Currency::GBP);
  // The messages quote the input after trimming: "  usd  " is reported as usd. White space inside
  // the code, as in "U SD", is kept and makes the input invalid.
  const struct {
    std::string text;
    std::string message;
  } failures[] = {
      {"  usd  ", "Invalid value error: Invalid currency: usd"},
      {"US", "Invalid value error: Invalid currency: US"},
      {"USDX", "Invalid value error: Invalid currency: USDX"},
      {"U SD", "Invalid value error: Invalid currency: U SD"},
      {"", "Invalid value error: Invalid currency: "},
      {"XXX", "Invalid value error: Invalid currency: XXX"},
      // Bytes that are not UTF-8 are quoted as replacement characters.
      {"U\xFF" "D", "Invalid value error: Invalid currency: U\xEF\xBF\xBD" "D"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.text);
    expect_cv_error([&] { (void)parse_currency(f.text); }, CvErrorKind::InvalidValue, f.message);
    // Accepts and rejects the same inputs as parse_currency here, but reports a failure as an
    // empty optional instead of throwing.
    EXPECT_EQ(find_currency(f.text), std::nullopt);
  }
}

TEST(Currency, JsonReaderAcceptsCodesAndOneKeyMapsOnly) {
  // A map with a single key is read as the currency named by that key, provided its value is null;
  // the last failure below shows 1.0 being refused.
  EXPECT_EQ(read_json_value<Currency>(tree_of(nlohmann::json::parse(R"({"EUR": null})"))), Currency::EUR);
  // The message lists the codes in enumeration order, so adding or moving a currency changes this
  // text too.
  const std::string all_codes =
      "`USD`, `EUR`, `JPY`, `ZAR`, `CLP`, `CLF`, `CHF`, `BRL`, `COP`, `MXN`, `AUD`, `CAD`, `CNY`, "
      "`GBP`, `NZD`, `NOK`, `SEK`, `PEN`, `CNH`, `INR`, `TWD`, `HKD`, `KRW`, `DKK`, `IDR`";
  // Note " USD": the text parser would trim and accept it, while the JSON reader matches the
  // string exactly. Numeric codes such as 840 are refused as well.
  const struct {
    std::string json;
    std::string message;
  } failures[] = {
      {R"("usd")", "Deserialization error: unknown variant `usd`, expected one of " + all_codes},
      {R"(" USD")", "Deserialization error: unknown variant ` USD`, expected one of " + all_codes},
      {R"(840)", "Deserialization error: invalid type: integer `840`, expected string or map"},
      {R"(null)", "Deserialization error: invalid type: null, expected string or map"},
      {R"(["USD"])", "Deserialization error: invalid type: sequence, expected string or map"},
      {R"({})", "Deserialization error: invalid value: map, expected map with a single key"},
      {R"({"USD": null, "EUR": null})", "Deserialization error: invalid value: map, expected map with a single key"},
      {R"({"USD": 1.0})", "Deserialization error: invalid type: floating point `1.0`, expected unit"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.json);
    expect_cv_error([&] { (void)read_json_value<Currency>(tree_of(nlohmann::json::parse(f.json))); }, CvErrorKind::Deserialization,
                 f.message);
  }
}

TEST(Currency, StableHashIsSipHashOfThePosition) {
  // CPython's hash of the eight bytes under PYTHONHASHSEED=0.
  EXPECT_EQ(stable_hash(Currency::EUR), 0x1e9f734161d62dd9ULL);
  // These two share the numeric code 156 but sit at positions 12 and 18, so hashing the position
  // keeps them apart.
  EXPECT_NE(stable_hash(Currency::CNY), stable_hash(Currency::CNH));
}

}  // namespace
}  // namespace corvane
