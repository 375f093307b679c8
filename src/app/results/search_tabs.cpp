/*
 * Builds and removes the search tabs of a QTabWidget, each page holding a filter line above a
 * ResultListView, and keeps a registry in which list k - 1 belongs to tab k, tab 0 being the
 * welcome tab. Adding appends the page and the list together, and removing erases both at the same
 * offset, so tab_of and list_of_tab convert by adding or subtracting one. Each list's signals are
 * passed on as SearchTabs signals. sync_tab_view runs after each change of the selected tab, each
 * add and each removal, placing the delete button and recording the current index.
 */
#include "app/results/search_tabs.h"

#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/line_edit_menu.h"

namespace korvane {

QString search_tab_title(const QString& keyword, const QString& source) {
  return keyword + QStringLiteral(" · ") + source;
}

QString search_tab_heading_html(const QString& keyword, const QString& source) {
  // Both parts are HTML-escaped, so a keyword holding < or & shows as text in the rich-text
  // tooltip.
  return QStringLiteral("<p><b>%1</b> · %2</p>")
      .arg(keyword.toHtmlEscaped(), source.toHtmlEscaped());
}

SearchTabs::SearchTabs(QTabWidget* tabs, QWidget* delete_button, QObject* parent)
    : QObject(parent), tabs_(tabs), delete_button_(delete_button) {
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { sync_tab_view(); });
}

int SearchTabs::tab_count() const { return tabs_->count(); }

ResultListView* SearchTabs::add_search_tab(const QString& keyword, const QString& source) {
  auto* page = new QWidget();
  page->setObjectName(QStringLiteral("子夹页"));
  auto* filter = new QLineEdit(page);
  filter->setObjectName(QStringLiteral("编辑框_筛选"));
  filter->setPlaceholderText(QString::fromUtf8(kFilterPlaceholder));
  filter->setToolTip(QString::fromUtf8(kFilterPlaceholder));
  filter->setClearButtonEnabled(true);
  use_line_edit_menu(filter);
  auto* list = new ResultListView(page);
  list->setObjectName(QStringLiteral("结果列表"));
  list->set_keyword(keyword);
  list->set_source(source);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 2, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(filter);
  layout->addWidget(list, 1);
  // The signal is raised only when set_filter_line returns true.
  connect(filter, &QLineEdit::textChanged, list, [this, list](const QString& text) {
    if (list->filter_model()->set_filter_line(text)) Q_EMIT list_filter_changed();
  });
  connect(list, &ResultListView::context_menu_requested, this,
          &SearchTabs::list_context_menu_requested);
  connect(list, &ResultListView::header_clicked, this, &SearchTabs::list_header_clicked);
  connect(list, &ResultListView::copy_requested, this, &SearchTabs::list_copy_requested);
  connect(list, &QAbstractItemView::doubleClicked, this, [this, list](const QModelIndex& index) {
    // The index is a row of the filter. Mapping it to the source gives the model row the handlers
    // expect, e.g. shown row 0 may be model row 7.
    Q_EMIT list_row_double_clicked(list->filter_model()->mapToSource(index).row());
  });
  // Appended together with the tab, so the new list sits at registry index tab index - 1.
  list_registry_.push_back(list);
  // The two trailing spaces leave room on the header for the delete button.
  const int index = tabs_->addTab(page, search_tab_title(keyword, source) + QStringLiteral("  "));
  tabs_->setTabToolTip(index, search_tab_heading_html(keyword, source));
  // This is the total tab count, welcome tab included: 2 after the first search.
  search_tab_count_ = tabs_->count();
  tabs_->setCurrentIndex(index);
  sync_tab_view();
  return list;
}

bool SearchTabs::remove_tab(int index) {
  if (index < 1 || index >= tabs_->count()) return false;
  ResultListView* list = list_registry_[static_cast<size_t>(index - 1)];
  // Raised before the erase and before the page is deleted, so handlers can still use the list.
  Q_EMIT list_removed(list);
  list_registry_.erase(list_registry_.begin() + (index - 1));
  QWidget* page = tabs_->widget(index);
  tabs_->removeTab(index);
  // deleteLater keeps the page alive until control returns to the event loop.
  page->deleteLater();  // with its filter line and list
  sync_tab_view();
  return true;
}

bool SearchTabs::remove_tab_of(const ResultListView* list) { return remove_tab(tab_of(list)); }

int SearchTabs::tab_of(const ResultListView* list) const {
  auto it = std::find(list_registry_.begin(), list_registry_.end(), list);
  if (list == nullptr || it == list_registry_.end()) return -1;
  return static_cast<int>(it - list_registry_.begin()) + 1;
}

QLineEdit* SearchTabs::filter_line_of(const ResultListView* list) const {
  // Only a list found in the registry has its parent looked up, and only among the page's direct
  // children.
  if (tab_of(list) < 0) return nullptr;
  return list->parentWidget()->findChild<QLineEdit*>(QStringLiteral("编辑框_筛选"),
                                                     Qt::FindDirectChildrenOnly);
}

ResultListView* SearchTabs::list_of_tab(int index) const {
  if (index < 1 || index > static_cast<int>(list_registry_.size())) return nullptr;
  return list_registry_[static_cast<size_t>(index - 1)];
}

int SearchTabs::record_selected_tab() {
  current_tab_index_ = tabs_->currentIndex();
  return current_tab_index_;
}

void SearchTabs::sync_tab_view() {
  const int selected = tabs_->currentIndex();
  // The welcome tab cannot be deleted: no button over its header.
  delete_button_->setVisible(selected >= 1);
  QTabBar* bar = tabs_->tabBar();
  // tabRect is in the bar's coordinates. Adding the bar's position and then tabs_->pos() gives
  // coordinates in the button's parent. Example: header left 200, width 100, button width 24 gives
  // an x of origin + 280.
  const QRect header = bar->tabRect(selected).translated(bar->pos());
  // The rect is invalid when no tab is selected (index -1).
  if (selected >= 1 && header.isValid()) {
    const QPoint origin = tabs_->pos();
    delete_button_->move(
        origin.x() + header.left() + header.width() - delete_button_->width() + 4,
        origin.y() + header.top() + header.height() - delete_button_->height() - 6);
    delete_button_->raise();
  }
  current_tab_index_ = selected;
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_search_tabs.cpp"
