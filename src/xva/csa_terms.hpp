// CsaTerms: one client's collateral agreement with the credit and funding inputs of its
// XVA: the collateral curve and currency, whether variation margin is simulated with which
// thresholds and minimum transfer amount, the counterparty's credit spread or credit curve
// and recovery, and the funding spread: a flat spread, plus a funding-spread curve's zero
// rate, plus a funding curve's forward spread over the collateral curve, as many as given.
// Made or read, the collateral index must be a rate of the collateral currency; read or
// validated, so must the funding index; `validate` checks the margin amounts.
//
//   CsaTerms csa = read_json_text<CsaTerms>(R"({"collateral_index": "SOFR",
//       "collateral_currency": "USD", "credit_spread": 0.01, "recovery": 0.4})");
//   csa.validate();
#pragma once

#include <optional>
#include <string>

#include "currencies/currency.hpp"
#include "indices/market_index.hpp"
#include "rates/zero_rate_term_structure.hpp"

namespace corvane {

class RecordReader;

struct CsaTerms {
  // No margin, zero amounts, spreads and recovery, no curves. The collateral earns the
  // collateral index's rate and the set's flows in the collateral currency discount on it: an
  // index of another currency is refused (require_collateral_index_of_currency, "CSA
  // collateral_index ESTR is a EUR rate, but collateral_currency is USD, ...").
  CsaTerms(MarketIndex collateral_index, Currency collateral_currency);

  MarketIndex collateral_index;
  Currency collateral_currency;
  bool variation_margin = false;
  double counterparty_threshold = 0.0;
  double own_threshold = 0.0;
  double minimum_transfer_amount = 0.0;
  // Used for CVA when there is no credit_index.
  double credit_spread = 0.0;
  double recovery = 0.0;
  // The funding spread of an exposure date is the sum of the three funding inputs given.
  double funding_spread = 0.0;
  // Its zero rate at the date.
  std::optional<ZeroRateTermStructure<double>> funding_spread_curve;
  // A curve of the context of the collateral currency: its forward rate beyond the collateral
  // curve's over the period of its nodes the date falls in.
  std::optional<MarketIndex> funding_index;
  // When present, CVA takes survival probabilities from this credit curve.
  std::optional<MarketIndex> credit_index;

  // Keys as the field names; "collateral_index", "collateral_currency", "credit_spread"
  // and "recovery" are required, unknown keys are skipped. JSON text also takes an array
  // of the twelve values in field order, trailing defaults left off. A funding-spread
  // curve that cannot be built fails the read with the curve's error text, a collateral
  // index of another currency with the constructor's, a funding index of another currency
  // with validate's.
  static CsaTerms read(RecordReader& r);

  // CvError::InvalidValue "CSA {field} must be finite and non-negative" for the first of
  // counterparty_threshold, own_threshold and minimum_transfer_amount that is not (-0
  // passes); then "CSA funding_index ESTR is a EUR rate, but collateral_currency is USD: ..."
  // for a funding index of another currency than the collateral's. The run checks the credit
  // and funding spreads and the recovery.
  void validate() const;

  // The margin amounts set while variation_margin is off, which then change no figure, as
  // a sentence naming them and the remedy: "counterparty_threshold=1000000 and
  // minimum_transfer_amount=50000 are not applied: variation_margin is false, so no
  // collateral is called; set variation_margin to true to apply them". It names those other
  // than zero, in field order; none when margin is on or every amount is zero (a zero amount
  // asks for nothing that margin being off does not already give). A reader of user input
  // warns with it.
  [[nodiscard]] std::optional<std::string> unused_margin_amounts() const;
};

}  // namespace corvane
