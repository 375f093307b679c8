#include "app/results/result_list_view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>

namespace korvane {
namespace {

// The link gives up what the seeders and leechers take.
constexpr int kColumnWidths[] = {273, 75, 290, 45, 45};
// With the sources column: the link gives up what the sources take too.
constexpr int kSourcesColumnWidths[] = {245, 75, 168, 150, 45, 45};

}  // namespace

ResultListView::ResultListView(QWidget* parent)
    : QTableView(parent),
      model_(new ResultListModel(this)),
      filter_(new ResultFilterModel(model_, this)) {
  setModel(filter_);
  resize(kWidth, kHeight);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setShowGrid(true);
  setAlternatingRowColors(true);
  setSortingEnabled(false);
  setTextElideMode(Qt::ElideRight);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(20);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setStretchLastSection(false);
  fit_columns();
  connect(model_, &QAbstractItemModel::modelReset, this, &ResultListView::fit_columns);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    Q_EMIT context_menu_requested(viewport()->mapToGlobal(pos));
  });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &ResultListView::header_clicked);
}

void ResultListView::fit_columns() {
  const int columns = model_->columnCount();
  if (columns == fitted_columns_) return;  // widths the user set stay
  fitted_columns_ = columns;
  const int* widths = model_->lists_sources() ? kSourcesColumnWidths : kColumnWidths;
  for (int column = 0; column < columns; ++column) setColumnWidth(column, widths[column]);
}

int ResultListView::selected_row() const {
  const std::vector<int> rows = selected_rows();
  return rows.empty() ? -1 : rows.front();
}

std::vector<int> ResultListView::selected_rows() const {
  QModelIndexList shown = selectionModel()->selectedRows();
  std::sort(shown.begin(), shown.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(shown.size()));
  for (const QModelIndex& index : shown) rows.push_back(filter_->mapToSource(index).row());
  return rows;
}

void ResultListView::show_sort_indicator(int column, bool ascending) {
  // The view sorts nothing itself (sorting is not enabled): the arrow only
  // shows what the rows' order is.
  horizontalHeader()->setSortIndicator(column,
                                       ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  horizontalHeader()->setSortIndicatorShown(true);
}

void ResultListView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) {
    Q_EMIT copy_requested();
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_result_list_view.cpp"
