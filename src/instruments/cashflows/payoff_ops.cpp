/*
 * Builds, copies, compares, evaluates and checks payoff trees, nearly all by recursion from a node
 * into its left and then its right sub-tree. Constant and Underlying are the leaves where that
 * recursion ends; the other kinds own two sub-trees. Binary nodes are made through one function
 * that enforces the depth limit, which bounds the recursion elsewhere. Building checks only depth,
 * so the values of constants are examined when validate_coupon_payoff is called.
 */
#include "instruments/cashflows/payoff_ops.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "utils/cv_error.hpp"

namespace corvane {

PayoffOps::PayoffOps(PayoffKind kind, double constant, std::unique_ptr<PayoffOps> left,
                     std::unique_ptr<PayoffOps> right)
    : kind_(kind), constant_(constant), left_(std::move(left)), right_(std::move(right)) {
  // Both sub-trees are given or neither is, so testing the left one is enough; a leaf keeps depth
  // 1.
  if (left_) depth_ = 1 + std::max(left_->depth_, right_->depth_);
}

PayoffOps PayoffOps::underlying() { return PayoffOps(PayoffKind::Underlying, 0.0, nullptr, nullptr); }

PayoffOps PayoffOps::constant(double value) { return PayoffOps(PayoffKind::Constant, value, nullptr, nullptr); }

PayoffOps PayoffOps::binary(PayoffKind kind, PayoffOps left, PayoffOps right) {
  // Tested before anything is allocated: depths 63 and 1 give 64 and pass, 64 and 1 give 65 and
  // throw.
  if (1 + std::max(left.depth_, right.depth_) > kMaxDepth) {
    throw CvError::invalid_value("Payoff expression nests deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  return PayoffOps(kind, 0.0, std::make_unique<PayoffOps>(std::move(left)),
                   std::make_unique<PayoffOps>(std::move(right)));
}

PayoffOps PayoffOps::max(PayoffOps left, PayoffOps right) {
  return binary(PayoffKind::Max, std::move(left), std::move(right));
}
PayoffOps PayoffOps::min(PayoffOps left, PayoffOps right) {
  return binary(PayoffKind::Min, std::move(left), std::move(right));
}
PayoffOps PayoffOps::mul(PayoffOps left, PayoffOps right) {
  return binary(PayoffKind::Mul, std::move(left), std::move(right));
}
PayoffOps PayoffOps::add(PayoffOps left, PayoffOps right) {
  return binary(PayoffKind::Add, std::move(left), std::move(right));
}
PayoffOps PayoffOps::sub(PayoffOps left, PayoffOps right) {
  return binary(PayoffKind::Sub, std::move(left), std::move(right));
}

PayoffOps::PayoffOps(const PayoffOps& other)
    : kind_(other.kind_),
      depth_(other.depth_),
      constant_(other.constant_),
      left_(other.left_ ? std::make_unique<PayoffOps>(*other.left_) : nullptr),
      right_(other.right_ ? std::make_unique<PayoffOps>(*other.right_) : nullptr) {}

PayoffOps& PayoffOps::operator=(const PayoffOps& other) {
  // The copy is complete before this node changes, so a failed allocation leaves the old tree
  // intact and a node can be assigned from its own sub-tree.
  if (this != &other) *this = PayoffOps(other);
  return *this;
}

// Equality is structural, not algebraic: x + 1 and 1 + x differ. A NaN constant makes a tree
// unequal even to itself.
bool operator==(const PayoffOps& a, const PayoffOps& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case PayoffKind::Constant:
      return a.constant_ == b.constant_;
    case PayoffKind::Underlying:
      return true;
    default:
      return *a.left_ == *b.left_ && *a.right_ == *b.right_;
  }
}

template <Scalar T>
T PayoffOps::eval(const T& x) const {
  switch (kind_) {
    case PayoffKind::Constant:
      return T(constant_);
    case PayoffKind::Underlying:
      return x;
    default:
      break;
  }
  // Left before right, as the tree reads.
  const T l = left_->eval(x);
  const T r = right_->eval(x);
  switch (kind_) {
    case PayoffKind::Max:
      // A tie keeps the left side, so for Max(x, 0.01) over Dual at x = 0.01 the result still
      // carries the derivative of x.
      return value(l) >= value(r) ? l : r;
    case PayoffKind::Min:
      return value(l) <= value(r) ? l : r;
    case PayoffKind::Mul:
      return T(l * r);
    case PayoffKind::Add:
      return T(l + r);
    default:
      return T(l - r);
  }
}

// The body of eval is visible only here, so another scalar type needs its own instantiation.
template double PayoffOps::eval<double>(const double&) const;
template Dual PayoffOps::eval<Dual>(const Dual&) const;

namespace {

bool is_constant(const PayoffOps* node) { return node != nullptr && node->kind() == PayoffKind::Constant; }

}  // namespace

void validate_coupon_payoff(const PayoffOps& payoff) {
  switch (payoff.kind()) {
    case PayoffKind::Constant:
      if (!std::isfinite(payoff.constant_value())) {
        throw CvError::invalid_value("Coupon payoff bounds must be finite");
      }
      return;
    case PayoffKind::Underlying:
      return;
    case PayoffKind::Max: {
      const PayoffOps* cap_node = payoff.left();
      // Only this exact shape is compared: a floor of 0.05 over a cap of 0.04 throws, equal bounds
      // pass, and a collar written as Min(Max(x, floor), cap) skips the comparison.
      if (cap_node->kind() == PayoffKind::Min && is_constant(cap_node->right()) && is_constant(payoff.right())) {
        // A NaN bound compares false here and is reported by the constant's own check.
        if (payoff.right()->constant_value() > cap_node->right()->constant_value()) {
          throw CvError::invalid_value("Coupon floor cannot exceed cap");
        }
      }
      break;
    }
    default:
      break;
  }
  validate_coupon_payoff(*payoff.left());
  validate_coupon_payoff(*payoff.right());
}

}  // namespace corvane
