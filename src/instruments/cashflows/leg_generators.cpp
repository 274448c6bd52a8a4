/*
 * Appends principal flows and coupons to a leg's cash-flow list. The three coupon generators first
 * put the date, payment and notional lists through one shared check, then make one coupon per
 * period through the coupon factories. Plain floating coupons and capped or floored ones run
 * through the same loop and differ only in the bounds handed to it. The principal generator has no
 * such check and pairs dates with amounts as far as both lists reach.
 */
#include "instruments/cashflows/leg_generators.hpp"

#include <algorithm>
#include <string>

#include "instruments/cashflows/simple_cashflows.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

// The checks every coupon generator makes before it builds anything.
void check_periods(const std::vector<Date>& dates, const std::vector<Date>& payment_dates,
                   const std::vector<double>& notionals) {
  // The two lists run in parallel, so payment_dates needs an entry 0 although no coupon reads it:
  // period k pays on payment_dates[k + 1].
  if (payment_dates.size() != dates.size()) {
    throw CvError::invalid_value("Dates and payment dates must have the same length");
  }
  // Three dates bound two periods and need two notionals. Adding one to the notionals, rather than
  // taking one from the dates, keeps the unsigned arithmetic from wrapping when dates is empty: 0
  // is compared with at least 1 and fails here.
  if (dates.size() != notionals.size() + 1) {
    throw CvError::invalid_value("Dates and notionals must have the same length");
  }
  // Only a single date with no notionals gets this far with too few dates; it satisfies both
  // length checks but bounds no period.
  if (dates.size() < 2) throw CvError::invalid_value("Dates must have at least two elements");
  for (std::size_t k = 1; k < dates.size(); ++k) {
    // Strict order: two equal neighbours are refused as well as reversed ones. The payment dates
    // are not compared with each other or with the accrual dates.
    if (!(dates[k - 1] < dates[k])) {
      throw CvError::invalid_value("Coupon periods must have positive length, got " + dates[k - 1].to_string() +
                                   " to " + dates[k].to_string());
    }
  }
}

// Relies on check_periods having run, since it reads dates[k + 1] and payment_dates[k + 1] for
// each notional without a bounds check. The floor and cap are bounds on the all-in rate, spread
// included; an empty one means no bound on that side.
template <Scalar T>
void build_floating(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                    const std::vector<Date>& payment_dates, const std::vector<double>& notionals, const T& spread,
                    std::optional<double> floor, std::optional<double> cap, const MarketIndex& forward_index) {
  // reserve takes a total capacity, so the flows already in the list are counted in.
  cashflows.reserve(cashflows.size() + notionals.size());
  for (std::size_t k = 0; k < notionals.size(); ++k) {
    cashflows.emplace_back(floating_cashflow<T>(forward_index, floor, cap, dates[k], dates[k + 1], payment_dates[k + 1],
                                                notionals[k], spread));
  }
}

}  // namespace

template <Scalar T>
void add_cashflows_to_vec(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                          const std::vector<double>& amounts, bool is_disbursement) {
  // Three dates with two amounts give two flows; the surplus date is dropped without an error, and
  // the loop never reads past either list.
  const std::size_t count = std::min(dates.size(), amounts.size());
  cashflows.reserve(cashflows.size() + count);
  for (std::size_t j = 0; j < count; ++j) {
    // The flag selects only the type of flow. The amount is handed over with the sign it came
    // with.
    if (is_disbursement) {
      cashflows.emplace_back(Disbursement(amounts[j], dates[j]));
    } else {
      cashflows.emplace_back(Redemption(amounts[j], dates[j]));
    }
  }
}

template <Scalar T>
void build_fixed_rate_coupons_from_notionals(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                                             const std::vector<Date>& payment_dates,
                                             const std::vector<double>& notionals, const InterestRate<T>& rate) {
  // Runs before the list is touched, so badly shaped input leaves the caller's cash flows as they
  // were.
  check_periods(dates, payment_dates, notionals);
  cashflows.reserve(cashflows.size() + notionals.size());
  for (std::size_t k = 0; k < notionals.size(); ++k) {
    cashflows.emplace_back(fixed_cashflow<T>(rate, dates[k], dates[k + 1], payment_dates[k + 1], notionals[k]));
  }
}

