#include "app/instance_guard.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <map>
#include <memory>

namespace korvane {

QString instance_lock_path(const QString& instance_name) {
  QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::tempPath();
  QString name = instance_name;
  for (QChar& c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  return QDir(dir).filePath(name + QStringLiteral(".lock"));
}

bool single_instance_guard(const QString& instance_name) {
  // The locks held, by name, until the process ends; the lock files go with
  // them.
  static std::map<QString, std::unique_ptr<QLockFile>> held;
  if (held.contains(instance_name)) return true;
  auto lock = std::make_unique<QLockFile>(instance_lock_path(instance_name));
  // A lock is stale only when its process is gone, however old it is: a
  // copy that runs for days keeps its lock.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    held.emplace(instance_name, std::move(lock));
    return true;
  }
  return lock->error() != QLockFile::LockFailedError;
}

}  // namespace korvane
