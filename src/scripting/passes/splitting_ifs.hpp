// Which smoothed ifs split a path into branches (FuzzyEvaluator) and which may blend what their
// branches assign: an if splits when a number it assigns reaches a decision later, in any event
// and through any variable computed from it: a comparison, a min or max, a fif, a power, an
// exponential or a logarithm, a product or quotient of two numbers that smoothed ifs assign, an
// array, an index or a loop. A note's alive flag, a count of low fixings, a TARN's paid coupons
// reach one. Where nothing an if assigns does (a digital, a range accrual, a coupon strip: what
// the branches assign is only added up, scaled and paid), the blend p x then + (1 - p) x else is
// the weighted sum of the branches, with the same sensitivities, at the cost of one run.
//
//   mark_splitting_ifs(events);   // after the condition transform and the if processor
//   root_if.if_data().splits;
#pragma once

namespace corvane {

class EventStream;

// Writes IfData::splits into every if of the events; the ifs' conditions as the condition
// transform leaves them (a comparison it did not mark crisp is smoothed).
void mark_splitting_ifs(EventStream& events);

}  // namespace corvane
