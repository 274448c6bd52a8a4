#include "rates/bootstrapping/resolved_curve_configuration.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "instruments/discountable.hpp"
#include "utils/number_text.hpp"
#include "quotes/calibration_pillar_date.hpp"
#include "quotes/quote_store.hpp"
#include "rates/bootstrapping/bootstrap_discount_policy.hpp"
#include "rates/bootstrapping/dependency_order.hpp"
#include "utils/cv_error.hpp"

namespace corvane {
namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Swap-like instruments are built with exactly two legs; a shorter list is refused rather
// than read past its end.
template <class LegList>
const auto& leg_at(const LegList& legs, std::size_t position, const CalibrationInstrument& instrument) {
  if (position >= legs.size()) {
    throw CvError::invalid_value("Calibration instrument '" + instrument.pillar_label() + "' has " +
                                 std::to_string(legs.size()) + " legs, expected at least " +
                                 std::to_string(position + 1));
  }
  return legs[position];
}

class DependencyCollector {
 public:
  DependencyCollector(const BootstrapDiscountPolicy& policy, std::vector<MarketIndex>& out)
      : policy_(policy), out_(out) {}

  void add(const MarketIndex& index) { out_.push_back(index); }

  // The curve the bootstrap step discounts this leg on; the same rule, so every curve an
  // instrument is discounted on is listed. A fixed-income leg the policy cannot place adds
  // nothing here: the step reports it when the instrument is priced.
  void add_leg_discount(const Discountable& leg) {
    switch (leg.asset_class()) {
      case AssetClass::FixedIncome:
        if (const std::optional<MarketIndex> index = policy_.fixed_income_policy.try_accept(leg)) add(*index);
        return;
      case AssetClass::InterestRate:
      case AssetClass::Fx:
        add(policy_.collateral_index_for_leg(leg.currency()));
        return;
      case AssetClass::Equity:
      case AssetClass::Credit:
        return;
    }
  }

  void collect(const CalibrationInstrument& instrument) {
    std::visit(
        [&](const auto& product) {
          using Product = std::decay_t<decltype(product)>;
          if constexpr (std::is_same_v<Product, FixedRateDeposit<double>>) {
            if (product.discount_index()) add(*product.discount_index());
          } else if constexpr (std::is_same_v<Product, BondCalibration>) {
            if (product.bond.discount_index()) add(*product.bond.discount_index());
          } else if constexpr (std::is_same_v<Product, OvernightIndexSwap> || std::is_same_v<Product, Swap<double>>) {
            add_leg_discount(leg_at(product.legs(), 0, instrument));
            add(product.market_index());
          } else if constexpr (std::is_same_v<Product, BasisSwap<double>>) {
            add_leg_discount(leg_at(product.legs(), 0, instrument));
            add(product.pay_market_index());
            add(product.receive_market_index());
          } else if constexpr (std::is_same_v<Product, RateFutures>) {
            add(product.market_index());
          } else if constexpr (std::is_same_v<Product, FxForwardCalibration>) {
            add(policy_.discount_index_for_currency(product.forward.base_currency()));
            add(policy_.discount_index_for_currency(product.forward.quote_currency()));
          } else if constexpr (std::is_same_v<Product, FixFloatCrossCurrencySwap<double>>) {
            add_leg_discount(leg_at(product.legs(), 0, instrument));
            add_leg_discount(leg_at(product.legs(), 1, instrument));
            add(product.floating_index());
          } else if constexpr (std::is_same_v<Product, FloatFloatCrossCurrencySwap<double>>) {
            add_leg_discount(leg_at(product.legs(), 0, instrument));
            add_leg_discount(leg_at(product.legs(), 1, instrument));
            add(product.domestic_market_index());
            add(product.foreign_market_index());
          }
          // Options, caps, caplets and swaptions fix no yield curve: they add nothing.
        },
        instrument.instrument.variant());
  }

 private:
  const BootstrapDiscountPolicy& policy_;
  std::vector<MarketIndex>& out_;
};

}  // namespace

ResolvedCurveConfiguration::ResolvedCurveConfiguration(CurveConfiguration configuration)
    : configuration_(std::move(configuration)) {}

