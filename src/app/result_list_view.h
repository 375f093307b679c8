// A result list: a table view over its own ResultListModel, seen through its
// filter (ResultFilterModel), with the columns "名称" (273 px), "大小" (75 px)
// and "磁力链接" (400 px), rows selected whole, one at a time, and a header
// that takes clicks. The hidden template list of the welcome tab and every
// search tab's list are made alike. Rows are named by their place in the
// model unless said otherwise. UI thread only.
#ifndef KORVANE_APP_RESULT_LIST_VIEW_H_
#define KORVANE_APP_RESULT_LIST_VIEW_H_

#include <QTableView>

#include "app/result_filter_model.h"
#include "app/result_list_model.h"

namespace korvane {

class ResultListView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kWidth = 752;
  static constexpr int kHeight = 449;

  explicit ResultListView(QWidget* parent = nullptr);

  ResultListModel* result_model() const { return model_; }
  ResultFilterModel* filter_model() const { return filter_; }
  // The model row of the selected row (a shown one), or -1 when no row is
  // selected.
  int selected_row() const;
  // The rows shown, top to bottom, and their number.
  ResultTable shown_rows() const { return filter_->shown_rows(); }
  int shown_row_count() const { return filter_->rowCount(); }

  // The keyword the list was searched for; "" for the template list.
  const QString& keyword() const { return keyword_; }
  void set_keyword(const QString& keyword) { keyword_ = keyword; }

 Q_SIGNALS:
  // A right click anywhere in the list, at `global_pos` on the screen.
  void context_menu_requested(QPoint global_pos);
  // A click on the header of column `column` (0-based).
  void header_clicked(int column);

 private:
  ResultListModel* model_;
  ResultFilterModel* filter_;
  QString keyword_;
};

}  // namespace korvane

#endif  // KORVANE_APP_RESULT_LIST_VIEW_H_