template <Scalar T>
void build_floating_rate_coupons_from_notionals(std::vector<CashflowType<T>>& cashflows, const std::vector<Date>& dates,
                                                const std::vector<Date>& payment_dates,
                                                const std::vector<double>& notionals, const T& spread,
                                                const MarketIndex& forward_index) {
  // The same check as for fixed coupons; the two empty bounds passed below make the coupons plain
  // floating ones.
  check_periods(dates, payment_dates, notionals);
  build_floating(cashflows, dates, payment_dates, notionals, spread, std::nullopt, std::nullopt, forward_index);
}

template <Scalar T>
void build_embedded_option_coupons_from_notionals(std::vector<CashflowType<T>>& cashflows,
                                                  const std::vector<Date>& dates,
                                                  const std::vector<Date>& payment_dates,
                                                  const std::vector<double>& notionals, const T& spread,
                                                  std::optional<double> floorlet_strike,
                                                  std::optional<double> caplet_strike,
                                                  const MarketIndex& forward_index) {
  // The shape of the lists is checked before the strikes, so input wrong in both ways reports the
  // lists.
  check_periods(dates, payment_dates, notionals);
  if (!floorlet_strike && !caplet_strike) {
    throw CvError::invalid_value("At least one of floorlet or caplet strike must be set for option-embedded coupons");
  }
  // The coupon factory takes bounds on the all-in rate and stores them net of the spread;
  // adding the spread here makes the strikes bound the fixing itself, as a caplet or
  // floorlet on the index does.
  const double s = value(spread);
  // An unset strike leaves its bound empty, which is not the same as a strike of zero. The bounds
  // are plain numbers, so over Dual they carry no derivative to the spread, while the spread
  // itself is passed on in T.
  std::optional<double> floor;
  std::optional<double> cap;
  // With a floorlet strike of 1% and a spread of 0.5% the floor handed over is 1.5%. A fixing of
  // 0.8% is then lifted to 1% and the coupon pays 1.5%.
  if (floorlet_strike) floor = *floorlet_strike + s;
  if (caplet_strike) cap = *caplet_strike + s;
  build_floating(cashflows, dates, payment_dates, notionals, spread, floor, cap, forward_index);
}

// The template bodies live in this source file, so these instantiations supply the code that the
// header's extern declarations refer to. A further number type needs a line per generator in both
// places.
template void add_cashflows_to_vec<double>(std::vector<CashflowType<double>>&, const std::vector<Date>&,
                                           const std::vector<double>&, bool);
template void add_cashflows_to_vec<Dual>(std::vector<CashflowType<Dual>>&, const std::vector<Date>&,
                                         const std::vector<double>&, bool);
template void build_fixed_rate_coupons_from_notionals<double>(std::vector<CashflowType<double>>&,
                                                              const std::vector<Date>&, const std::vector<Date>&,
                                                              const std::vector<double>&, const InterestRate<double>&);
template void build_fixed_rate_coupons_from_notionals<Dual>(std::vector<CashflowType<Dual>>&, const std::vector<Date>&,
                                                            const std::vector<Date>&, const std::vector<double>&,
                                                            const InterestRate<Dual>&);
template void build_floating_rate_coupons_from_notionals<double>(std::vector<CashflowType<double>>&,
                                                                 const std::vector<Date>&, const std::vector<Date>&,
                                                                 const std::vector<double>&, const double&,
                                                                 const MarketIndex&);
template void build_floating_rate_coupons_from_notionals<Dual>(std::vector<CashflowType<Dual>>&,
                                                               const std::vector<Date>&, const std::vector<Date>&,
                                                               const std::vector<double>&, const Dual&,
                                                               const MarketIndex&);
template void build_embedded_option_coupons_from_notionals<double>(std::vector<CashflowType<double>>&,
                                                                   const std::vector<Date>&, const std::vector<Date>&,
                                                                   const std::vector<double>&, const double&,
                                                                   std::optional<double>, std::optional<double>,
                                                                   const MarketIndex&);
template void build_embedded_option_coupons_from_notionals<Dual>(std::vector<CashflowType<Dual>>&,
                                                                 const std::vector<Date>&, const std::vector<Date>&,
                                                                 const std::vector<double>&, const Dual&,
                                                                 std::optional<double>, std::optional<double>,
                                                                 const MarketIndex&);

}  // namespace corvane