void ResolvedCurveConfiguration::resolve(const QuoteSelector& store, Level level, std::optional<double> fx_spot) {
  const Date reference = store.reference_date();
  reference_date_ = reference;
  const std::string curve = configuration_.market_index.to_string();

  std::vector<CalibrationInstrument> resolved;
  resolved.reserve(configuration_.quotes.size());
  // A quote listed again resolves as it did the first time, so it is not built again: a
  // list repeating its quotes thousands of times fails on the shared pillar date at once.
  std::unordered_map<std::string_view, std::size_t> first_listed;
  std::vector<std::size_t> listed;  // per listed quote, its entry in `resolved`
  listed.reserve(configuration_.quotes.size());
  for (const std::string& identifier : configuration_.quotes) {
    if (const auto seen = first_listed.find(identifier); seen != first_listed.end()) {
      listed.push_back(seen->second);
      continue;
    }
    std::optional<Quote> quote = store.select(identifier);
    if (!quote) throw CvError::not_found("Quote " + identifier + " not found in quotes.");

    double value = 0.0;
    try {
      value = quote->levels.value(level);
    } catch (const CvError& e) {
      throw CvError::context("reading " + std::string(name(level)) + " quote " + quoted(identifier) + " for curve " + curve, e);
    }
    // A store read from records refuses such levels already; one filled quote by quote may not.
    if (!std::isfinite(value)) {
      throw CvError::invalid_value("Quote " + quoted(identifier) + " for curve " + curve + " has a non-finite " +
                                   std::string(name(level)) + " value " + number_text(value));
    }

    std::optional<CalibrationInstrumentType> instrument;
    try {
      instrument.emplace(build_instrument(*quote, reference, level, fx_spot));
    } catch (const CvError& e) {
      throw CvError::context("building calibration instrument " + quoted(identifier) + " for curve " + curve, e);
    }
    Date pillar;
    try {
      pillar = calibration_pillar_date(*quote, *instrument);
    } catch (const CvError& e) {
      throw CvError::context("resolving pillar date for quote " + quoted(identifier) + " on curve " + curve, e);
    }
    if (pillar <= reference) {
      throw CvError::invalid_value("Curve " + curve + ": quote " + quoted(identifier) + " has pillar date " +
                                   pillar.to_string() + ", not after the reference date " + reference.to_string());
    }
    resolved.push_back(CalibrationInstrument{std::move(*quote), std::move(*instrument), value, pillar, level});
    first_listed.emplace(identifier, resolved.size() - 1);
    listed.push_back(resolved.size() - 1);
  }

  // Two instruments fixing one date give two equal pillar times: the curve would have to
  // satisfy both with one discount factor, and the Jacobian is singular. The first such
  // pair in pillar order (listing order within a date) is reported.
  std::stable_sort(listed.begin(), listed.end(),
                   [&](std::size_t a, std::size_t b) { return resolved[a].pillar < resolved[b].pillar; });
  for (std::size_t i = 1; i < listed.size(); ++i) {
    const CalibrationInstrument& earlier = resolved[listed[i - 1]];
    const CalibrationInstrument& later = resolved[listed[i]];
    if (later.pillar == earlier.pillar) {
      throw CvError::invalid_value("Curve " + curve + ": quotes " + quoted(earlier.pillar_label()) + " and " +
                                   quoted(later.pillar_label()) + " share the pillar date " + later.pillar.to_string());
    }
  }
  // No quote was listed twice: `listed` is the pillar order of `resolved`.
  std::stable_sort(resolved.begin(), resolved.end(),
                   [](const CalibrationInstrument& a, const CalibrationInstrument& b) { return a.pillar < b.pillar; });
  instruments_ = std::move(resolved);
}

std::vector<MarketIndex> ResolvedCurveConfiguration::dependencies(const BootstrapDiscountPolicy& policy) const {
  const MarketIndex& own = configuration_.market_index;
  if (!instruments_) {
    throw CvError::value_not_set("Calibration instruments of curve " + own.to_string() + " not constructed.");
  }
  if (instruments_->empty()) {
    throw CvError::not_found("Curve for index " + own.to_string() + " has no calibration instruments.");
  }
  std::vector<MarketIndex> needed{own};
  DependencyCollector collector(policy, needed);
  for (const CalibrationInstrument& instrument : *instruments_) collector.collect(instrument);
  std::sort(needed.begin(), needed.end(), display_order_less);
  needed.erase(std::unique(needed.begin(), needed.end()), needed.end());
  return needed;
}

std::vector<Date> ResolvedCurveConfiguration::pillar_dates() const {
  std::vector<Date> dates;
  if (!instruments_) return dates;
  dates.reserve(instruments_->size());
  for (const CalibrationInstrument& instrument : *instruments_) dates.push_back(instrument.pillar);
  return dates;
}

std::vector<std::string> ResolvedCurveConfiguration::pillar_labels() const {
  std::vector<std::string> labels;
  if (!instruments_) return labels;
  labels.reserve(instruments_->size());
  for (const CalibrationInstrument& instrument : *instruments_) labels.push_back(instrument.pillar_label());
  return labels;
}

Date ResolvedCurveConfiguration::reference_date() const {
  if (!reference_date_) {
    throw CvError::value_not_set("Curve " + configuration_.market_index.to_string() + " configuration not resolved");
  }
  return *reference_date_;
}

}  // namespace corvane
