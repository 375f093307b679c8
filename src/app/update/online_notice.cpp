#include "app/update/online_notice.h"

#include <QCoreApplication>
#include <QWidget>

#include "app/base/enciphered_text.h"
#include "app/base/notice_box.h"
#include "app/base/screen_place.h"
#include "app/update/update_install.h"
#include "app/update/update_window.h"
#include "korvane_build.h"
#include "web/file_download.h"
#include "web/text_encoding.h"
#include "web/web_address.h"

namespace korvane {
namespace {

// A notice page is a few lines; anything larger is no notice page.
constexpr std::size_t kMaxNoticeBytes = std::size_t{1} << 20;

QString deciphered(const EncipheredText& text) { return QString::fromStdString(decipher(text)); }

}  // namespace

bool updates_itself() { return !kPackagedBuild; }

std::string default_notice_url() { return decipher(ciphered::kNoticeAddress); }

NoticeMarkers notice_markers() {
  return {decipher(ciphered::kVersionMarker), decipher(ciphered::kNoticeMarker),
          decipher(ciphered::kAddressMarker), decipher(ciphered::kChecksumMarker),
          decipher(ciphered::kEndMarker)};
}

std::string demo_notice_page(const QString& version) {
  NoticePage page;
  page.version = version.toStdString();
  page.notice = "这是演示站点的公告：你用的 V" + page.version +
                " 已是最新版本。\n正式的公告页由发布者放在自己的服务器上，格式见 README。";
  return write_notice_page(page, notice_markers());
}

OnlineNotice::OnlineNotice(QWidget& window, NoticeSetup setup, QObject* parent)
    : QObject(parent), window_(&window), setup_(std::move(setup)) {}

OnlineNotice::~OnlineNotice() {
  cancel_ = true;
  if (fetch_.joinable()) fetch_.join();
}

void OnlineNotice::start(const QString& version) {
  version_ = version;
  window_->setWindowTitle(deciphered(ciphered::kTitlePrefix) + version);
  if (!setup_.enabled || fetch_.joinable() || handled_) return;
  // An address whose host stands for "not set up yet" (the built-in one
  // until a publisher gives it a host, as the engines' hosts) is never
  // looked up: there is no page to read.
  const std::optional<AddressParts> address = split_address(setup_.url);
  if (address && is_placeholder_host(address->host)) {
    handled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
    return;
  }
  DownloadRequest request;
  request.url = setup_.url;
  request.proxy = setup_.proxy;
  request.connect_timeout_seconds = kRequestSeconds;
  request.stall_seconds = kRequestSeconds;
  request.total_seconds = kRequestSeconds;
  request.max_bytes = kMaxNoticeBytes;
  request.trusted_certificates = setup_.trusted_certificates;
  request.cancel = &cancel_;
  fetch_ = std::thread([this, request] {
    std::string body;
    const Status status = fetch_to_memory(request, body);
    QMetaObject::invokeMethod(
        this, [this, status, body = std::move(body)] { page_arrived(status, body); },
        Qt::QueuedConnection);
  });
}

void OnlineNotice::page_arrived(const Status& status, const std::string& body) {
  handled_ = true;
  // A failed request reads as an empty page: nothing to show.
  const std::string text = status ? decode_page(body, "utf-8") : std::string();
  const NoticePage page = read_notice_page(text, notice_markers());
  const NoticeAction action = notice_action(page, version_.toStdString(), setup_.url);
  if (action == NoticeAction::kNothing) {
    Q_EMIT finished();
    return;
  }
  if (action == NoticeAction::kUpdate && offer_update(page)) return;
  show_box(QString::fromStdString(page.notice));
  Q_EMIT finished();
}

bool OnlineNotice::offer_update(const NoticePage& page) {
  const QString version = QString::fromStdString(page.version);
  const QString address = QString::fromStdString(page.address);
  if (!setup_.self_update) {
    show_box(QStringLiteral("发现新版本 V%1。请通过软件包管理器更新到 V%1。").arg(version));
    return false;
  }
  show_box(deciphered(ciphered::kUpdateMessageFirst) + version +
           deciphered(ciphered::kUpdateMessageSecond));
  const QString program =
      setup_.program_path.isEmpty() ? QCoreApplication::applicationFilePath() : setup_.program_path;
  const QStringList arguments =
      setup_.program_arguments.value_or(QCoreApplication::arguments().mid(1));
  if (Status ready = prepare_part_file(update_part_path(program, version)); !ready) {
    // Installed where this user cannot write (under /usr, say): the user
    // fetches the new version some other way.
    show_box(
        QStringLiteral("新版本 V%1 可从以下地址下载：\n%2\n\n%3，无法自动更新；本程序继续运行。")
            .arg(version, address, QString::fromStdString(ready.message())));
    return false;
  }

  UpdateTarget target;
  target.version = version;
  target.checksum = QString::fromStdString(page.checksum);
  target.download.url = page.address;
  target.download.proxy = setup_.proxy;
  target.download.stall_seconds = setup_.download_stall_seconds;
  target.download.trusted_certificates = setup_.trusted_certificates;
  target.program_path = program;
  target.arguments = arguments;
  UpdateWindow window(std::move(target));
  centre_on_screen(window);
  window.exec();
  switch (window.outcome()) {
    case UpdateWindow::Outcome::kStarted:
    case UpdateWindow::Outcome::kCancelled:
      Q_EMIT end_program();
      return true;
    case UpdateWindow::Outcome::kNotStarted:  // the old program is back in place
    case UpdateWindow::Outcome::kFailed:
    case UpdateWindow::Outcome::kDownloading:
      break;
  }
  show_box(QStringLiteral("更新到 V%1 失败，本程序仍以 V%2 运行：\n%3")
               .arg(version, version_, window.failure()));
  return false;
}

void OnlineNotice::show_box(const QString& text) {
  show_notice(window_, text, deciphered(ciphered::kNoticeCaption));
}

}  // namespace korvane

#include "moc_online_notice.cpp"
