#include "search/row_filter.h"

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

}  // namespace

RowFilter RowFilter::parse(std::string_view line) {
  RowFilter filter;
  // The line as the user typed it, width-folded, so that "＞１ＧＢ" works too.
  const std::string folded = fold_for_matching(line);
  std::vector<std::string_view> words = split_words(folded);
  for (size_t i = 0; i < words.size(); ++i) {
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
  return include_.empty() && exclude_.empty() && !min_bytes_ && !max_bytes_;
}

bool RowFilter::matches(const ResultRow& row) const {
  if (empty()) return true;
  const bool needs_name = !include_.empty() || !exclude_.empty();
  const bool needs_size = min_bytes_ || max_bytes_;
  return matches_folded(needs_name ? fold_for_matching(row.name) : std::string(),
                        needs_size ? size_in_bytes(row.size) : std::nullopt);
}

bool RowFilter::matches_folded(std::string_view folded_name,
                               std::optional<double> size_bytes) const {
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
