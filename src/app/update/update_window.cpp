#include "app/update/update_window.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/base/app_theme.h"
#include "app/base/pictures.h"

namespace korvane {
namespace {

double percent_of(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0.0;
  return std::clamp(static_cast<double>(done) / static_cast<double>(total) * 100.0, 0.0, 100.0);
}

}  // namespace

int UpdateWindow::label_percent(std::int64_t done, std::int64_t total) {
  return static_cast<int>(std::floor(percent_of(done, total)));
}

int UpdateWindow::bar_position(std::int64_t done, std::int64_t total) {
  // To the nearest hundredth (halves up), then the whole part.
  const double hundredths = std::floor(percent_of(done, total) * 100.0 + 0.5);
  return static_cast<int>(std::floor(hundredths / 100.0));
}

UpdateWindow::UpdateWindow(UpdateTarget target, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), target_(std::move(target)) {
  setObjectName(QStringLiteral("更新窗口"));
  setFixedSize(kWidth, kHeight);
  setWindowModality(Qt::ApplicationModal);
  build_controls();

  part_path_ = update_part_path(target_.program_path, target_.version);
  QFile::remove(part_path_);
  download_.start(
      target_.download, QFile::encodeName(part_path_).toStdString(),
      [this](FileDownload::Event event, std::int64_t total, const Status& outcome) {
        if (event == FileDownload::Event::kTotalKnown) {
          total_ = total;
          return;
        }
        // The file is checked here, off the UI thread.
        Status checked = outcome;
        if (checked) checked = verify_sha256(part_path_, target_.checksum);
        if (checked) {
          checked = check_new_program(part_path_, target_.program_path, target_.version);
        }
        QMetaObject::invokeMethod(
            this, [this, checked] { download_finished(checked); }, Qt::QueuedConnection);
      });
  timer_->start(kTickMs);
}

UpdateWindow::~UpdateWindow() {
  download_.cancel();
  if (outcome_ == Outcome::kDownloading || outcome_ == Outcome::kCancelled ||
      outcome_ == Outcome::kFailed) {
    QFile::remove(part_path_);
  }
}

void UpdateWindow::build_controls() {
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("时钟1"));
  connect(timer_, &QTimer::timeout, this, &UpdateWindow::progress_tick);

  auto* strip = new QLabel(this);
  strip->setObjectName(QStringLiteral("图片框7"));
  strip->setGeometry(-8, 0, 704, 32);
  strip->setStyleSheet(QStringLiteral("background: rgb(21, 131, 221);"));

  auto* logo = new QLabel(strip);
  logo->setObjectName(QStringLiteral("图片框14"));
  logo->setGeometry(8, 0, 128, 32);
  logo->setCursor(Qt::OpenHandCursor);
  logo->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  logo->setText(QStringLiteral("  KorvaneBT"));
  QFont logo_font = cjk_font(12);
  logo_font.setBold(true);
  logo->setFont(logo_font);
  auto* icon = new QLabel(logo);
  icon->setGeometry(8, 4, 24, 24);
  icon->setPixmap(program_icon().pixmap(24, 24));
  logo->setIndent(34);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("进度条1"));
  bar_->setGeometry(8, 46, 360, 24);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setTextVisible(false);

  percent_label_ = new QLabel(this);
  percent_label_->setObjectName(QStringLiteral("透明标签1"));
  percent_label_->setGeometry(168, 46, 40, 24);
  percent_label_->setAttribute(Qt::WA_TranslucentBackground);
  percent_label_->setStyleSheet(QStringLiteral("background: transparent;"));
  QFont label_font = cjk_font(12);
  label_font.setFamilies(QStringList{QStringLiteral("NSimSun"), QStringLiteral("新宋体")} +
                         label_font.families());
  label_font.setBold(true);
  percent_label_->setFont(label_font);
  percent_label_->raise();
}

void UpdateWindow::progress_tick() {
  const std::int64_t total = total_.load();
  percent_label_->setText(QString::number(label_percent(download_.bytes_done(), total)) +
                          QStringLiteral("% "));
  bar_->setValue(bar_position(download_.bytes_done(), total));
}

void UpdateWindow::download_finished(const Status& outcome) {
  if (outcome_ != Outcome::kDownloading) return;
  timer_->stop();
  progress_tick();
  if (!outcome) {
    QFile::remove(part_path_);
    outcome_ = Outcome::kFailed;
    failure_ = QString::fromStdString(outcome.message());
    done(QDialog::Rejected);
    return;
  }
  if (Status placed = put_update_in_place(part_path_, target_.program_path); !placed) {
    outcome_ = Outcome::kFailed;
    failure_ = QString::fromStdString(placed.message());
    done(QDialog::Rejected);
    return;
  }
  if (Status started = start_or_put_back(target_.program_path, target_.arguments, target_.start);
      !started) {
    outcome_ = Outcome::kNotStarted;
    failure_ = QString::fromStdString(started.message());
  } else {
    outcome_ = Outcome::kStarted;
  }
  done(outcome_ == Outcome::kStarted ? QDialog::Accepted : QDialog::Rejected);
}

void UpdateWindow::reject() {
  if (outcome_ == Outcome::kDownloading) {
    timer_->stop();
    download_.cancel();
    QFile::remove(part_path_);
    outcome_ = Outcome::kCancelled;
  }
  QDialog::reject();
}

void UpdateWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  QDialog::mousePressEvent(event);
}

void UpdateWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - drag_offset_);
  QDialog::mouseMoveEvent(event);
}

}  // namespace korvane

#include "moc_update_window.cpp"
