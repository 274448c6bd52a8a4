// Currency: the closed list of the currencies corvane knows, with their ISO 4217 codes,
// numeric codes, English names, symbols and minor-unit precision. Only the code
// identifies a currency: CNH shares CNY's numeric code, and "$", "¥", "kr" are shared.
//
//   Currency c = parse_currency(" EUR ");   // Currency::EUR; as_str(c) == "EUR"
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace corvane {

class RecordReader;
struct JsonNode;

enum class Currency : std::uint8_t {
  USD, EUR, JPY, ZAR, CLP, CLF, CHF, BRL, COP, MXN, AUD, CAD, CNY,
  GBP, NZD, NOK, SEK, PEN, CNH, INR, TWD, HKD, KRW, DKK, IDR,
};

inline constexpr std::size_t kCurrencyCount = 25;

// Every currency, in declaration order (the order of the tables and of error listings).
const std::array<Currency, kCurrencyCount>& all_currencies();

// The three-letter code, also the display text and the sort key of a currency.
std::string_view as_str(Currency currency);
// The same code as a string, for messages that join it to other text.
std::string currency_code(Currency currency);
std::uint16_t numeric_code(Currency currency);
std::string_view name(Currency currency);
// UTF-8, possibly multi-byte ("€", "₹").
std::string_view symbol(Currency currency);
// Number of decimals of the minor unit: 0 for JPY, CLP and KRW, 4 for CLF.
std::uint8_t precision(Currency currency);

// Reads a code after trimming Unicode white space; codes are upper case only.
// Fails with InvalidValue "Invalid currency: {trimmed text}".
Currency parse_currency(std::string_view text);
// The same reading, for a text that may name something else: none where parse_currency fails.
std::optional<Currency> find_currency(std::string_view text);

// Record reader hook: the code as a string, or a one-key map naming it; no trimming.
Currency read_value(RecordReader& r, std::type_identity<Currency>);

// SipHash-1-3 under the zero key of the position as a little-endian u64: the same in
// every run, and the hash the Python layer exposes.
std::uint64_t stable_hash(Currency currency);

// Written as its code.
JsonNode write_json(Currency currency);

}  // namespace corvane

