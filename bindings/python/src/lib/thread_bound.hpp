// ThreadBound: what every object bound to its creating thread carries (the pricing context,
// its element views, the extension classes, the trade classes): the creating thread, checked
// at the top of every method, and an access flag that refuses a conflicting borrow at once
// instead of waiting (a Python pricer calling back into the object that is calling it).
//
//   const auto access = self.bound.read("PricingContext");   // thread check, then shared access
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace corvane {

// The binding layer's borrow error: reaches Python as RuntimeError with its text.
class BorrowError : public std::runtime_error {
 public:
  explicit BorrowError(const std::string& what) : std::runtime_error(what) {}
};

// A thread-bound object used from a thread other than its creator's. It is the caller's
// mistake, not a fault of the library and not a failure of its inputs, so it reaches Python
// as RuntimeError, like a conflicting borrow of the same object: a caller may catch it, and
// it never takes the panic exception's road.
class WrongThreadError : public std::runtime_error {
 public:
  explicit WrongThreadError(const std::string& what) : std::runtime_error(what) {}
};

class ThreadBound {
 public:
  // Held for the duration of one call; releases its access when it goes.
  class Access {
   public:
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    Access(Access&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
    ~Access() { release(); }
    // Gives the access back early (before calling Python code that may re-enter).
    void release() noexcept;

   private:
    friend class ThreadBound;
    explicit Access(const ThreadBound* owner) : owner_(owner) {}
    const ThreadBound* owner_;
  };

  ThreadBound() : creator_(std::this_thread::get_id()) {}
  // A copy belongs to the thread that makes it and starts with no access held.
  ThreadBound(const ThreadBound&) : ThreadBound() {}
  ThreadBound& operator=(const ThreadBound&) { return *this; }

  // WrongThreadError "{type_name} is bound to the thread that created it and was used from
  // another thread" when the calling thread is not the creating one: the object's state is
  // not guarded for other threads.
  void check_thread(std::string_view type_name) const;
  // Thread check, then shared access: refused with BorrowError "Already mutably borrowed"
  // while exclusive access is held.
  [[nodiscard]] Access read(std::string_view type_name) const;
  // Thread check, then exclusive access: refused with BorrowError "Already borrowed" while
  // any access is held.
  [[nodiscard]] Access write(std::string_view type_name) const;

 private:
  std::thread::id creator_;
  // 0 free, n > 0 readers, -1 one writer. Only the creating thread ever changes it.
  mutable long borrows_ = 0;
};

}  // namespace corvane
