#include "app/window/after_library_writes.h"

#include <QMetaObject>
#include <utility>

namespace korvane {

void after_library_writes(LibraryWriter* writer, QObject* context, std::function<void()> read) {
  if (writer == nullptr) {
    read();
    return;
  }
  writer->when_written([context, read = std::move(read)] {
    QMetaObject::invokeMethod(context, read, Qt::QueuedConnection);
  });
}

}  // namespace korvane
