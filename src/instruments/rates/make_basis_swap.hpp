// MakeBasisSwap: the builder of a basis swap. The pay leg always pays and the receive leg
// always receives, whatever side is set: the indices say which leg is which.
//
//   BasisSwap<double> s = MakeBasisSwap<double>().with_identifier("SOFR-TSOFR3M-5Y").with_notional(1e7)
//                             .with_start_date(start).with_maturity_date(maturity).with_currency(Currency::USD)
//                             .with_pay_market_index(MarketIndexKind::SOFR)
//                             .with_receive_market_index(MarketIndexKind::TermSOFR3m).build();
#pragma once

#include <optional>
#include <string>

#include "ad/scalar.hpp"
#include "instruments/side.hpp"
#include "instruments/rates/basis_swap.hpp"
#include "instruments/rates/leg_conventions.hpp"
#include "time/date.hpp"

namespace corvane {

template <Scalar T>
class MakeBasisSwap {
 public:
  [[nodiscard]] MakeBasisSwap with_identifier(std::string identifier) const;
  [[nodiscard]] MakeBasisSwap with_notional(double notional) const;
  [[nodiscard]] MakeBasisSwap with_pay_market_index(MarketIndex index) const;
  [[nodiscard]] MakeBasisSwap with_receive_market_index(MarketIndex index) const;
  // 0 when unset.
  [[nodiscard]] MakeBasisSwap with_pay_spread(double spread) const;
  [[nodiscard]] MakeBasisSwap with_receive_spread(double spread) const;
  [[nodiscard]] MakeBasisSwap with_currency(Currency currency) const;
  [[nodiscard]] MakeBasisSwap with_start_date(Date date) const;
  [[nodiscard]] MakeBasisSwap with_maturity_date(Date date) const;
  // Quarterly when unset.
  [[nodiscard]] MakeBasisSwap with_pay_leg_frequency(Frequency frequency) const;
  [[nodiscard]] MakeBasisSwap with_receive_leg_frequency(Frequency frequency) const;
  // Kept for the position; it does not turn the legs.
  [[nodiscard]] MakeBasisSwap with_side(Side side) const;
  [[nodiscard]] MakeBasisSwap with_calendar(Calendar calendar) const;
  [[nodiscard]] MakeBasisSwap with_end_of_month(bool end_of_month) const;
  [[nodiscard]] MakeBasisSwap with_business_day_convention(BusinessDayConvention convention) const;
  [[nodiscard]] MakeBasisSwap with_date_generation_rule(DateGenerationRule rule) const;

  // ValueNotSet, in this order: "Notional", "Start date", "Maturity date", "Currency",
  // "Pay market index", "Receive market index", "Identifier". InvalidValue "Index is not rate index" for
  // either index without rate conventions, "Pay spread
  // must be finite, got {}", "Receive spread must be finite, got {}". The leg builder's
  // errors pass through.
  BasisSwap<T> build() const;

 private:
  std::optional<std::string> identifier_;
  std::optional<double> notional_;
  std::optional<MarketIndex> pay_market_index_;
  std::optional<MarketIndex> receive_market_index_;
  std::optional<double> pay_spread_;
  std::optional<double> receive_spread_;
  std::optional<Currency> currency_;
  std::optional<Date> start_date_;
  std::optional<Date> maturity_date_;
  std::optional<Frequency> pay_leg_frequency_;
  std::optional<Frequency> receive_leg_frequency_;
  std::optional<Side> side_;
  LegConventions conventions_;
};

extern template class MakeBasisSwap<double>;
extern template class MakeBasisSwap<Dual>;

}  // namespace corvane
