// PayoffOps: a small expression tree over one underlying value (an index fixing) with
// plain constants: the larger or smaller of two sub-trees, product, sum, difference. It
// turns the raw fixing of a capped or floored coupon into the rate paid before spread.
//
//   PayoffOps collar = PayoffOps::max(PayoffOps::min(PayoffOps::underlying(), PayoffOps::constant(0.04)), PayoffOps::constant(0.01));
#pragma once

#include <cstdint>
#include <memory>

#include "ad/scalar.hpp"

namespace corvane {

// Node kinds in their fixed order; the position is the kind's code.
enum class PayoffKind : std::uint8_t { Max, Min, Mul, Add, Sub, Constant, Underlying };

class PayoffOps {
 public:
  // Deepest tree accepted, so that evaluation and copies never recurse without bound.
  static constexpr int kMaxDepth = 64;

  static PayoffOps underlying();
  static PayoffOps constant(double value);
  // Binary nodes own both sub-trees. A tree deeper than kMaxDepth is CvError::InvalidValue.
  static PayoffOps max(PayoffOps left, PayoffOps right);
  static PayoffOps min(PayoffOps left, PayoffOps right);
  static PayoffOps mul(PayoffOps left, PayoffOps right);
  static PayoffOps add(PayoffOps left, PayoffOps right);
  static PayoffOps sub(PayoffOps left, PayoffOps right);

  // Copies are deep: every node is duplicated.
  PayoffOps(const PayoffOps& other);
  PayoffOps& operator=(const PayoffOps& other);
  PayoffOps(PayoffOps&&) noexcept = default;
  PayoffOps& operator=(PayoffOps&&) noexcept = default;
  ~PayoffOps() = default;

  PayoffKind kind() const noexcept { return kind_; }
  bool is_binary() const noexcept { return kind_ < PayoffKind::Constant; }
  // The value of a Constant node (0 for other kinds).
  double constant_value() const noexcept { return constant_; }
  // Sub-trees of a binary node; null for Constant and Underlying.
  const PayoffOps* left() const noexcept { return left_.get(); }
  const PayoffOps* right() const noexcept { return right_.get(); }
  int depth() const noexcept { return depth_; }

  // The tree at x. Max takes the left value when left >= right, else the right one (so a
  // NaN on either side gives the right value); Min likewise with <=. Over Dual a constant
  // is a fresh number without derivative, and the chosen side of Max or Min keeps its node.
  template <Scalar T>
  T eval(const T& x) const;

  friend bool operator==(const PayoffOps& a, const PayoffOps& b);

 private:
  PayoffOps(PayoffKind kind, double constant, std::unique_ptr<PayoffOps> left, std::unique_ptr<PayoffOps> right);
  static PayoffOps binary(PayoffKind kind, PayoffOps left, PayoffOps right);

  PayoffKind kind_ = PayoffKind::Underlying;
  int depth_ = 1;
  double constant_ = 0.0;
  std::unique_ptr<PayoffOps> left_;
  std::unique_ptr<PayoffOps> right_;
};

extern template double PayoffOps::eval<double>(const double&) const;
extern template Dual PayoffOps::eval<Dual>(const Dual&) const;

// The check every capped or floored coupon passes. Constants must be finite ("Coupon
// payoff bounds must be finite"); a collar Max(Min(x, Constant cap), Constant floor) with
// floor > cap is "Coupon floor cannot exceed cap", checked before its sub-trees. Left
// sub-trees are checked before right ones; the first failure is thrown
// (CvError::InvalidValue).
void validate_coupon_payoff(const PayoffOps& payoff);

}  // namespace corvane
