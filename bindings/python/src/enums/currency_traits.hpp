// The Python class Currency: an enumeration class of the 25 currencies, named by their ISO
// codes, whose variant numbers are the core currency's own positions.
//
//   Currency ccy = EnumClass<CurrencyTraits>::extract_core(arg);  // Currency.EUR, "eur", "EUR"
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "currencies/currency.hpp"
#include "enums/enum_class.hpp"

namespace corvane {

// The check that a Python variant names its core value compares with the ISO code.
inline std::string_view core_variant_name(Currency currency) { return as_str(currency); }

struct CurrencyTraits {
  static constexpr const char* name = "Currency";
  static constexpr const char* what = "currency";
  static constexpr const char* doc = "ISO currency.";
  static constexpr const char* parse_doc = "Parses a currency from its alphabetic ISO code (case-insensitive).";
  static constexpr std::array<std::string_view, kCurrencyCount> variants{
      "USD", "EUR", "JPY", "ZAR", "CLP", "CLF", "CHF", "BRL", "COP", "MXN", "AUD", "CAD", "CNY",
      "GBP", "NZD", "NOK", "SEK", "PEN", "CNH", "INR", "TWD", "HKD", "KRW", "DKK", "IDR"};
  static constexpr auto core = [] {
    std::array<Currency, kCurrencyCount> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<Currency>(i);
    return all;
  }();
  static void add_members(py::class_<EnumValue<CurrencyTraits>>& cls);
};

}  // namespace corvane
