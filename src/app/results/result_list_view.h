// A result list: a table view over its own ResultListModel, seen through its
// filter (ResultFilterModel), with the columns "名称" (273 px), "大小" (75 px)
// and "磁力链接" (290 px), or in a list of several engines "名称" (245 px),
// "大小" (75 px), "磁力链接" (168 px) and "来源" (150 px), then "做种" and "下载"
// (45 px each); rows selected whole,
// several at a time (Ctrl and Shift), and a header that takes clicks and
// shows the arrow of the sorted column. The copy keys (Ctrl+C) ask for the
// selected links rather than the text of one cell. The hidden template list of
// the welcome tab and every search tab's list are made alike. The list keeps
// how its search's engines fared, for the status bar and its tab's tooltip.
// Rows are named by their place in the model unless said otherwise. UI
// thread only.
#ifndef KORVANE_APP_RESULT_LIST_VIEW_H_
#define KORVANE_APP_RESULT_LIST_VIEW_H_

#include <QStringList>
#include <QTableView>
#include <vector>

#include "app/results/result_filter_model.h"
#include "app/results/result_list_model.h"
#include "search/engine_health.h"

namespace korvane {

class ResultListView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kWidth = 752;
  static constexpr int kHeight = 449;

  explicit ResultListView(QWidget* parent = nullptr);

  ResultListModel* result_model() const { return model_; }
  ResultFilterModel* filter_model() const { return filter_; }
  // The model row of the first selected row shown, or -1 when no row is
  // selected.
  int selected_row() const;
  // The model rows of the selected rows shown, top to bottom.
  std::vector<int> selected_rows() const;
  // Shows the arrow of the direction on the header of `column` (0-based).
  void show_sort_indicator(int column, bool ascending);
  // The rows shown, top to bottom, and their number.
  ResultTable shown_rows() const { return filter_->shown_rows(); }
  int shown_row_count() const { return filter_->rowCount(); }

  // The keyword the list was searched for; "" for the template list.
  const QString& keyword() const { return keyword_; }
  void set_keyword(const QString& keyword) { keyword_ = keyword; }
  // What the keyword was searched on: an engine's label, "全部引擎" or "本地库".
  const QString& source() const { return source_; }
  void set_source(const QString& source) { source_ = source; }

  // How the engines of the list's search fared, the latest known; empty
  // before its search starts.
  const std::vector<EngineHealth>& health() const { return health_; }
  void set_health(std::vector<EngineHealth> health) { health_ = std::move(health); }
  // The engines the search left out, their sites not set up.
  const QStringList& skipped_engines() const { return skipped_engines_; }
  void set_skipped_engines(const QStringList& labels) { skipped_engines_ = labels; }
  // The notes of engines whose pages were capped, one per engine.
  const QStringList& page_cap_notes() const { return page_cap_notes_; }
  void add_page_cap_note(const QString& note) { page_cap_notes_.push_back(note); }

 Q_SIGNALS:
  // A right click anywhere in the list, at `global_pos` on the screen.
  void context_menu_requested(QPoint global_pos);
  // A click on the header of column `column` (0-based).
  void header_clicked(int column);
  // The copy keys pressed in the list.
  void copy_requested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The design widths of the columns the model has now.
  void fit_columns();

  ResultListModel* model_;
  ResultFilterModel* filter_;
  QString keyword_;
  QString source_;
  std::vector<EngineHealth> health_;
  QStringList skipped_engines_;
  QStringList page_cap_notes_;
  int fitted_columns_ = 0;
};

}  // namespace korvane

#endif  // KORVANE_APP_RESULT_LIST_VIEW_H_
