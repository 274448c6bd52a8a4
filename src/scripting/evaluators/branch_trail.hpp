// BranchTrail: the ways the branches of one path take at the uncertain comparisons they meet, so
// that the smoothed evaluator can run the path branch after branch, each from the path's start.
//
// A branch meets comparisons in the order its events run them. At the first comparison a branch
// meets that no branch before it met (a split), it takes the way where the comparison holds; the
// branch after it retraces the same ways up to the last split where a way that holds was taken
// and takes the way that fails there. A path that never splits runs once.
//
// A path holds at most `budget` branches. At a split the way that holds may hold half of what the
// part of the path from there may hold, the way that fails what that one left, so that a path that
// splits at every comparison splits as deep on every branch, and one whose branches mostly end at
// once (a note redeemed on one way) spends its budget where the note lives on. Past the budget a
// comparison's way is drawn at random with its probability from the path's own stream: the branch
// goes on alone, its weight unchanged, which is the weighted sum of the two ways on average.
//
// A branch need not run from the path's start: from the start of the event where it parts from the
// branch before it (resume_event()), with what the trail stood at there (position()), it meets the
// same comparisons as from the start.
//
// Invariants, checked: a branch that retraces meets the comparisons its predecessor met in the same
// order, with the same differences; a way never holds more branches than its budget.
//
//   BranchTrail trail(256);  trail.start_path(key);
//   do { trail.start_branch();  /* run, calling trail.meet(x, p, event) */ } while (trail.next_branch());
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "math/random/chacha_rng.hpp"

namespace corvane {

class BranchTrail {
 public:
  explicit BranchTrail(std::size_t budget);

  // At most `budget` branches a path, at least 1.
  void set_budget(std::size_t budget);
  // A new path, its draws from the stream of `key`.
  void start_path(std::uint64_t key);
  // A branch from the path's start.
  void start_branch();
  // Where a branch stands in the trail: the comparisons it met, and the branches the part of the
  // path from there may hold.
  struct Position {
    std::size_t met = 0;
    std::size_t budget = 0;
  };
  Position position() const { return {met_, budget_}; }
  // A branch from a position an earlier branch stood at, at the start of an event up to which the
  // two share their ways.
  void resume_branch(Position at);
  // After next_branch(): the event where the next branch parts from the one before it.
  std::size_t resume_event() const;

  // The way a branch takes at an uncertain comparison of difference `x` and truth `p`: whether it
  // holds there, and whether the way was drawn at random (the branch's weight then stays as it is)
  // rather than split (the weight then takes p or 1 - p).
  struct Step {
    bool holds;
    bool drawn;
  };
  Step meet(double x, double p, std::size_t event);

  // Whether the branch still retraces the ways of the branch before it: the payments it makes
  // there were counted by that branch.
  bool retracing() const { return met_ < forced_; }
  // After a branch ends: sets up the next one; false when the path has run all its branches.
  bool next_branch();

  std::size_t branches_run() const { return branches_; }
  // Whether a way of this path was drawn at random.
  bool drew() const { return drew_; }

 private:
  enum class Way : std::uint8_t { Holds, Fails, Drawn };
  struct Split {
    Way way;
    // Where the way is drawn: whether it holds.
    bool holds;
    // The branches the part of the path from here may hold, those of the way being run, and the
    // branches run before the way that holds was first run.
    std::size_t budget;
    std::size_t way_budget;
    std::size_t started;
    double x;
    // The event it was met in.
    std::size_t event;
  };

  std::vector<Split> ways_;
  std::size_t met_ = 0;
  std::size_t forced_ = 0;
  std::size_t budget_;
  std::size_t limit_;
  std::size_t branches_ = 0;
  bool drew_ = false;
  std::optional<ChaChaRng> draws_;
};

// The comparisons a branch decided, by the numbers they compare, so that it decides each once: met
// again, written twice, turned round, recounted by a loop, read through a min or max of the same
// numbers, the comparison takes the decision the branch took. Two comparisons compare the same
// numbers when their differences agree in size to the rounding of their sides, or in size relative
// to their sides (a comparison of numbers scaled alike). A difference that moves with the market
// meets another by chance with a probability of some 1e-10. A tent on a difference the branch put
// on one side of 0 by a ramp fails: the two numbers are not equal there.
class DecidedComparisons {
 public:
  void clear() {
    decided_.clear();
    largest_size_ = 0.0;
    largest_share_ = 0.0;
    largest_scale_ = 0.0;
  }
  // The decision on a ramp (a tent when `ramp` is false) over the difference x of sides of size
  // `scale`, if the branch took one on the same numbers.
  std::optional<bool> find(bool ramp, double x, double scale) const;
  void add(bool ramp, double x, double scale, bool holds);

 private:
  // The largest difference decided, in size and as a share of its sides: a comparison whose
  // difference is larger both ways meets none of them, which most comparisons of a path, far from
  // their thresholds, show at once.
  double largest_size_ = 0.0;
  double largest_share_ = 0.0;
  double largest_scale_ = 0.0;
  struct Decided {
    bool ramp;
    double x;
    double scale;
    bool holds;
  };
  std::vector<Decided> decided_;
};

}  // namespace corvane
