// A small hand-built market for the closed-form pricer tests: zero-rate discount and
// dividend curves (hand_built_market.hpp), FX rates, fixings and Black volatility surfaces
// whose nodes are labelled "<name> <expiry> <key>". Every input carries a label, and
// `moved` rebuilds the market with the one input of that label shifted: the
// finite-difference reference for the AD sensitivities.
//
//   ClosedFormMarket market = fx_market();  PricingContext context = market.moved("EUR/USD", 1e-6).context();
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "context/pricing_context.hpp"
#include "support/hand_built_market.hpp"
#include "volatility/interpolated_volatility_surface.hpp"

namespace corvane::testing {

struct SurfaceInputs {
  MarketIndex index;
  std::string label_prefix;
  std::vector<Period> expiries;
  std::vector<double> keys;
  std::vector<double> volatilities;  // expiry-major, one per (expiry, key)
  ExtrapolationPolicy extrapolation = ExtrapolationPolicy::Flat;
  VolatilityType type = VolatilityType::Black;
  // Whether `keys` are strikes or offsets from the at-the-money forward.
  SmileKeying keying = SmileKeying::Strike;

  std::string label(std::size_t i) const {
    const std::size_t k = keys.size();
    return label_prefix + " " + expiries[i / k].to_string() + " " + std::to_string(keys[i % k]);
  }

  // The labels of the nodes a lookup at `key` between expiries `before` and `after` blends:
  // the keys either side of it (the one key it sits on) at both expiries.
  std::vector<std::string> labels_around(Period before, Period after, double key) const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < volatilities.size(); ++i) {
      const Period expiry = expiries[i / keys.size()];
      const std::size_t j = i % keys.size();
      const bool below = keys[j] <= key && (j + 1 == keys.size() || keys[j + 1] > key);
      const bool above = keys[j] > key && (j == 0 || keys[j - 1] < key);
      if ((expiry == before || expiry == after) && (below || above)) out.push_back(label(i));
    }
    return out;
  }
};

inline std::shared_ptr<VolatilitySurface> surface_of(const SurfaceInputs& inputs) {
  VolatilitySurfaceNodes nodes;
  std::map<std::string, std::string> label_of;
  const std::size_t k = inputs.keys.size();
  for (std::size_t i = 0; i < inputs.volatilities.size(); ++i) {
    nodes[inputs.expiries[i / k]].emplace(F64Key(inputs.keys[i % k]), Dual::constant(inputs.volatilities[i]));
    label_of[inputs.expiries[i / k].to_string() + " " + std::to_string(inputs.keys[i % k])] = inputs.label(i);
  }
  // The surface pairs labels with its nodes in its own node order.
  std::vector<std::string> labels;
  for (const auto& [expiry, smile] : nodes) {
    for (const auto& [key, node] : smile) labels.push_back(label_of.at(expiry.to_string() + " " + std::to_string(key.value())));
  }
  return std::make_shared<InterpolatedVolatilitySurface>(
      InterpolatedVolatilitySurface(inputs.index, nodes, kToday, inputs.type, inputs.extrapolation,
                                    SmileType::Strike)
          .with_labels(labels)
          .with_smile_keying(inputs.keying));
}

struct FixingInput {
  MarketIndex index;
  Date date;
  double value;
};

struct ClosedFormMarket {
  std::vector<ZeroCurveInputs> curves;
  std::vector<ZeroCurveInputs> dividend_curves;
  std::vector<FxRateRecord> fx_rates;
  std::vector<FixingInput> fixings;
  std::vector<SurfaceInputs> surfaces;

  PricingContext context() const {
    FixingStore store;
    for (const FixingInput& fixing : fixings) store.add_fixing(fixing.index, fixing.date, fixing.value);
    PricingContext context = PricingContext()
                                 .with_quote_store(QuoteStore(kToday))
                                 .with_fx_store(FxStore::from_records(fx_rates))
                                 .with_fixing_store(store);
    ConstructedElementStore elements;
    for (const ZeroCurveInputs& inputs : curves) {
      elements.discount_curves.insert_or_assign(inputs.index, DiscountCurveElement(inputs.index, zero_curve(inputs)));
    }
    for (const ZeroCurveInputs& inputs : dividend_curves) {
      elements.dividend_curves.insert_or_assign(inputs.index, DividendCurveElement(inputs.index, zero_curve(inputs)));
    }
    for (const SurfaceInputs& inputs : surfaces) {
      elements.volatility_surfaces.insert_or_assign(inputs.index,
                                                    VolatilitySurfaceElement(inputs.index, surface_of(inputs)));
    }
    context.replace_constructed_elements(std::move(elements));
    return context;
  }

