#include "app/results/swarm_details_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "text/age_text.h"
#include "text/size_text.h"

namespace korvane {
namespace {

QString from(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString count_text(int count) {
  return count < 0 ? QStringLiteral("未知") : QString::number(count);
}

}  // namespace

SwarmDetailsDialog::SwarmDetailsDialog(const SwarmResult& check, const QString& site_name,
                                       long long now, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("对话框_种子详情"));
  setWindowTitle(QStringLiteral("种子详情"));
  resize(640, 460);

  QStringList lines;
  lines << QStringLiteral("名称：") + (check.name.empty() ? site_name : from(check.name));
  if (check.has_metadata()) {
    lines << QStringLiteral("大小：%1（%2 字节）")
                 .arg(from(readable_size(check.size_bytes)))
                 .arg(check.size_bytes);
    lines << QStringLiteral("分块大小：") + from(readable_size(check.piece_bytes));
    lines << QStringLiteral("私有种子：") +
                 (check.is_private ? QStringLiteral("是") : QStringLiteral("否"));
    lines << QStringLiteral("文件：%1 个").arg(check.files.size());
  }
  lines << QStringLiteral("做种：%1　下载：%2")
               .arg(count_text(check.seeders), count_text(check.leechers));
  lines << QStringLiteral("结论：") + from(swarm_verdict_line(check));
  const QString when = QDateTime::fromSecsSinceEpoch(check.checked_at)
                           .toLocalTime()
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  lines << QStringLiteral("检查时间：%1（%2）").arg(when, from(age_text(check.checked_at, now)));
  for (const SwarmWarning& warning : check.warnings) {
    lines << QStringLiteral("⚠ 警告：") + from(warning.text);
  }

  summary_ = new QLabel(lines.join(u'\n'), this);
  summary_->setObjectName(QStringLiteral("标签_种子概要"));
  summary_->setTextFormat(Qt::PlainText);
  summary_->setWordWrap(true);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  files_ = new QTableWidget(static_cast<int>(check.files.size()), 2, this);
  files_->setObjectName(QStringLiteral("表格_文件"));
  files_->setHorizontalHeaderLabels({QStringLiteral("路径"), QStringLiteral("大小")});
  files_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  files_->verticalHeader()->setVisible(false);
  files_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  files_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  for (size_t i = 0; i < check.files.size(); ++i) {
    const auto row = static_cast<int>(i);
    files_->setItem(row, 0, new QTableWidgetItem(from(check.files[i].path)));
    auto* size = new QTableWidgetItem(from(readable_size(check.files[i].size_bytes)));
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    files_->setItem(row, 1, size);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(files_, 1);
  layout->addWidget(buttons);
}

QString SwarmDetailsDialog::summary_text() const { return summary_->text(); }

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_swarm_details_dialog.cpp"
