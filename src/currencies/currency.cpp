/*
 * Maps each currency to its fixed facts and converts it to and from text, JSON and a hash. One
 * constant table, in enumeration order, feeds the accessors, the text search and the record
 * reader, so a row's position must equal its enumeration value. Text parsing trims and then
 * matches the code exactly, while the hash works from the position alone.
 */
#include "currencies/currency.hpp"

#include <string>

#include "utils/cv_error.hpp"
#include "utils/json_text.hpp"
#include "utils/record_reader.hpp"
#include "utils/sip_hash.hpp"
#include "utils/utf8.hpp"

namespace corvane {
namespace {

// The views point at string literals, so what the accessors return stays valid for the whole run.
// Only the code identifies a row: CNY and CNH share numeric code 156, and USD, CLP and COP share
// "$".
struct CurrencyData {
  std::string_view code;
  std::uint16_t numeric_code;
  std::string_view name;
  std::string_view symbol;
  std::uint8_t precision;
};

// Indexed by the enumeration value.
constexpr std::array<CurrencyData, kCurrencyCount> kTable = {{
    {"USD", 840, "US Dollar", "$", 2},
    {"EUR", 978, "Euro", "€", 2},
    {"JPY", 392, "Japanese Yen", "¥", 0},
    {"ZAR", 710, "South African Rand", "R", 2},
    {"CLP", 152, "Chilean Peso", "$", 0},
    {"CLF", 990, "Chilean Unidad de Fomento", "UF", 4},
    {"CHF", 756, "Swiss Franc", "Fr", 2},
    {"BRL", 986, "Brazilian Real", "R$", 2},
    {"COP", 170, "Colombian Peso", "$", 2},
    {"MXN", 484, "Mexican Peso", "Mex$", 2},
    {"AUD", 36, "Australian Dollar", "A$", 2},
    {"CAD", 124, "Canadian Dollar", "Can$", 2},
    {"CNY", 156, "Chinese Yuan", "¥", 2},
    {"GBP", 826, "British Pound", "£", 2},
    {"NZD", 554, "New Zealand Dollar", "NZ$", 2},
    {"NOK", 578, "Norwegian Krone", "kr", 2},
    {"SEK", 752, "Swedish Krona", "kr", 2},
    {"PEN", 604, "Peruvian Sol", "S/.", 2},
    {"CNH", 156, "Chinese Yuan (offshore)", "¥", 2},
    {"INR", 356, "Indian Rupee", "₹", 2},
    {"TWD", 901, "New Taiwan Dollar", "NT$", 2},
    {"HKD", 344, "Hong Kong Dollar", "HK$", 2},
    {"KRW", 410, "South Korean Won", "₩", 0},
    {"DKK", 208, "Danish Krone", "kr", 2},
    {"IDR", 360, "Indonesian Rupiah", "Rp", 2},
}};

// A value cast from kCurrencyCount or above makes at() throw std::out_of_range instead of reading
// past the table.
const CurrencyData& data(Currency currency) { return kTable.at(static_cast<std::size_t>(currency)); }

// Keeps table order, which read_value relies on to turn a position back into a currency.
std::array<std::string_view, kCurrencyCount> codes() {
  std::array<std::string_view, kCurrencyCount> out{};
  for (std::size_t i = 0; i < kCurrencyCount; ++i) out[i] = kTable[i].code;
  return out;
}

// Exact, case-sensitive match of a code; no trimming.
bool find_code(std::string_view text, Currency& out) {
  // `out` is written only on a match.
  for (std::size_t i = 0; i < kCurrencyCount; ++i) {
    if (kTable[i].code == text) {
      out = static_cast<Currency>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

const std::array<Currency, kCurrencyCount>& all_currencies() {
  // Built on the first call and then shared, so the returned reference never dangles.
  static const std::array<Currency, kCurrencyCount> all = [] {
    std::array<Currency, kCurrencyCount> out{};
    for (std::size_t i = 0; i < kCurrencyCount; ++i) out[i] = static_cast<Currency>(i);
    return out;
  }();
  return all;
}

std::string_view as_str(Currency currency) { return data(currency).code; }
std::string currency_code(Currency currency) { return std::string(as_str(currency)); }
std::uint16_t numeric_code(Currency currency) { return data(currency).numeric_code; }
std::string_view name(Currency currency) { return data(currency).name; }
std::string_view symbol(Currency currency) { return data(currency).symbol; }
std::uint8_t precision(Currency currency) { return data(currency).precision; }

Currency read_value(RecordReader& r, std::type_identity<Currency>) {
  // The reader's result is cast straight to the enumeration, so it has to be a position in this
  // list: 2 gives JPY.
  static const auto accepted = codes();
  return static_cast<Currency>(r.read_unit_variant(accepted));
}

// " EUR " gives EUR; "eur" and empty text give nullopt.
std::optional<Currency> find_currency(std::string_view text) {
  Currency currency{};
  if (!find_code(trim_white_space(text), currency)) return std::nullopt;
  return currency;
}

Currency parse_currency(std::string_view text) {
  if (const std::optional<Currency> currency = find_currency(text)) return *currency;
  throw CvError::invalid_value("Invalid currency: " + utf8_lossy(trim_white_space(text)));
}

// Reordering the enumeration changes these hashes, though not the JSON, which carries the code.
std::uint64_t stable_hash(Currency currency) {
  SipHasher13 hasher;
  hasher.write_u64(static_cast<std::uint64_t>(currency));
  return hasher.finish();
}

JsonNode write_json(Currency currency) { return json_string(std::string(as_str(currency))); }

}  // namespace corvane
