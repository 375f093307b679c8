#include "app/results/result_list_model.h"

#include <QFont>
#include <QString>
#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "text/printable.h"
#include "torrent/magnet_link.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

const char* const kColumnTitles[] = {"名称", "大小", "磁力链接", "来源"};
const char* const kCheckColumnTitles[] = {"做种", "下载"};

bool is_permutation_of(const std::vector<size_t>& order, size_t n) {
  if (order.size() != n) return false;
  std::vector<bool> seen(n, false);
  for (size_t i : order) {
    if (i >= n || seen[i]) return false;
    seen[i] = true;
  }
  return true;
}

// Moves the elements of `items` to their places in `order`.
template <typename T>
void permute(std::vector<T>& items, const std::vector<size_t>& order) {
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

// `row` packed anew as `full` says, in a batch of its own, with its mark and
// its sources when they are bits.
PackedBatch repacked(const PackedRow& row, const ResultRow& full) {
  PackedBatch again = PackedBatch::pack({full});
  again.rows[0].set_marked(row.marked());
  if (row.sources_are_bits()) again.rows[0].set_source_bits(row.source_bits());
  return again;
}

// `row` with the trackers of `other`'s link that its link lacks, packed
// anew; nothing when it lacks none.
std::optional<PackedBatch> with_trackers_of(const PackedRow& row, const PackedRow& other) {
  if (other.bare_link()) return std::nullopt;  // no parameters, no trackers
  ResultRow full = row.unpack({});             // sources that are bits stay bits
  std::string merged = merge_magnet_trackers(full.magnet, other.magnet());
  if (merged == full.magnet) return std::nullopt;
  full.magnet = std::move(merged);
  return repacked(row, full);
}

}  // namespace

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return text_column_count() + 2;
}

namespace {

// A site's text as the list shows it: bidirectional controls (all encoded as
// E2 80 8E-8F, E2 80 AA-AE, E2 81 A6-A9 or D8 9C) and control characters are
// replaced, so the characters read in their true order ("bidi <U+202E>gpj.exe"
// never shows as "...exe.jpg"). Copies and exports keep the text as it is.
std::string shown_text(std::string text) {
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xD8 || b == 0xE2;
  });
  return plain ? text : printable(text);
}

}  // namespace

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int column = index.column();
  if (column >= seeders_column()) {
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
      const int count = column == seeders_column() ? seeders(index.row()) : leechers(index.row());
      return count < 0 ? QString() : QString::number(count);
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    QString text = QString::fromStdString(shown_text(cell(index.row(), column)));
    if (column != 0 || checks_.empty()) return text;
    const SwarmResult* check = check_of(index.row());
    if (check == nullptr || check->warnings.empty()) return text;
    if (role == Qt::DisplayRole) return QString::fromUtf8(kWarningMark) + text;
    for (const SwarmWarning& warning : check->warnings) {
      text += QStringLiteral("\n") + QString::fromUtf8(kWarningMark) +
              QString::fromStdString(warning.text);
    }
    return text;
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role == Qt::FontRole && is_new(index.row())) {
    QFont bold;
    bold.setBold(true);
    return bold;
  }
  return {};
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) {
    if (section >= seeders_column()) {
      return QString::fromUtf8(kCheckColumnTitles[section - seeders_column()]);
    }
    return QString::fromUtf8(kColumnTitles[section]);
  }
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

ResultTable ResultListModel::rows() const {
  ResultTable table;
  table.reserve(rows_.size());
  for (const PackedRow& each : rows_) table.push_back(each.unpack(source_labels_));
  return table;
}

ResultRow ResultListModel::row(int row) const {
  return rows_[static_cast<size_t>(row)].unpack(source_labels_);
}

void ResultListModel::set_check(const SwarmResult& check) {
  if (check.hash.empty()) return;
  const std::string key = row_key({"", "", std::string(kMagnetPrefix) + check.hash});
  if (key.empty()) return;
  auto [it, added] = checks_.try_emplace(key, check);
  if (!added) {
    if (it->second.checked_at > check.checked_at) return;
    it->second = check;
  }
  if (const int row = row_of_key(key); row >= 0) {
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
  }
}

const SwarmResult* ResultListModel::check_of(int row) const {
  if (checks_.empty() || row < 0 || row >= rowCount()) return nullptr;
  const std::string key = rows_[static_cast<size_t>(row)].key();
  if (key.empty()) return nullptr;
  auto it = checks_.find(key);
  return it == checks_.end() ? nullptr : &it->second;
}

int ResultListModel::seeders(int row) const {
  const SwarmResult* check = check_of(row);
  return check == nullptr ? -1 : check->seeders;
}

int ResultListModel::leechers(int row) const {
  const SwarmResult* check = check_of(row);
  return check == nullptr ? -1 : check->leechers;
}

