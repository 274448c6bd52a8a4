#include "lib/thread_bound.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "utils/internal_fault.hpp"

namespace corvane {
namespace {

template <class Action>
void expect_borrow_error(Action action, const char* text) {
  try {
    action();
    ADD_FAILURE() << "no BorrowError";
  } catch (const BorrowError& e) {
    EXPECT_STREQ(e.what(), text);
  }
}

TEST(ThreadBound, ReadersShareButAWriterIsAlone) {
  const ThreadBound bound;
  {
    const auto first = bound.read("Thing");
    const auto second = bound.read("Thing");
    expect_borrow_error([&] { (void)bound.write("Thing"); }, "Already borrowed");
  }
  {
    const auto writer = bound.write("Thing");
    expect_borrow_error([&] { (void)bound.read("Thing"); }, "Already mutably borrowed");
    expect_borrow_error([&] { (void)bound.write("Thing"); }, "Already borrowed");
  }
  EXPECT_NO_THROW((void)bound.write("Thing"));  // every access above was given back
}

TEST(ThreadBound, ReleasingEarlyLetsAReentrantCallerWrite) {
  const ThreadBound bound;
  auto reader = bound.read("Thing");
  reader.release();
  EXPECT_NO_THROW((void)bound.write("Thing"));
  reader.release();  // a second release gives nothing back twice
  const auto writer = bound.write("Thing");
  expect_borrow_error([&] { (void)bound.read("Thing"); }, "Already mutably borrowed");
}

TEST(ThreadBound, AnotherThreadIsAFaultNamingTheClass) {
  const ThreadBound bound;
  std::string fault;
  std::thread other([&] {
    try {
      (void)bound.read("PricingContext");
    } catch (const InternalFault& e) {
      fault = e.what();
    }
  });
  other.join();
  EXPECT_EQ(fault, "PricingContext is bound to the thread that created it and was used from another thread");
}

TEST(ThreadBound, ACopyBelongsToTheCopyingThreadAndHoldsNoAccess) {
  const ThreadBound original;
  const auto writer = original.write("Thing");
  std::string fault = "none";
  std::thread other([&] {
    const ThreadBound copy = original;
    try {
      (void)copy.write("Thing");
    } catch (const std::exception& e) {
      fault = e.what();
    }
  });
  other.join();
  EXPECT_EQ(fault, "none");
}

}  // namespace
}  // namespace corvane
