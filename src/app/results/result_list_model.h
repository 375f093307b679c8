// The rows of one result list: a table model over ResultRows with the columns
// "名称", "大小" and "磁力链接", in a list of several engines' rows a
// fourth, "来源", the engines that gave each row, and last "做种" and "下载",
// the seeders and leechers a check of the row's swarm found (empty until
// checked). A checked row whose check has warnings shows "⚠" before its name
// and the warnings in the name's tooltip; cell() and copies keep the name as
// it is. Rows arrive in batches, one
// batch per result page or per run of pages, and each batch is inserted in
// one step. In a list of several engines a row whose info-hash (row_key) is
// listed already is not added again: its engine joins that row's sources and
// its link's trackers join that row's link instead. A row without a
// well-formed hash (key "") is a row of its own: it repeats no other, not
// even one of the same link, and is never marked new. The model knows the
// row of each key through sorting and the removal of repeats. The rows are
// held packed (PackedRow): each row's name is folded once, when it is packed
// (PackedBatch::pack, which a search's own threads may do), and rows() and
// row() write the rows out as ResultRows when asked. UI thread only, like
// every Qt model.
#ifndef KORVANE_APP_RESULT_LIST_MODEL_H_
#define KORVANE_APP_RESULT_LIST_MODEL_H_

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/results/packed_rows.h"
#include "torrent/result_row.h"
#include "torrent/swarm_result.h"

namespace korvane {

// What a filter reads of a row, made from what is kept with it without
// folding text again.
struct RowFilterKeys {
  std::string folded_name;           // fold_for_matching(name)
  std::optional<double> size_bytes;  // size_in_bytes(size)
  int seeders = -1;                  // of the row's check; -1 when unknown
};

class ResultListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumnCount = 3;  // without sources
  static constexpr int kMagnetColumn = 2;
  static constexpr int kSourcesColumn = 3;
  // What stands before the name of a row whose check has warnings.
  static constexpr const char* kWarningMark = "⚠ ";

  explicit ResultListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // Every row, written out; a copy.
  ResultTable rows() const;
  // Row `row`, which must be a row of the table, written out.
  ResultRow row(int row) const;
  // Text of cell (row, column), the sources column's as sources_text; ""
  // outside the table.
  std::string cell(int row, int column) const;
  // The filter keys of `row`, which must be a row of the table; the seeders
  // only when `with_seeders` (they take a look-up by the row's key).
  RowFilterKeys filter_keys(int row, bool with_seeders = false) const {
    const PackedRow& at = rows_[static_cast<size_t>(row)];
    return {at.folded_name(), at.size_bytes(), with_seeders ? seeders(row) : -1};
  }

  // The columns of the row texts: 3, or 4 with sources. The columns of the
  // checks follow them.
  int text_column_count() const { return lists_sources() ? kColumnCount + 1 : kColumnCount; }
  int seeders_column() const { return text_column_count(); }
  int leechers_column() const { return text_column_count() + 1; }

  // Keeps `check` for the rows of its torrent (by its hash) and shows it,
  // unless the torrent has a check made later. A check of no hash is dropped.
  void set_check(const SwarmResult& check);
  // The check kept for row `row`, or null.
  const SwarmResult* check_of(int row) const;
  // The seeders (leechers) of row `row`'s check; -1 when unknown.
  int seeders(int row) const;
  int leechers(int row) const;
  // The number of torrents with a check.
  size_t check_count() const { return checks_.size(); }

  // Empties the list. With `source_labels` (engine labels in engine order) it
  // becomes a list of several engines, with the column "来源"; without, a
  // list of three columns.
  void reset(std::vector<std::string> source_labels = {});
  void clear() { reset(); }
  bool lists_sources() const { return !source_labels_.empty(); }
  const std::vector<std::string>& source_labels() const { return source_labels_; }