std::string ResultListModel::cell(int row, int column) const {
  if (row < 0 || row >= rowCount()) return {};
  const PackedRow& at = rows_[static_cast<size_t>(row)];
  if (column == kSourcesColumn) {
    if (!lists_sources()) return {};
    if (!at.sources_are_bits()) return sources_text(at.unpack(source_labels_));
    std::string text;
    for (size_t i = 0; i < source_labels_.size() && i < PackedRow::kMaxSourceBits; ++i) {
      if ((at.source_bits() >> i) & 1) text += (text.empty() ? "" : "、") + source_labels_[i];
    }
    return text;
  }
  return at.column(column);
}

void ResultListModel::reset(std::vector<std::string> source_labels) {
  beginResetModel();
  rows_.clear();
  rows_.shrink_to_fit();
  texts_.clear();
  key_slots_.clear();
  keyed_rows_ = 0;
  new_keys_.clear();
  checks_.clear();
  source_labels_ = std::move(source_labels);
  ++revision_;
  ++shape_revision_;
  endResetModel();
}

size_t ResultListModel::slot_of(const PackedRow& row) const {
  const size_t mask = key_slots_.size() - 1;
  for (size_t slot = row.key_hash() & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = key_slots_[slot];
    if (held == 0 || rows_[held - 1].same_key(row)) return slot;
  }
}

size_t ResultListModel::slot_of_key(std::string_view key) const {
  const size_t mask = key_slots_.size() - 1;
  for (size_t slot = PackedRow::key_hash(key) & mask;; slot = (slot + 1) & mask) {
    const uint32_t held = key_slots_[slot];
    if (held == 0 || rows_[held - 1].has_key(key)) return slot;
  }
}

bool ResultListModel::index_row(int row) {
  if (!rows_[static_cast<size_t>(row)].hashed()) return true;  // a key of its own
  if (4 * (keyed_rows_ + 1) > 3 * key_slots_.size()) {
    // Grown and filled anew; the rows before `row` are the ones indexed.
    std::vector<uint32_t> old = std::move(key_slots_);
    key_slots_.assign(std::max<size_t>(64, 2 * old.size()), 0);
    for (uint32_t held : old) {
      if (held != 0) key_slots_[slot_of(rows_[held - 1])] = held;
    }
  }
  const size_t slot = slot_of(rows_[static_cast<size_t>(row)]);
  if (key_slots_[slot] != 0) return false;
  key_slots_[slot] = static_cast<uint32_t>(row) + 1;
  ++keyed_rows_;
  return true;
}

void ResultListModel::index_keys() {
  key_slots_.clear();
  keyed_rows_ = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    PackedRow& row = rows_[i];
    row.set_marked(false);
    if (index_row(static_cast<int>(i)) && !new_keys_.empty()) {
      row.set_marked(new_keys_.contains(row.key()));
    }
  }
}

int ResultListModel::first_row_like(int row) const {
  if (!rows_[static_cast<size_t>(row)].hashed()) return row;
  return static_cast<int>(key_slots_[slot_of(rows_[static_cast<size_t>(row)])]) - 1;
}

int ResultListModel::row_of_key(std::string_view key) const {
  if (key_slots_.empty() || key.empty()) return -1;
  return static_cast<int>(key_slots_[slot_of_key(key)]) - 1;
}

