/*
 * Backs a result table whose rows live in rows_, with the parallel vectors keys_ (filter keys) and
 * row_keys_ (one key per row) kept index-aligned, and with key_rows_ mapping each key to the first
 * row that holds it. Rows enter only through insert_rows: append_rows adds them as they are, while
 * merge_rows adds the calling source's label to rows whose key is already present and appends only
 * the unseen ones. remove_repeated_rows and apply_order move all three vectors by one permutation
 * and then rebuild key_rows_ through index_keys. revision_ grows on every change, shape_revision_
 * on every change but an insertion, and rows whose key went through mark_new are shown bold.
 */
#include "app/result_list_model.h"

#include <QFont>
#include <QString>
#include <algorithm>
#include <unordered_set>

#include "search/info_hash.h"
#include "text/size_text.h"
#include "text/text_fold.h"

namespace korvane {
namespace {

// Indexed by section in headerData after the check against columnCount(), so the fourth title is
// read only while the sources column is shown.
const char* const kColumnTitles[] = {"名称", "大小", "磁力链接", "来源"};

// True when order holds each of 0..n-1 exactly once; for n=3, {1,0,2} passes, {0,0,1} fails on the
// repeat and {0,1,3} fails the range check.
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
  // Slot i receives items[order[i]], so order {2,0} over {a,b,c} gives {c,a}; an order shorter
  // than items drops the rest, which remove_repeated_rows relies on.
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace

ResultListModel::ResultListModel(QObject* parent) : QAbstractTableModel(parent) {}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // The extra column beyond kColumnCount is filled by cell() from the row's source labels.
  return lists_sources() ? kColumnCount + 1 : kColumnCount;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    // The tooltip carries the same text, so a cell the view cuts short can still be read whole.
    return QString::fromStdString(cell(index.row(), index.column()));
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
  if (role == Qt::DisplayRole) return QString::fromUtf8(kColumnTitles[section]);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

std::string ResultListModel::cell(int row, int column) const {
  if (row < 0 || row >= rowCount()) return {};
  const ResultRow& at = rows_[static_cast<size_t>(row)];
  // The sources column is not a ResultRow column; while sources are not listed it reads as empty
  // text.
  if (column == kSourcesColumn) return lists_sources() ? sources_text(at) : std::string();
  return at.column(column);
}

// Also drops the new-row marks and takes the labels that merge_rows and add_source index by source
// number; both revisions grow because nothing of an older snapshot survives.
void ResultListModel::reset(std::vector<std::string> source_labels) {
  beginResetModel();
  rows_.clear();
  keys_.clear();
  row_keys_.clear();
  key_rows_.clear();
  new_keys_.clear();
  source_labels_ = std::move(source_labels);
  ++revision_;
  ++shape_revision_;
  endResetModel();
}

// batch_keys must hold one key per batch row, in order. With rows 0..2 present, a batch of two
// becomes rows 3 and 4; try_emplace leaves a key that is already mapped on its earlier row. Only
// revision_ grows, so appending keeps shape_revision_.
void ResultListModel::insert_rows(const ResultTable& batch, std::vector<std::string> batch_keys) {
  if (batch.empty()) return;
  const int first = rowCount();
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
  rows_.insert(rows_.end(), batch.begin(), batch.end());
  for (size_t i = 0; i < batch.size(); ++i) {
    keys_.push_back({fold_for_matching(batch[i].name), size_in_bytes(batch[i].size)});
    key_rows_.try_emplace(batch_keys[i], first + static_cast<int>(i));
    row_keys_.push_back(std::move(batch_keys[i]));
  }
  ++revision_;
  endInsertRows();
}

void ResultListModel::append_rows(const ResultTable& batch) {
  std::vector<std::string> batch_keys;
  batch_keys.reserve(batch.size());
  for (const ResultRow& row : batch) batch_keys.push_back(row_key(row));
  insert_rows(batch, std::move(batch_keys));
}

bool ResultListModel::add_source(ResultRow& row, size_t source) const {
  // source must index source_labels_, which merge_rows checks before calling; a label already on
  // the row changes nothing and gives false.
  const std::string& label = source_labels_[source];
  if (std::find(row.sources.begin(), row.sources.end(), label) != row.sources.end()) return false;
  // Before the first source of a later engine.
  auto place = std::find_if(row.sources.begin(), row.sources.end(), [&](const std::string& s) {
    // A label not in source_labels_ gives its size, so it counts as later. With labels {A,B,C} and
    // row sources {A,C}, adding B (source 1) stops at C (place 2 > 1), giving {A,B,C}.
    auto at = std::find(source_labels_.begin(), source_labels_.end(), s);
    return static_cast<size_t>(at - source_labels_.begin()) > source;
  });
  row.sources.insert(place, label);
  return true;
}

// Returns the number of rows appended; an out-of-range source changes nothing and returns 0. A
// known key only gains the label and reports its sources cell as changed, while a new key is
// appended with that label as its only source.
size_t ResultListModel::merge_rows(size_t source, const ResultTable& batch) {
  if (source >= source_labels_.size()) return 0;
  ResultTable fresh;
  std::vector<std::string> fresh_keys;
  std::unordered_set<std::string> fresh_seen;
  std::vector<int> changed;
  for (const ResultRow& row : batch) {
    std::string key = row_key(row);
    if (auto known = key_rows_.find(key); known != key_rows_.end()) {
      if (add_source(rows_[static_cast<size_t>(known->second)], source)) {
        changed.push_back(known->second);
      }
      continue;
    }
    if (!fresh_seen.insert(key).second) continue;  // twice in this batch
    fresh.push_back(row);
    fresh.back().sources = {source_labels_[source]};
    fresh_keys.push_back(std::move(key));
  }
  for (int row : changed) {
    const QModelIndex cell_index = index(row, kSourcesColumn);
    Q_EMIT dataChanged(cell_index, cell_index, {Qt::DisplayRole, Qt::ToolTipRole});
  }
  insert_rows(fresh, std::move(fresh_keys));
  return fresh.size();
}

void ResultListModel::mark_new(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    // A key already marked is skipped, so a repeated call emits nothing. A key with no row yet is
    // still kept, and its row shows bold when it arrives, without a signal.
    if (!new_keys_.insert(key).second) continue;
    const int row = row_of_key(key);
    if (row >= 0) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::FontRole});
  }
}

