#include "search/row_merger.h"

#include <algorithm>

#include "search/info_hash.h"

namespace korvane {

RowMerger::RowMerger(std::vector<std::string> engine_labels) : labels_(std::move(engine_labels)) {}

void RowMerger::add_source(ResultRow& row, size_t engine) {
  const std::string& label = labels_.at(engine);
  if (std::find(row.sources.begin(), row.sources.end(), label) != row.sources.end()) return;
  // Keep engine order: before the first source of a later engine.
  auto place = std::find_if(row.sources.begin(), row.sources.end(), [&](const std::string& s) {
    auto at = std::find(labels_.begin(), labels_.end(), s);
    return static_cast<size_t>(at - labels_.begin()) > engine;
  });
  row.sources.insert(place, label);
}

size_t RowMerger::add(size_t engine, ResultTable rows) {
  size_t appended = 0;
  for (ResultRow& row : rows) {
    auto [at, fresh] = index_.try_emplace(row_key(row), rows_.size());
    if (fresh) {
      rows_.push_back(std::move(row));
      rows_.back().sources.clear();
      ++appended;
    }
    add_source(rows_[at->second], engine);
  }
  return appended;
}

}  // namespace korvane
