#include "app/update/update_install.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <cstdio>

#include "text/system_error_text.h"

namespace korvane {
namespace {

std::string text(const QString& s) { return s.toStdString(); }

}  // namespace

QString update_part_path(const QString& program_path, const QString& version) {
  QString safe = version;
  for (QChar& c : safe) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  return QFileInfo(program_path).absolutePath() + QStringLiteral("/KorvaneBT资源搜索器 V") + safe +
         QStringLiteral(".part");
}

Status prepare_part_file(const QString& part_path) {
  QFile::remove(part_path);
  QFile file(part_path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return Status::error("无法创建文件 " + text(part_path) + "（" + text(file.errorString()) +
                         "）");
  }
  file.close();
  file.remove();
  return Status::success();
}

Status verify_sha256(const QString& path, const QString& expected_hex) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return Status::error("无法读取下载的文件 " + text(path));
  }
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return Status::error("无法读取下载的文件 " + text(path));
  const QString actual = QString::fromLatin1(hash.result().toHex());
  if (actual.compare(expected_hex.trimmed(), Qt::CaseInsensitive) != 0) {
    return Status::error("下载的文件校验失败：SHA-256 为 " + text(actual) + "，公告写的是 " +
                         text(expected_hex));
  }
  return Status::success();
}

Status put_update_in_place(const QString& part_path, const QString& program_path) {
  QFileDevice::Permissions permissions = QFileInfo::exists(program_path)
                                             ? QFile::permissions(program_path)
                                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther;
  permissions |=
      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
  if (!QFile::setPermissions(part_path, permissions)) {
    QFile::remove(part_path);
    return Status::error("无法把下载的文件设为可执行：" + text(part_path));
  }
  // rename() replaces the program's file in one step; QFile::rename would
  // refuse an existing target.
  if (std::rename(QFile::encodeName(part_path).constData(),
                  QFile::encodeName(program_path).constData()) != 0) {
    const std::string reason = system_error_text(errno);
    QFile::remove(part_path);
    return Status::error("无法用新版本替换 " + text(program_path) + "（" + reason + "）");
  }
  return Status::success();
}

Status start_program(const QString& program_path, const QStringList& arguments) {
  if (!QProcess::startDetached(program_path, arguments)) {
    return Status::error("无法启动新版本 " + text(program_path));
  }
  return Status::success();
}

}  // namespace korvane