void ResultListModel::insert_rows(PackedBatch batch) {
  if (batch.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
  texts_.adopt(batch.rows);
  rows_.insert(rows_.end(), batch.rows.begin(), batch.rows.end());
  for (int i = first; i < rowCount(); ++i) {
    PackedRow& row = rows_[static_cast<size_t>(i)];
    row.set_marked(false);
    if (index_row(i) && !new_keys_.empty()) row.set_marked(new_keys_.contains(row.key()));
  }
  ++revision_;
  endInsertRows();
}

void ResultListModel::append_packed(PackedBatch batch) { insert_rows(std::move(batch)); }

void ResultListModel::append_new_packed(PackedBatch batch) {
  auto hash = [&](size_t i) { return batch.rows[i].key_hash(); };
  auto same = [&](size_t a, size_t b) { return batch.rows[a].same_key(batch.rows[b]); };
  std::unordered_set<size_t, decltype(hash), decltype(same)> batch_keys(batch.size(), hash, same);
  std::vector<PackedRow> kept;
  kept.reserve(batch.size());
  for (size_t i = 0; i < batch.rows.size(); ++i) {
    const PackedRow& row = batch.rows[i];
    if (row.hashed()) {
      const bool listed = !key_slots_.empty() && key_slots_[slot_of(row)] != 0;
      if (listed || !batch_keys.insert(i).second) continue;
    }
    kept.push_back(row);
  }
  // The texts of the rows left out stay in the batch's blocks.
  batch.rows = std::move(kept);
  insert_rows(std::move(batch));
}

size_t ResultListModel::first_label_like(size_t source) const {
  const auto at = std::find(source_labels_.begin(), source_labels_.end(), source_labels_[source]);
  return static_cast<size_t>(at - source_labels_.begin());
}

bool ResultListModel::add_source(int index, size_t source) {
  PackedRow& row = rows_[static_cast<size_t>(index)];
  const size_t bit = first_label_like(source);
  if (row.sources_are_bits() && bit < PackedRow::kMaxSourceBits) {
    if ((row.source_bits() >> bit) & 1) return false;
    row.set_source_bits(static_cast<PackedRow::SourceBits>(row.source_bits() | (1u << bit)));
    return true;
  }
  // Sources kept as texts (the row came with them, or there are more
  // engines than bits): added among the texts, and the row packed anew.
  ResultRow full = row.unpack(source_labels_);
  if (!add_source_in_engine_order(full.sources, source_labels_, source)) return false;
  PackedBatch again = PackedBatch::pack({full});
  again.rows[0].set_marked(row.marked());
  texts_.adopt(again.rows[0]);
  row = again.rows[0];
  return true;
}

bool ResultListModel::add_trackers(int index, const PackedRow& from) {
  PackedRow& row = rows_[static_cast<size_t>(index)];
  std::optional<PackedBatch> again = with_trackers_of(row, from);
  if (!again) return false;
  texts_.adopt(again->rows[0]);
  row = again->rows[0];
  return true;
}

size_t ResultListModel::merge_packed(size_t source, PackedBatch batch) {
  if (source >= source_labels_.size()) return 0;
  const size_t bit = first_label_like(source);
  PackedBatch fresh;
  fresh.blocks = std::move(batch.blocks);
  // The fresh rows with a hash by key, for a key twice in this batch.
  auto hash = [&](size_t i) { return fresh.rows[i].key_hash(); };
  auto same = [&](size_t a, size_t b) { return fresh.rows[a].same_key(fresh.rows[b]); };
  std::unordered_set<size_t, decltype(hash), decltype(same)> fresh_keys(batch.size(), hash, same);
  std::vector<int> sources_changed;
  std::vector<int> links_changed;
  for (const PackedRow& row : batch.rows) {
    if (const int known = row.hashed() && !key_slots_.empty()
                              ? static_cast<int>(key_slots_[slot_of(row)]) - 1
                              : -1;
        known >= 0) {
      if (add_source(known, source)) sources_changed.push_back(known);
      if (add_trackers(known, row)) links_changed.push_back(known);
      continue;
    }
    fresh.rows.push_back(row);
    if (row.hashed()) {
      if (const auto [first, added] = fresh_keys.insert(fresh.rows.size() - 1); !added) {
        fresh.rows.pop_back();  // twice in this batch
        PackedRow& kept = fresh.rows[*first];
        if (std::optional<PackedBatch> again = with_trackers_of(kept, row)) {
          kept = again->rows[0];
          std::move(again->blocks.begin(), again->blocks.end(), std::back_inserter(fresh.blocks));
        }
        continue;
      }
    }
    if (bit < PackedRow::kMaxSourceBits) {
      fresh.rows.back().set_source_bits(static_cast<PackedRow::SourceBits>(1u << bit));
    } else {
      ResultRow full = row.unpack(source_labels_);
      full.sources = {source_labels_[source]};
      PackedBatch again = PackedBatch::pack({full});
      fresh.rows.back() = again.rows[0];
      std::move(again.blocks.begin(), again.blocks.end(), std::back_inserter(fresh.blocks));
    }
  }
  for (auto [rows, column] :
       {std::pair{&sources_changed, kSourcesColumn}, std::pair{&links_changed, kMagnetColumn}}) {
    for (int row : *rows) {
      const QModelIndex cell_index = index(row, column);
      Q_EMIT dataChanged(cell_index, cell_index, {Qt::DisplayRole, Qt::ToolTipRole});
    }
  }
  const size_t added = fresh.size();
  insert_rows(std::move(fresh));
  return added;
}

void ResultListModel::mark_new(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (key.empty() || !new_keys_.insert(key).second) continue;
    const int row = row_of_key(key);
    if (row < 0) continue;
    rows_[static_cast<size_t>(row)].set_marked(true);
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
  }
}

bool ResultListModel::is_new(int row) const {
  return row >= 0 && row < rowCount() && !new_keys_.empty() &&
         rows_[static_cast<size_t>(first_row_like(row))].marked();
}

void ResultListModel::remove_repeated_rows() {
  // The rule of korvane::remove_repeated_rows: the first row of each key stays.
  std::vector<size_t> kept;
  kept.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (first_row_like(static_cast<int>(i)) == static_cast<int>(i)) kept.push_back(i);
  }
  if (kept.size() == rows_.size()) return;
  beginResetModel();
  permute(rows_, kept);
  // The texts of the rows that went are left behind.
  PackedTexts texts;
  texts.adopt(rows_);
  texts_ = std::move(texts);
  index_keys();
  ++revision_;
  ++shape_revision_;
  endResetModel();
}

bool ResultListModel::apply_order(const std::vector<size_t>& order) {
  if (!is_permutation_of(order, rows_.size())) return false;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> new_place(order.size());
  for (size_t i = 0; i < order.size(); ++i) new_place[order[i]] = static_cast<int>(i);
  permute(rows_, order);
  index_keys();
  ++revision_;
  ++shape_revision_;
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  for (const QModelIndex& index : before) {
    after.push_back(index.isValid() && index.row() < rowCount()
                        ? createIndex(new_place[static_cast<size_t>(index.row())], index.column())
                        : QModelIndex());
  }
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  return true;
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_result_list_model.cpp"
