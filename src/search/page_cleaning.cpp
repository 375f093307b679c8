#include "search/page_cleaning.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/text_utils.h"

namespace korvane {
namespace {

// One pair over `page`, carrying the gaps of the pairs before it along. The
// text is rewritten in place when `to` is no longer than `from`: the write
// position never passes the read position.
void apply_pair(CleanedPage& page, const CleaningPair& pair) {
  const auto& [from, to] = pair;
  if (from.empty()) return;
  // Without ASCII letters in `from` its bytes are looked for as they are.
  const bool exact = std::none_of(from.begin(), from.end(), [](char c) {
    return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z';
  });
  auto find = [&pair, exact](const std::string& text, size_t at) {
    return exact ? text.find(pair.first, at) : find_ignoring_ascii_case(text, pair.first, at);
  };
  // A pair that is not in the page changes neither the text nor the gaps.
  size_t hit = find(page.text, 0);
  if (hit == std::string::npos) return;
  const bool removes_space = is_white_space_pair(pair);
  const bool in_place = to.size() <= from.size();
  std::string& out = page.text;
  const std::string grown_source = in_place ? std::string() : out;
  const std::string& text = in_place ? out : grown_source;
  const size_t text_size = text.size();
  size_t written = 0;
  if (!in_place) out.clear();
  auto put = [&](const char* data, size_t n) {
    if (in_place) {
      // Up to the first change the text is already where it belongs.
      if (out.data() + written != data) std::memmove(out.data() + written, data, n);
    } else {
      out.append(data, n);
    }
    written += n;
  };

  const PositionSet old_gaps = std::move(page.space_gaps);
  PositionSet& gaps = page.space_gaps;
  gaps = PositionSet();
  size_t gap = old_gaps.next(0);
  // Copies text[at, stop) and the gaps at positions at..stop.
  auto copy_segment = [&](size_t at, size_t stop) {
    for (; gap != PositionSet::npos && gap <= stop; gap = old_gaps.next(gap + 1)) {
      gaps.add(written + (gap - at));
    }
    put(text.data() + at, stop - at);
  };

  size_t at = 0;
  for (; hit != std::string::npos; hit = find(text, at)) {
    copy_segment(at, hit);
    const size_t end = hit + from.size();
    // Gaps inside the removed piece go with it; a piece of white space is
    // itself a gap.
    while (gap != PositionSet::npos && gap < end) gap = old_gaps.next(gap + 1);
    if (removes_space) gaps.add(written);
    put(to.data(), to.size());
    at = end;
  }
  copy_segment(at, text_size);
  if (in_place) out.resize(written);
}

}  // namespace

void PositionSet::add(size_t pos) {
  const size_t word = pos / 64;
  if (word >= words_.size()) words_.resize(std::max(word + 1, words_.size() * 2));
  words_[word] |= uint64_t{1} << (pos % 64);
}

size_t PositionSet::next(size_t pos) const {
  size_t word = pos / 64;
  if (word >= words_.size()) return npos;
  uint64_t bits = words_[word] & (~uint64_t{0} << (pos % 64));
  while (bits == 0) {
    if (++word == words_.size()) return npos;
    bits = words_[word];
  }
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

bool is_white_space_pair(const CleaningPair& pair) {
  return !pair.first.empty() && pair.second.empty() &&
         std::all_of(pair.first.begin(), pair.first.end(), is_ascii_white_space);
}

CleanedPage clean_page(std::string page, std::span<const CleaningPair> pairs) {
  CleanedPage cleaned{std::move(page), {}};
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
  for (size_t gap = page.space_gaps.next(begin + 1); gap < end;
       gap = page.space_gaps.next(gap + 1)) {
    out.append(text, at, gap - at);
    if (!is_ascii_white_space(text[gap - 1]) && !is_ascii_white_space(text[gap])) out += ' ';
    at = gap;
  }
  out.append(text, at, end - at);
  return out;
}

}  // namespace korvane
