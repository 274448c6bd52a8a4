/*
 * Keeps the borrow count of one thread-bound object. read and write compare the calling thread
 * with the creator before they look at borrows_, which is a plain number without a lock, then
 * refuse a conflict or record the borrow. The Access they return undoes it through release.
 */
#include "lib/thread_bound.hpp"

namespace corvane {

// Clearing owner_ makes a second call do nothing, so the destructor may follow an early release
// and a moved-from Access gives nothing back. Two readers go from 2 to 1; a writer goes from -1 to
// 0.
void ThreadBound::Access::release() noexcept {
  if (owner_ == nullptr) return;
  if (owner_->borrows_ < 0) {
    owner_->borrows_ = 0;
  } else {
    --owner_->borrows_;
  }
  owner_ = nullptr;
}

void ThreadBound::check_thread(std::string_view type_name) const {
  if (std::this_thread::get_id() != creator_) {
    throw WrongThreadError(std::string(type_name) +
                           " is bound to the thread that created it and was used from another thread");
  }
}

ThreadBound::Access ThreadBound::read(std::string_view type_name) const {
  check_thread(type_name);
  if (borrows_ < 0) throw BorrowError("Already mutably borrowed");
  ++borrows_;
  return Access(this);
}

ThreadBound::Access ThreadBound::write(std::string_view type_name) const {
  check_thread(type_name);
  // Readers block a writer as well, so a write nested inside a read of the same object is refused,
  // even on the same thread.
  if (borrows_ != 0) throw BorrowError("Already borrowed");
  borrows_ = -1;
  return Access(this);
}

}  // namespace corvane
