/*
 * Builds the result table over its own model seen through the filter model, with fixed-height
 * rows, whole-row single selection, no editing and clickable headers. Column widths come from one
 * of two tables, chosen by whether the model lists sources, and are set again only when a model
 * reset changes the column count. Right clicks and header clicks go out as the view's own signals,
 * and selected_row maps the shown selection back to a model row.
 */
#include "app/result_list_view.h"

#include <QHeaderView>

namespace korvane {
namespace {

constexpr int kColumnWidths[] = {273, 75, 400};
// With the sources column: the link gives up what the sources take.
constexpr int kSourcesColumnWidths[] = {245, 75, 264, 150};

}  // namespace

ResultListView::ResultListView(QWidget* parent)
    : QTableView(parent),
      model_(new ResultListModel(this)),
      filter_(new ResultFilterModel(model_, this)) {
  setModel(filter_);
  resize(kWidth, kHeight);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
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
  // A reset may add or drop the sources column, so the widths are fitted again then.
  connect(model_, &QAbstractItemModel::modelReset, this, &ResultListView::fit_columns);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    // pos is in viewport coordinates, so it is mapped to the screen before being sent.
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
  const QModelIndexList rows = selectionModel()->selectedRows();
  // The selection holds filter rows; mapToSource turns the first one into the model row, which
  // differs once rows are filtered out.
  return rows.isEmpty() ? -1 : filter_->mapToSource(rows.front()).row();
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_result_list_view.cpp"
