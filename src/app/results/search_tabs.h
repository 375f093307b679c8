// The tabs of 高级选择夹1: tab 0 is the welcome tab, tab k (k >= 1) a search
// tab whose result list is element k - 1 of the list registry. Adding
// appends to both, removing takes from both, so the correspondence always
// holds. A search tab's page 子夹页 holds the filter line 编辑框_筛选 above
// the list 结果列表; the list shows the rows that pass what the line holds,
// anew at every change of the line. Keeps the delete button 图形按钮_删除子夹
// over the right end of the selected search tab's header, and hidden while
// the welcome tab is selected. UI thread only.
#ifndef KORVANE_APP_SEARCH_TABS_H_
#define KORVANE_APP_SEARCH_TABS_H_

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

#include "app/results/result_list_view.h"

class QLineEdit;
class QTabWidget;
class QWidget;

namespace korvane {

// A search tab's title, without the spacing kept after it for the delete
// button: the keyword and what it was searched on, "电影 · 引擎1".
QString search_tab_title(const QString& keyword, const QString& source);
// The first line of a search tab's tooltip (HTML): its title, the keyword in
// bold.
QString search_tab_heading_html(const QString& keyword, const QString& source);

// The filter line's placeholder text.
inline const char* const kFilterPlaceholder =
    "筛选：输入词语只显示名称含有它们的行；-词 排除含有它的行；> 1GB 或 500MB-4GB 限定大小";

class SearchTabs : public QObject {
  Q_OBJECT

 public:
  // `tabs` holds the welcome tab as its only tab; `delete_button` is a
  // sibling of `tabs` that this object moves.
  SearchTabs(QTabWidget* tabs, QWidget* delete_button, QObject* parent = nullptr);

  // Adds a tab at the end for a search of `keyword` on `source` (an engine's
  // label, "全部引擎" or "本地库"), with an empty filter line and a new, empty
  // result list; selects it and returns the list. Its title is
  // search_tab_title and two spaces, its tooltip the heading.
  ResultListView* add_search_tab(const QString& keyword, const QString& source);
  // Removes search tab `index` (>= 1) with its list; false for the welcome
  // tab or an index out of range.
  bool remove_tab(int index);
  // Removes the tab that holds `list`; false when no tab holds it.
  bool remove_tab_of(const ResultListView* list);
  // Moves (or hides) the delete button and records the selected tab.
  void sync_tab_view();
  // Records the tab control's selected index as current_tab_index and
  // returns it.
  int record_selected_tab();

  int current_tab_index() const { return current_tab_index_; }
  int search_tab_count() const { return search_tab_count_; }
  int tab_count() const;
  // The list of tab `index`, or nullptr for the welcome tab or no such tab.
  ResultListView* list_of_tab(int index) const;
  // The list of the selected tab (current_tab_index), or nullptr.
  ResultListView* selected_list() const { return list_of_tab(current_tab_index_); }
  // The tab that holds `list`, or -1.
  int tab_of(const ResultListView* list) const;
  // The filter line above `list`, or nullptr when no search tab holds it.
  QLineEdit* filter_line_of(const ResultListView* list) const;
  const std::vector<ResultListView*>& list_registry() const { return list_registry_; }

 Q_SIGNALS:
  // Raised by any result list; the handlers find their list through the
  // selected tab, never through the sender.
  void list_context_menu_requested(QPoint global_pos);
  void list_header_clicked(int column);
  void list_copy_requested();
  // A row of the selected list was double-clicked: its row in the list's model.
  void list_row_double_clicked(int row);
  // The filter of some tab's list has changed the rows it shows.
  void list_filter_changed();
  // A tab's list is about to go.
  void list_removed(ResultListView* list);

 private:
  QTabWidget* tabs_;
  QWidget* delete_button_;
  std::vector<ResultListView*> list_registry_;
  int current_tab_index_ = 0;
  int search_tab_count_ = 0;
};

}  // namespace korvane

#endif  // KORVANE_APP_SEARCH_TABS_H_