  // Appends `batch` at the end in one insertion, as it is.
  void append_rows(const ResultTable& batch) { append_packed(PackedBatch::pack(batch)); }
  void append_packed(PackedBatch batch);
  // Appends the rows of `batch` whose key (row_key) no listed row has and no
  // earlier row of the batch has, in one insertion; every row without a hash
  // is appended. A search's list grows so and never loses a row it showed.
  void append_new_packed(PackedBatch batch);
  // The rows of engine `source` (an index into source_labels) in a list of
  // several engines: rows of new keys (and every row without a hash) are
  // appended in one insertion with that engine as their source; a known key's
  // row gets the engine added to its sources, in engine order, and the
  // trackers of the new row's link that its link lacks (merge_magnet_trackers,
  // its name and other texts staying), and its sources and link cells report
  // the change. A key twice in `batch` is listed once, its link with the
  // trackers of both. Returns the number of rows appended; nothing happens in
  // a list without sources.
  size_t merge_rows(size_t source, const ResultTable& batch) {
    return merge_packed(source, PackedBatch::pack(batch));
  }
  size_t merge_packed(size_t source, PackedBatch batch);
  // Drops every row whose key (row_key) repeats an earlier row's; every row
  // without a hash stays.
  void remove_repeated_rows();
  // Puts row order[i] at place i. `order` must be a permutation of the
  // present rows; otherwise nothing changes and the result is false.
  // Selections and other persistent indexes follow their rows.
  bool apply_order(const std::vector<size_t>& order);

  // The first row whose key (row_key) is `key`, or -1 (always for "").
  int row_of_key(std::string_view key) const;

  // Marks the rows of `keys` as new (not found by earlier searches of the
  // same keyword): drawn in bold. "" is no key and marks nothing. The marks
  // stay with the keys through sorting and the removal of repeats; reset()
  // drops them.
  void mark_new(const std::vector<std::string>& keys);
  bool is_new(int row) const;
  // The number of torrents marked new.
  int new_row_count() const { return static_cast<int>(new_keys_.size()); }

  // Grows with every change of the row set or order; a result computed on a
  // snapshot taken at an older revision is stale. A change of a row's
  // sources or of its link's trackers leaves it as it is.
  uint64_t revision() const { return revision_; }
  // Grows with every change but appending: while it stays, the rows of an
  // older snapshot are still the first rows, in the same order.
  uint64_t shape_revision() const { return shape_revision_; }

 private:
  // Appends the rows of `batch`, in one insertion.
  void insert_rows(PackedBatch batch);
  // Where the first row of `row`'s key is or belongs in key_slots_.
  size_t slot_of(const PackedRow& row) const;
  size_t slot_of_key(std::string_view key) const;
  // Makes row `row` the first of its key unless its key has one; true when
  // it became the first.
  bool index_row(int row);
  // Maps each key to the first of its rows, anew, and gives each first row
  // its new mark.
  void index_keys();
  // The first row of `row`'s key.
  int first_row_like(int row) const;
  // Adds source `source` to row `row` in engine order; false when it was there.
  bool add_source(int row, size_t source);
  // Adds the trackers of `from`'s link that row `row`'s link lacks; false
  // when it lacks none.
  bool add_trackers(int row, const PackedRow& from);
  // The index of the first label equal to source_labels_[source].
  size_t first_label_like(size_t source) const;

  std::vector<PackedRow> rows_;
  // The texts of rows_; a row no longer listed, or packed anew, leaves its
  // texts here until reset() or remove_repeated_rows().
  PackedTexts texts_;
  // Open addressing: 1 + the first row of a key, or 0 for none; its size is
  // a power of two, at most three quarters used.
  std::vector<uint32_t> key_slots_;
  size_t keyed_rows_ = 0;
  std::vector<std::string> source_labels_;
  std::unordered_set<std::string> new_keys_;             // keys marked new
  std::unordered_map<std::string, SwarmResult> checks_;  // by key
  uint64_t revision_ = 0;
  uint64_t shape_revision_ = 0;
};

}  // namespace korvane

#endif  // KORVANE_APP_RESULT_LIST_MODEL_H_
