// The cleaning of a result page before its patterns run, with a record of
// where white space was taken out, so that a captured text can be read back
// with its inner spaces ("Ubuntu 22.04", not "Ubuntu22.04") while matching
// still runs on the cleaned text.
#ifndef KORVANE_ENGINE_PAGE_CLEANING_H_
#define KORVANE_ENGINE_PAGE_CLEANING_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/regex_object.h"

namespace korvane {

// (from, to): every occurrence of `from` becomes `to`.
using CleaningPair = std::pair<std::string, std::string>;

// A set of positions in a text, one bit each, so that it takes an eighth of
// the text's size however many positions it holds.
class PositionSet {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  void add(size_t pos);
  // The smallest position in the set at `pos` or after it; npos if none.
  size_t next(size_t pos) const;
  bool contains(size_t pos) const;
  bool empty() const { return words_.empty(); }

 private:
  // The cleaning passes write the words directly (page_cleaning.cpp). The
  // last word, when there is one, is never zero.
  friend struct PositionSetWriter;
  std::vector<uint64_t> words_;
};

struct CleanedPage {
  std::string text;
  // Positions in `text` where cleaning took white space out from between
  // text[pos - 1] and text[pos]. White space inside a piece that a later
  // pair removed whole (the spaces of a tag) does not count.
  PositionSet space_gaps;
  // A budget ended the cleaning before its last pass: the text is cleaned
  // only in part, and nothing should be read from it.
  bool stopped = false;
};

// True for a pair that removes white space only: `from` is made of spaces,
// tabs and line breaks, `to` is empty.
bool is_white_space_pair(const CleaningPair& pair);

// Applies the pairs in order, each to the result of the one before, ASCII
// letters compared regardless of case; the text is what replace_pairs gives.
// A pair that does not make the text longer works in place: a page passed
// with std::move is cleaned without a second copy. Pairs whose `from` is one
// byte ride along in the pass of the pair before them when that gives the
// same text and gaps (no `to` before them in that pass holds their byte), so
// the usual lists take one pass per multi-byte pair. `budget`, when given, is
// checked before each pass.
CleanedPage clean_page(std::string page, std::span<const CleaningPair> pairs,
                       const MatchBudget* budget = nullptr);

// page.text[begin, end) with one space put back at each gap strictly inside
// it, except where the text already has white space beside the gap.
std::string restore_spaces(const CleanedPage& page, size_t begin, size_t end);

}  // namespace korvane

#endif  // KORVANE_ENGINE_PAGE_CLEANING_H_
