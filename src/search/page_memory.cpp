#include "search/page_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvane {

ByteBudget& shared_page_bytes() {
  static ByteBudget* budget = [] {
#if defined(__GLIBC__)
    // Blocks from 1 MiB up are mapped apart and unmapped when freed. Left to
    // itself glibc raises this threshold after each such block is freed (up
    // to 32 MiB), after which page bodies stay in each worker's heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    return new ByteBudget(kSharedPageBytes);
  }();
  return *budget;
}

}  // namespace korvane
