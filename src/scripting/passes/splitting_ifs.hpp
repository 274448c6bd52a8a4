// Which smoothed ifs and which min and max split a path into branches (FuzzyEvaluator).
//
// An if splits when a number it assigns reaches a decision later, in any event and through any
// variable computed from it: a comparison, a min or max, a fif, a power, an exponential or a
// logarithm, a product or quotient of two numbers that smoothed ifs assign, an array, an index
// or a loop. A note's alive flag, a count of low fixings, a TARN's paid coupons reach one. Where
// nothing an if assigns does (a digital, a range accrual, a coupon strip: what the branches assign
// is only added up, scaled and paid), the blend p x then + (1 - p) x else is the weighted sum of
// the branches, with the same sensitivities, at the cost of one run.
//
// An if that would blend splits all the same where its condition compares a market number that a
// comparison of a splitting if or min or max also compares: a branch then decides the comparison
// once, at its first meeting, whichever if meets it first. So does one whose statements hold an if
// or a min or max that splits: a path parts nowhere inside a blend.
//
// A min or max of two arguments that move with the market splits where what it gives reaches a
// smoothed comparison (a coupon capped at 6 % called when it reaches the cap, a TARN's last coupon
// capped at what is left of the target): on one branch it gives its first argument, on the other
// its second, so a number that sits on its bound sits there exactly and its comparison with the
// bound is a tie, decided as written, while the comparison of what was capped with the bound is
// the min's own, centred on the kink.
//
//   mark_splitting_ifs(events, continuous);   // after the condition transform and the if processor
//   root_if.if_data().splits;  min_node.splits();
#pragma once

namespace corvane {

class ContinuousValues;
class EventStream;
class Node;

// Writes IfData::splits into every if of the events and Node::splits into every min and max
// that splits; the ifs' conditions as the condition transform leaves them (a comparison it did
// not mark crisp is smoothed). `continuous` tells the min and max of numbers that move.
void mark_splitting_ifs(EventStream& events, const ContinuousValues& continuous);

// Whether `node` is an if or a min or max that mark_splitting_ifs marked to split a path.
bool splits_a_path(const Node& node);

}  // namespace corvane
