#include "torrent/row_merger.h"

#include "torrent/magnet_link.h"
#include "torrent/row_key.h"

namespace korvane {

RowMerger::RowMerger(std::vector<std::string> engine_labels) : labels_(std::move(engine_labels)) {}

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
      add_source_in_engine_order(rows_.back().sources, labels_, engine);
      ++appended;
      continue;
    }
    ResultRow& known = rows_[at->second];
    known.magnet = merge_magnet_trackers(known.magnet, row.magnet);
    add_source_in_engine_order(known.sources, labels_, engine);
  }
  return appended;
}

}  // namespace korvane
