#include "search/row_merger.h"

#include <algorithm>

#include "search/info_hash.h"
#include "search/magnet_link.h"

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
    std::string key = row_key(row);
    // A row without a hash is told from no other: always a row of its own.
    auto [at, fresh] = key.empty() ? std::pair{index_.end(), true}
                                   : index_.try_emplace(std::move(key), rows_.size());
    if (fresh) {
      rows_.push_back(std::move(row));
      rows_.back().sources.clear();
      add_source(rows_.back(), engine);
      ++appended;
      continue;
    }
    ResultRow& known = rows_[at->second];
    known.magnet = merge_magnet_trackers(known.magnet, row.magnet);
    add_source(known, engine);
  }
  return appended;
}

}  // namespace korvane
