#include "torrent/row_filter.h"

#include <algorithm>

#include "text/size_text.h"
#include "text/text_fold.h"
#include "text/text_utils.h"

namespace korvane {
namespace {

// "500MB-4GB": both ends readable sizes.
bool read_range(std::string_view word, std::optional<double>& low, std::optional<double>& high) {
  for (size_t dash = word.find('-'); dash != std::string_view::npos;
       dash = word.find('-', dash + 1)) {
    auto from = size_in_bytes(word.substr(0, dash));
    auto to = size_in_bytes(word.substr(dash + 1));
    if (from && to) {
      low = from;
      high = to;
      return true;
    }
  }
  return false;
}

constexpr std::string_view kSeedersWord = "做种";

// "做种>N", "做种>=N", "做种 > N", "做种>= N": the fewest seeders, read from
// words[i] on; `i` is left on the last word taken.
std::optional<int> read_seeders(const std::vector<std::string_view>& words, size_t& i) {
  if (!words[i].starts_with(kSeedersWord)) return std::nullopt;
  std::string text(words[i].substr(kSeedersWord.size()));
  size_t last = i;
  // The comparison and the number may be words of their own.
  while (last + 1 < words.size() && (text.empty() || text == ">" || text == ">=")) {
    text += words[++last];
  }
  int strict = 1;
  if (text.starts_with(">=")) {
    strict = 0;
    text.erase(0, 2);
  } else if (text.starts_with('>')) {
    text.erase(0, 1);
  } else {
    return std::nullopt;
  }
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  i = last;
  return std::stoi(text) + strict;
}

}  // namespace

RowFilter RowFilter::parse(std::string_view line) {
  RowFilter filter;
  // The line as the user typed it, width-folded, so that "＞１ＧＢ" works too.
  const std::string folded = fold_for_matching(line);
  std::vector<std::string_view> words = split_words(folded);
  for (size_t i = 0; i < words.size(); ++i) {
    if (auto seeders = read_seeders(words, i)) {
      filter.min_seeders_ = seeders;
      continue;
    }
    std::string_view word = words[i];
    std::string_view comparison;
    for (std::string_view op : {">=", "<=", ">", "<"}) {
      if (word.starts_with(op)) {
        comparison = op;
        break;
      }
    }
    if (!comparison.empty()) {
      std::string size(word.substr(comparison.size()));
      // "> 1GB", "> 1 GB": the size goes on in the next words.
      if (size.empty() && i + 1 < words.size() && size_in_bytes(words[i + 1])) size = words[++i];
      if (i + 1 < words.size() && size_in_bytes(size + " " + std::string(words[i + 1]))) {
        size += " " + std::string(words[++i]);
      }
      if (auto bytes = size_in_bytes(size)) {
        (comparison[0] == '>' ? filter.min_bytes_ : filter.max_bytes_) = bytes;
        continue;
      }
    }
    if (read_range(word, filter.min_bytes_, filter.max_bytes_)) continue;
    if (word.size() > 1 && word.starts_with('-')) {
      filter.exclude_.emplace_back(word.substr(1));
    } else if (word != "-") {
      filter.include_.emplace_back(word);
    }
  }
  return filter;
}

void RowFilter::include_word(std::string_view word) {
  // The words are views into the folded text: it must outlive the loop.
  const std::string folded = fold_for_matching(word);
  for (std::string_view w : split_words(folded)) include_.emplace_back(w);
}

void RowFilter::exclude_word(std::string_view word) {
  const std::string folded = fold_for_matching(word);
  for (std::string_view w : split_words(folded)) exclude_.emplace_back(w);
}

bool RowFilter::empty() const {
  return include_.empty() && exclude_.empty() && !min_bytes_ && !max_bytes_ && !min_seeders_;
}

bool RowFilter::matches(const ResultRow& row, int seeders) const {
  if (empty()) return true;
  const bool needs_name = !include_.empty() || !exclude_.empty();
  const bool needs_size = min_bytes_ || max_bytes_;
  return matches_folded(needs_name ? fold_for_matching(row.name) : std::string(),
                        needs_size ? size_in_bytes(row.size) : std::nullopt, seeders);
}

bool RowFilter::matches_folded(std::string_view folded_name, std::optional<double> size_bytes,
                               int seeders) const {
  if (min_seeders_ && (seeders < 0 || seeders < *min_seeders_)) return false;
  for (const std::string& word : include_) {
    if (folded_name.find(word) == std::string_view::npos) return false;
  }
  for (const std::string& word : exclude_) {
    if (folded_name.find(word) != std::string_view::npos) return false;
  }
  if (min_bytes_ || max_bytes_) {
    if (!size_bytes) return false;
    if (min_bytes_ && *size_bytes < *min_bytes_) return false;
    if (max_bytes_ && *size_bytes > *max_bytes_) return false;
  }
  return true;
}

}  // namespace korvane
