#include "app/window/instance_guard.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <map>
#include <memory>

#include "user/user_folders.h"

namespace korvane {
namespace {

// A request is one short line; a peer that sends more is cut off.
constexpr qsizetype kMaxRequestBytes = 64;

// The folder of the lock and the socket, and whether it is the user's own.
QString instance_folder(bool* own) {
  const QString runtime = QString::fromStdString(user_runtime_folder());
  *own = !runtime.isEmpty() && QDir(runtime).exists();
  return *own ? runtime : QDir::tempPath();
}

QString file_name_of(const QString& instance_name) {
  QString name = instance_name;
  for (QChar& c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  return name;
}

}  // namespace

QString instance_lock_path(const QString& instance_name) {
  bool own = false;
  const QString dir = instance_folder(&own);
  return QDir(dir).filePath(file_name_of(instance_name) + QStringLiteral(".lock"));
}

QString instance_socket_path(const QString& instance_name) {
  bool own = false;
  const QString dir = instance_folder(&own);
  QString name = file_name_of(instance_name);
  if (!own) name += QLatin1Char('-') + QString::number(::getuid());
  return QDir(dir).filePath(name + QStringLiteral(".socket"));
}

bool single_instance_guard(const QString& instance_name) {
  // The locks held, by file, until the process ends; the lock files go with
  // them.
  static std::map<QString, std::unique_ptr<QLockFile>> held;
  const QString path = instance_lock_path(instance_name);
  if (held.contains(path)) return true;
  auto lock = std::make_unique<QLockFile>(path);
  // A lock is stale only when its process is gone, however old it is: a
  // copy that runs for days keeps its lock.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    held.emplace(path, std::move(lock));
    return true;
  }
  return lock->error() != QLockFile::LockFailedError;
}

bool ask_running_copy_to_show(const QString& instance_name, int wait_ms) {
  QLocalSocket socket;
  socket.connectToServer(instance_socket_path(instance_name));
  if (!socket.waitForConnected(wait_ms)) return false;
  socket.write(kShowWindowRequest);
  const bool written = socket.waitForBytesWritten(wait_ms);
  socket.disconnectFromServer();
  return written;
}

InstanceListener::InstanceListener(const QString& instance_name, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString path = instance_socket_path(instance_name);
  // Only the holder of the lock gets here: a socket file there is a dead
  // copy's.
  QLocalServer::removeServer(path);
  connect(server_, &QLocalServer::newConnection, this, &InstanceListener::take_connection);
  server_->listen(path);
}

bool InstanceListener::listening() const { return server_->isListening(); }

void InstanceListener::take_connection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
      received->append(socket->readAll());
      const qsizetype end = received->indexOf('\n');
      if (end < 0 && received->size() < kMaxRequestBytes) return;  // more to come
      if (received->left(end + 1) == kShowWindowRequest) Q_EMIT show_requested();
      socket->disconnect(this);
      socket->disconnectFromServer();
    });
  }
}

}  // namespace korvane

// The meta-object code beside the class, so that the static library links
// each class only where it is used.
#include "moc_instance_guard.cpp"
