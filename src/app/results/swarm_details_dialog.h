// A torrent's details as a check of its swarm found them: its name, size,
// piece size and private flag, the seeders and leechers, the verdict, the
// warnings, when it was checked and how long ago, and its files with their
// sizes. Opened from a result list's row; shows a copy of the check.
#ifndef KORVANE_APP_SWARM_DETAILS_DIALOG_H_
#define KORVANE_APP_SWARM_DETAILS_DIALOG_H_

#include <QDialog>
#include <QString>

#include "torrent/swarm_result.h"

class QLabel;
class QTableWidget;

namespace korvane {

class SwarmDetailsDialog : public QDialog {
  Q_OBJECT

 public:
  // `site_name` is the row's name as the site printed it, the title when the
  // check has no metadata; `now` the time the age is counted to.
  SwarmDetailsDialog(const SwarmResult& check, const QString& site_name, long long now,
                     QWidget* parent = nullptr);

  // The fields shown above the files, a line each ("名称：…").
  QString summary_text() const;
  // The table of files: 路径 and 大小, a row per file.
  const QTableWidget* files() const { return files_; }

 private:
  QLabel* summary_ = nullptr;
  QTableWidget* files_ = nullptr;
};

}  // namespace korvane

#endif  // KORVANE_APP_SWARM_DETAILS_DIALOG_H_
