// The rows of a result list that pass its filter line, in the order of the
// list's model: a proxy over a ResultListModel that reads the keys the model
// keeps for each row, so that filtering folds no text. Rows that arrive are
// checked as they are inserted; a new filter checks every row in one pass.
// Sorting is the model's own (ResultListModel::apply_order); this proxy never
// sorts. UI thread only.
#ifndef KORVANE_APP_RESULT_FILTER_MODEL_H_
#define KORVANE_APP_RESULT_FILTER_MODEL_H_

#include <QSortFilterProxyModel>
#include <QString>

#include "app/results/result_list_model.h"
#include "torrent/row_filter.h"

namespace korvane {

class ResultFilterModel : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit ResultFilterModel(ResultListModel* rows, QObject* parent = nullptr);

  ResultListModel* result_model() const { return rows_; }

  // Reads `line` as a RowFilter (RowFilter::parse) and shows the rows that
  // pass it. False when the line means the filter already in force.
  bool set_filter_line(const QString& line);
  const QString& filter_line() const { return line_; }
  // True while the filter may hide rows (its line is not blank).
  bool active() const { return !filter_.empty(); }

  // The model row behind shown row `row`, or -1.
  int model_row(int row) const;
  // The shown rows, top to bottom.
  ResultTable shown_rows() const;

 protected:
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  ResultListModel* rows_;
  RowFilter filter_;
  QString line_;
};

}  // namespace korvane

#endif  // KORVANE_APP_RESULT_FILTER_MODEL_H_
