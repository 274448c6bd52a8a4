// VolatilitySurfaceBuilder: turns volatility surface configurations into surfaces, one node
// per quote read at the context's quote level. Every rule on nodes is enforced here: which
// quotes may form a surface, where each sits, and what counts as a duplicate (judged on
// year fractions, so 12M and 1Y at one strike collide).
//
//   auto surfaces = VolatilitySurfaceBuilder::build(configurations, quotes, Level::Mid);
#pragma once

#include <unordered_map>
#include <vector>

#include "quotes/level.hpp"
#include "volatility/volatility_elements.hpp"
#include "volatility/volatility_surface_configuration.hpp"

namespace corvane {

class QuoteStore;

struct VolatilitySurfaceBuilder {
  // One surface per configuration, in list order; the first failure ends the build and
  // nothing is returned. A configuration's failure reads "building volatility surface
  // {index}: " and then, for the first quote at fault, in this order: "Quote not found:
  // {id}", "reading {level} volatility quote '{id}': ...", "Quote {id} is a quote on {its
  // index}, not on {index}, the index of this volatility surface: list it in the surface
  // configuration of {its index}, or leave it out of this one" (for a quote on no index,
  // "Quote {id} names no market index, so it is no volatility of {index}, ..."),
  // "Volatility surface for {index} is configured as {type}, but quote {id} is a {type}
  // volatility" (a quote that names its type must name the configured one), "Quote {id}
  // missing option_expiry", "Quote {id} missing strike", "Invalid volatility surface node {id}: ...", "Volatility surface for
  // {index} mixes strikes relative to the money with absolute strikes: quote {id} is keyed
  // by its offset from the forward, quote {id} by its strike" (one axis holds keys of one
  // meaning), "Duplicate volatility surface coordinates for quote {id}"; after the quotes,
  // "Volatility surface for {index} is configured with smile_type {type}, which corvane
  // cannot honour: ..." for Delta and LogMoneyness; an empty quote list "Volatility surface
  // for {index} requires at least one quote". The surface is keyed by strike or by offset
  // from the forward as its quotes' strikes are (smile_keying). One surface is
  // built per index: a configuration listed again unchanged is taken once, and two different
  // ones of one index are refused before any is built, without the building text:
  // InvalidValue "duplicate VolatilitySurfaceConfiguration for 'FX:EURUSD', differing in
  // `quotes`; give each surface one configuration". Node volatilities are tape leaves while
  // the tape records.
  static std::unordered_map<MarketIndex, VolatilitySurfaceElement> build(
      const std::vector<VolatilitySurfaceConfiguration>& configurations, const QuoteStore& quotes, Level level);
};

}  // namespace corvane
