#include "search/page_cleaning.h"

#include <algorithm>

#include "text/text_utils.h"

namespace korvane {
namespace {

// One pair over `page`, carrying the gaps of the pairs before it along.
void apply_pair(CleanedPage& page, const CleaningPair& pair) {
  const auto& [from, to] = pair;
  if (from.empty()) return;
  const bool removes_space = is_white_space_pair(pair);
  const std::string& text = page.text;
  CleanedPage out;
  out.text.reserve(text.size());
  auto add_gap = [&out](size_t pos) {
    if (out.space_gaps.empty() || out.space_gaps.back() != pos) out.space_gaps.push_back(pos);
  };
  auto gap = page.space_gaps.begin();
  const auto gaps_end = page.space_gaps.end();
  // Copies text[at, stop) and the gaps at positions at..stop.
  auto copy_segment = [&](size_t at, size_t stop) {
    const size_t base = out.text.size();
    for (; gap != gaps_end && *gap <= stop; ++gap) add_gap(base + (*gap - at));
    out.text.append(text, at, stop - at);
  };

  size_t at = 0;
  for (size_t hit; (hit = find_text(text, from, at, false)) != std::string::npos;) {
    copy_segment(at, hit);
    const size_t end = hit + from.size();
    // Gaps inside the removed piece go with it; a piece of white space is
    // itself a gap.
    for (; gap != gaps_end && *gap < end; ++gap) {
    }
    if (removes_space) add_gap(out.text.size());
    out.text += to;
    at = end;
  }
  copy_segment(at, text.size());
  page = std::move(out);
}

}  // namespace

bool is_white_space_pair(const CleaningPair& pair) {
  return !pair.first.empty() && pair.second.empty() &&
         std::all_of(pair.first.begin(), pair.first.end(), is_ascii_white_space);
}

CleanedPage clean_page(std::string_view page, std::span<const CleaningPair> pairs) {
  CleanedPage cleaned{std::string(page), {}};
  for (const CleaningPair& pair : pairs) apply_pair(cleaned, pair);
  return cleaned;
}

std::string restore_spaces(const CleanedPage& page, size_t begin, size_t end) {
  const std::string& text = page.text;
  end = std::min(end, text.size());
  if (begin >= end) return "";
  std::string out;
  out.reserve(end - begin + 8);
  size_t at = begin;
  for (auto gap = std::upper_bound(page.space_gaps.begin(), page.space_gaps.end(), begin);
       gap != page.space_gaps.end() && *gap < end; ++gap) {
    out.append(text, at, *gap - at);
    if (!is_ascii_white_space(text[*gap - 1]) && !is_ascii_white_space(text[*gap])) out += ' ';
    at = *gap;
  }
  out.append(text, at, end - at);
  return out;
}

}  // namespace korvane
