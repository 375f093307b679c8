/*
 * Computes a display order (row indices) for a ResultTable sorted on one column, so the rows
 * themselves never move. The name column sorts by the GBK bytes of each name. The size column
 * sorts by parsed byte counts, with unreadable sizes placed after all readable ones. Any other
 * column keeps list order. An optional atomic flag is polled once per row while keys are built and
 * again after sorting, so a long sort can be abandoned. SortDirections keeps a per-column
 * direction that flips on each request. sorted_count_order orders counts, treating negative values
 * as unknown.
 */
#include "sort/column_sort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

#include "text/size_text.h"
#include "text/text_utils.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

// A size key: readable sizes by value, unreadable ones after all of them.
struct SizeKey {
  bool readable;
  double bytes;
};

// A null pointer means the work can never be cancelled.
bool is_cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

std::vector<size_t> identity_order(size_t count) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  return order;
}

// Computes one key per row; nothing when cancelled on the way.
template <typename Key, typename MakeKey>
std::optional<std::vector<Key>> row_keys(const ResultTable& rows, MakeKey make_key,
                                         const std::atomic<bool>* cancel) {
  std::vector<Key> keys;
  keys.reserve(rows.size());
  for (const ResultRow& row : rows) {
    // The flag is checked before each row, so a cancel stops at most one key computation late.
    if (is_cancelled(cancel)) return std::nullopt;
    keys.push_back(make_key(row));
  }
  return keys;
}

// A name key in the sort: its first eight bytes as a big-endian number, so
// that most comparisons settle without reaching the key's bytes elsewhere in
// memory, then the whole key.
struct NameEntry {
  uint64_t head;
  std::string_view key;
  size_t row;
};

// Packs the first eight bytes into a big-endian number and pads short keys with zero bytes. For
// example, "ab" gives 0x6162000000000000. Comparing heads therefore agrees with comparing the
// first eight bytes.
uint64_t key_head(std::string_view key) {
  uint64_t head = 0;
  for (size_t i = 0; i < 8; ++i) {
    head = (head << 8) | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0u);
  }
  return head;
}

bool entry_less(const NameEntry& a, const NameEntry& b) {
  if (a.head != b.head) return a.head < b.head;
  // The full key is only compared when the heads tie, for example for equal prefixes or keys
  // shorter than eight bytes.
  return a.key < b.key;
}

std::optional<std::vector<size_t>> name_order(const ResultTable& rows, bool ascending,
                                              const std::atomic<bool>* cancel) {
  // The entries below hold string_views into these keys, so the keys must outlive the sort.
  const auto keys = row_keys<std::string>(
      rows, [](const ResultRow& row) { return name_sort_key(row.name); }, cancel);
  if (!keys) return std::nullopt;
  std::vector<NameEntry> entries;
  entries.reserve(keys->size());
  for (size_t i = 0; i < keys->size(); ++i) {
    entries.push_back({key_head((*keys)[i]), (*keys)[i], i});
  }
  if (ascending) {
    std::stable_sort(entries.begin(), entries.end(), entry_less);
  } else {
    // Descending swaps the arguments. stable_sort still keeps rows with equal keys in list order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const NameEntry& a, const NameEntry& b) { return entry_less(b, a); });
  }
  std::vector<size_t> order;
  order.reserve(entries.size());
  for (const NameEntry& entry : entries) order.push_back(entry.row);
  return order;
}

std::optional<std::vector<size_t>> size_order(const ResultTable& rows, bool ascending,
                                              const std::atomic<bool>* cancel) {
  auto keys = row_keys<SizeKey>(
      rows,
      [](const ResultRow& row) {
        const std::optional<double> bytes = size_in_bytes(row.size);
        return SizeKey{bytes.has_value(), bytes.value_or(0.0)};
      },
      cancel);
  if (!keys) return std::nullopt;
  // The readable sizes as (bytes, row) side by side, sorted by bytes and then
  // by row, which keeps equal sizes in list order in both directions; the
  // unreadable ones after them, in list order.
  std::vector<std::pair<double, size_t>> readable;
  readable.reserve(keys->size());
  std::vector<size_t> unreadable;
  for (size_t i = 0; i < keys->size(); ++i) {
    if ((*keys)[i].readable) {
      readable.emplace_back((*keys)[i].bytes, i);
    } else {
      unreadable.push_back(i);
    }
  }
  if (ascending) {
    // Pairs compare by bytes and then by row index, so equal sizes stay in list order.
    std::sort(readable.begin(), readable.end());
  } else {
    std::sort(readable.begin(), readable.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? b.first < a.first : a.second < b.second;
    });
  }
  std::vector<size_t> order;
  order.reserve(keys->size());
  for (const auto& entry : readable) order.push_back(entry.second);
  order.insert(order.end(), unreadable.begin(), unreadable.end());
  return order;
}

}  // namespace

std::string name_sort_key(std::string_view name) { return utf8_to_gbk(name); }

// With no cancel flag, none of the paths returns nothing, so the dereference always has a value.
std::vector<size_t> sorted_order(const ResultTable& rows, int column, bool ascending) {
  return *sorted_order(rows, column, ascending, nullptr);
}

std::optional<std::vector<size_t>> sorted_order(const ResultTable& rows, int column, bool ascending,
                                                const std::atomic<bool>* cancel) {
  std::optional<std::vector<size_t>> order;
  if (column == kNameColumn) {
    order = name_order(rows, ascending, cancel);
  } else if (column == kSizeColumn) {
    order = size_order(rows, ascending, cancel);
  } else {
    order = identity_order(rows.size());
  }
  // A cancel raised during sorting discards the order that has already been computed.
  if (is_cancelled(cancel)) return std::nullopt;
  return order;
}

bool SortDirections::next_ascending(int column) {
  // Flips the stored direction and returns the new value.
  if (column == kNameColumn) return name_ascending_ = !name_ascending_;
  if (column == kSizeColumn) return size_ascending_ = !size_ascending_;
  // Other columns always report ascending and keep no state.
  return true;
}

bool SortDirections::last_ascending(int column) const {
  if (column == kNameColumn) return name_ascending_;
  if (column == kSizeColumn) return size_ascending_;
  return false;
}

// Negative counts count as unknown and go after every known count, in list order. For example, {5,
// -1, 2} gives {2, 0, 1} ascending and {0, 2, 1} descending.
std::vector<size_t> sorted_count_order(const std::vector<int>& counts, bool ascending) {
  std::vector<size_t> order(counts.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&counts, ascending](size_t a, size_t b) {
    const int x = counts[a];
    const int y = counts[b];
    if ((x < 0) != (y < 0)) return y < 0;  // known before unknown
    if (x < 0) return false;
    return ascending ? x < y : y < x;
  });
  return order;
}

}  // namespace korvane
