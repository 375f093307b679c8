// What the pages being read may hold, alone and together. A page's body,
// its decoded text and its cleaned text are held at once while it is read
// (about two and a half times the body), so the pages of every search of a
// process take their bodies' bytes from one budget (SearchOptions::page_bytes):
// pages of tens of kilobytes never wait for it, while pages near the largest
// size allowed are read one or two at a time.
#ifndef KORVANE_SEARCH_PAGE_MEMORY_H_
#define KORVANE_SEARCH_PAGE_MEMORY_H_

#include <cstddef>

#include "web/byte_budget.h"

namespace korvane {

// The size a result page may have unless the user allows more; result
// pages are tens of kilobytes.
inline constexpr std::size_t kDefaultPageBytes = std::size_t{8} << 20;
// The most the user may allow (korvane-search --max-page).
inline constexpr std::size_t kLargestPageBytes = std::size_t{64} << 20;
// The bytes the pages of all searches hold together beside the oldest page,
// which may take up to kLargestPageBytes on its own: at most 88 MiB of
// bodies, about 250 MB while they are read.
inline constexpr std::size_t kSharedPageBytes = std::size_t{24} << 20;

// The budget shared by every search of this process. Its first call also
// has glibc hand large blocks back to the system as soon as they are freed
// (instead of keeping them in the freeing worker's heap, where a page's
// bytes would stay taken after the page has given them back).
ByteBudget& shared_page_bytes();

}  // namespace korvane

#endif  // KORVANE_SEARCH_PAGE_MEMORY_H_