bool ResultListModel::is_new(int row) const {
  // The emptiness check skips the set lookup while no row has been marked.
  return row >= 0 && row < rowCount() && !new_keys_.empty() &&
         new_keys_.contains(row_keys_[static_cast<size_t>(row)]);
}

// Rebuilds the map after a reorder or removal; for a key shared by several rows, the lowest row
// wins.
void ResultListModel::index_keys() {
  key_rows_.clear();
  key_rows_.reserve(row_keys_.size());
  for (size_t i = 0; i < row_keys_.size(); ++i) {
    key_rows_.try_emplace(row_keys_[i], static_cast<int>(i));
  }
}

// Keys a,b,a,c give kept {0,1,3}; when nothing repeats, the model is left alone and no reset is
// sent.
void ResultListModel::remove_repeated_rows() {
  // The rule of korvane::remove_repeated_rows: the first row of each key stays.
  std::vector<size_t> kept;
  kept.reserve(rows_.size());
  {
    // The views point into row_keys_, which stays untouched until this block ends and before
    // permute moves its strings.
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (seen.insert(row_keys_[i]).second) kept.push_back(i);
    }
  }
  if (kept.size() == rows_.size()) return;
  beginResetModel();
  permute(rows_, kept);
  permute(keys_, kept);
  permute(row_keys_, kept);
  index_keys();
  ++revision_;
  ++shape_revision_;
  endResetModel();
}

// An order taken before a batch arrived has the wrong length and is refused here, with no signal
// and no revision change.
bool ResultListModel::apply_order(const std::vector<size_t>& order) {
  if (!is_permutation_of(order, rows_.size())) return false;
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> new_place(order.size());
  // new_place inverts order: with order {1,0,2}, old row 0 lands at place 1.
  for (size_t i = 0; i < order.size(); ++i) new_place[order[i]] = static_cast<int>(i);
  permute(rows_, order);
  permute(keys_, order);
  permute(row_keys_, order);
  index_keys();
  ++revision_;
  ++shape_revision_;
  // Persistent indexes still carry old row numbers here; each maps through new_place and keeps its
  // column, and one past the rows becomes invalid.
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

// Gives -1 for a key that no row holds.
int ResultListModel::row_of_key(const std::string& key) const {
  auto found = key_rows_.find(key);
  return found == key_rows_.end() ? -1 : found->second;
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_result_list_model.cpp"