  // The market with the input labelled `label` moved by `shift` (a zero rate, a stored FX
  // rate "BASE/QUOTE", a volatility node, or an equity spot
  // "EQ:{name}", which moves every fixing of that index). Returns false in `found` when no
  // input has the label.
  ClosedFormMarket moved(const std::string& label, double shift, bool* found = nullptr) const {
    ClosedFormMarket out = *this;
    bool hit = false;
    for (auto* list : {&out.curves, &out.dividend_curves}) {
      for (ZeroCurveInputs& curve : *list) {
        for (std::size_t k = 0; k < curve.zeros.size(); ++k) {
          if (curve.label_prefix + " " + std::to_string(kPillarMonths[k]) + "M" == label) {
            curve.zeros[k] += shift;
            hit = true;
          }
        }
      }
    }
    // Only a stored rate is an input: a label naming a rate the store derives is none.
    for (FxRateRecord& rate : out.fx_rates) {
      if (std::string(as_str(rate.base)) + "/" + std::string(as_str(rate.quote)) == label) {
        rate.rate += shift;
        hit = true;
      }
    }
    for (SurfaceInputs& surface : out.surfaces) {
      for (std::size_t i = 0; i < surface.volatilities.size(); ++i) {
        if (surface.label(i) == label) {
          surface.volatilities[i] += shift;
          hit = true;
        }
      }
    }
    for (FixingInput& fixing : out.fixings) {
      if (fixing.index.to_string() == label) {
        fixing.value += shift;
        hit = true;
      }
    }
    if (found != nullptr) *found = hit;
    return out;
  }

  // The size of the input labelled `label` where it is far from 1 (an FX rate, an equity
  // spot), so that a finite difference moves it by a step of its own scale; 1 otherwise.
  double input_size(const std::string& label) const {
    for (const FxRateRecord& rate : fx_rates) {
      if (std::string(as_str(rate.base)) + "/" + std::string(as_str(rate.quote)) == label) return rate.rate;
    }
    for (const FixingInput& fixing : fixings) {
      if (fixing.index.to_string() == label) return fixing.value;
    }
    return 1.0;
  }

  void remove_fixing(Date date) {
    std::erase_if(fixings, [&](const FixingInput& fixing) { return fixing.date == date; });
  }
};

}  // namespace corvane::testing

#include <gtest/gtest.h>

#include "results/sensitivity_map.hpp"
#include "support/finite_difference.hpp"

namespace corvane::testing {

// Each sensitivity against a central difference of repricing `market` with the labelled input
// moved (a step relative to the input's size); `price` values a context. Every label must
// name an input of the market. Beside a relative tolerance the difference may carry the
// rounding of the two values it takes, a few times 1e-15 of the value over the step.
template <class Price>
void expect_sensitivities_match_repricing(const SensitivityMap& map, const ClosedFormMarket& market,
                                          const Price& price) {
  ASSERT_EQ(map.instrument_keys().size(), map.values().size());
  ASSERT_FALSE(map.instrument_keys().empty());
  for (std::size_t i = 0; i < map.instrument_keys().size(); ++i) {
    const std::string& label = map.instrument_keys()[i];
    SCOPED_TRACE(label);
    bool found = false;
    (void)market.moved(label, 0.0, &found);
    ASSERT_TRUE(found);
    const auto moved = [&](double shift) { return price(market.moved(label, shift).context()); };
    const double step = 1e-6 * std::fmax(1.0, std::fabs(market.input_size(label)));
    const double reference = central_difference(moved, 0.0, step);
    const double rounding = 4e-15 * std::fabs(moved(0.0)) / step;
    EXPECT_NEAR(map.values()[i], reference, 1e-6 * std::fabs(reference) + 1e-6 + rounding);
  }
}

// The standard normal distribution function, the tests' own.
inline double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The undiscounted Black price, the tests' own.
inline double black_price(double forward, double strike, double volatility, double time, bool call) {
  const double total = volatility * std::sqrt(time);
  const double d1 = std::log(forward / strike) / total + 0.5 * total;
  const double d2 = d1 - total;
  return call ? forward * normal_cdf(d1) - strike * normal_cdf(d2)
              : strike * normal_cdf(-d2) - forward * normal_cdf(-d1);
}

}  // namespace corvane::testing
