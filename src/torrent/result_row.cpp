#include "torrent/result_row.h"

#include <algorithm>
#include <ostream>
#include <string_view>
#include <unordered_set>

namespace korvane {

const std::string& ResultRow::column(int index) const {
  static const std::string kEmpty;
  switch (index) {
    case 0:
      return name;
    case 1:
      return size;
    case 2:
      return magnet;
    default:
      return kEmpty;
  }
}

bool add_source_in_engine_order(std::vector<std::string>& sources,
                                const std::vector<std::string>& labels, size_t engine) {
  const std::string& label = labels.at(engine);
  if (std::find(sources.begin(), sources.end(), label) != sources.end()) return false;
  auto place = std::find_if(sources.begin(), sources.end(), [&](const std::string& source) {
    auto at = std::find(labels.begin(), labels.end(), source);
    return static_cast<size_t>(at - labels.begin()) > engine;
  });
  sources.insert(place, label);
  return true;
}

void PrintTo(const ResultRow& row, std::ostream* out) {
  *out << "{\"" << row.name << "\", \"" << row.size << "\", \"" << row.magnet << "\"";
  for (const auto& [key, value] : row.extras) *out << ", " << key << "=\"" << value << "\"";
  *out << "}";
}

std::string sources_text(const ResultRow& row) {
  std::string text;
  for (const std::string& source : row.sources) text += (text.empty() ? "" : "、") + source;
  return text;
}

void remove_duplicate_rows(ResultTable& rows, int column) {
  // First decide, while no row moves, which rows stay; then close the gaps.
  std::vector<bool> keep(rows.size());
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) keep[i] = seen.insert(rows[i].column(column)).second;
  }
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!keep[i]) continue;
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
}

}  // namespace korvane
