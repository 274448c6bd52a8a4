/*
 * Checks the access rules of ThreadBound: many readers or one writer at a time, and only on the
 * thread that made the object. Reads and writes return guards that hold the access while they
 * live. A named guard therefore keeps it to the end of its block, while a call cast to void gives
 * it back at once.
 */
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
    // A refused writer gets the same text whether readers or a writer stand in its way; only a
    // refused read says "mutably".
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

// The caller's mistake, not a fault of the library: the error is no InternalFault, so it
// never becomes the panic exception.
TEST(ThreadBound, AnotherThreadIsAWrongThreadErrorNamingTheClass) {
  const ThreadBound bound;
  std::string read_error, write_error;
  bool internal_fault = false;
  std::thread other([&] {
    // Each round catches its own error, so the refused read does not keep the write from being
    // tried.
    for (auto* error : {&read_error, &write_error}) {
      try {
        if (error == &read_error) {
          (void)bound.read("PricingContext");
        } else {
          (void)bound.write("PricingContext");
        }
      } catch (const WrongThreadError& e) {
        *error = e.what();
      } catch (const InternalFault&) {
        internal_fault = true;
      }
    }
  });
  // The strings and the flag have no lock; joining first makes the reads below well ordered.
  other.join();
  EXPECT_FALSE(internal_fault);
  const std::string expected = "PricingContext is bound to the thread that created it and was used from another thread";
  EXPECT_EQ(read_error, expected);
  EXPECT_EQ(write_error, expected);
  EXPECT_NO_THROW((void)bound.write("PricingContext"));  // the refused calls took no access
}

TEST(ThreadBound, ACopyBelongsToTheCopyingThreadAndHoldsNoAccess) {
  const ThreadBound original;
  const auto writer = original.write("Thing");
  std::string fault = "none";
  std::thread other([&] {
    // Copied on the other thread while the original is still being written, so neither the owner
    // nor the open access may carry over.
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
