#include "app/results/result_filter_model.h"

namespace korvane {
namespace {

bool same_filter(const RowFilter& a, const RowFilter& b) {
  return a.included() == b.included() && a.excluded() == b.excluded() &&
         a.min_bytes() == b.min_bytes() && a.max_bytes() == b.max_bytes() &&
         a.min_seeders() == b.min_seeders();
}

}  // namespace

ResultFilterModel::ResultFilterModel(ResultListModel* rows, QObject* parent)
    : QSortFilterProxyModel(parent), rows_(rows) {
  setSourceModel(rows_);
}

bool ResultFilterModel::set_filter_line(const QString& line) {
  line_ = line;
  RowFilter filter = RowFilter::parse(line.toStdString());
  if (same_filter(filter, filter_)) return false;
  filter_ = std::move(filter);
  // One pass over every row: the mapping is built anew, which costs a check
  // per row, where a filter change row by row would move rows one range at a
  // time. Selections follow their rows; a hidden row loses its selection.
  invalidate();
  return true;
}

bool ResultFilterModel::filterAcceptsRow(int source_row, const QModelIndex& source_parent) const {
  if (source_parent.isValid()) return false;
  if (filter_.empty()) return true;
  const RowFilterKeys keys = rows_->filter_keys(source_row, filter_.needs_seeders());
  return filter_.matches_folded(keys.folded_name, keys.size_bytes, keys.seeders);
}

int ResultFilterModel::model_row(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  return mapToSource(index(row, 0)).row();
}

ResultTable ResultFilterModel::shown_rows() const {
  ResultTable shown;
  const int count = rowCount();
  shown.reserve(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    shown.push_back(rows_->row(model_row(row)));
  }
  return shown;
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_result_filter_model.cpp"
