#include "ad/block_list.hpp"

#include <sys/mman.h>

namespace corvane::block_list_detail {

void advise_huge_pages(void* region, std::size_t bytes) noexcept {
  // Only a hint: where transparent huge pages are off or the region is refused, the pages
  // come one at a time as before, so the result is not checked.
  (void)::madvise(region, bytes, MADV_HUGEPAGE);
}

}  // namespace corvane::block_list_detail
