// Reads of the local library that must see the rows of the searches before
// them: a read waits until the library writer has put them in the file.
#ifndef KORVANE_APP_WINDOW_AFTER_LIBRARY_WRITES_H_
#define KORVANE_APP_WINDOW_AFTER_LIBRARY_WRITES_H_

#include <QObject>
#include <functional>

#include "library/library_writer.h"

namespace korvane {

// Runs `read` on the thread of `context` once every row handed to `writer`
// before this call is in the file; at once when there is no writer (no
// library is kept). `context` must outlive the writer's pending work, as the
// window and its controllers do: the window ends the writer first.
void after_library_writes(LibraryWriter* writer, QObject* context, std::function<void()> read);

}  // namespace korvane

#endif  // KORVANE_APP_WINDOW_AFTER_LIBRARY_WRITES_H_
