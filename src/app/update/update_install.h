// The steps that put a downloaded program file in place of the running
// program: its name while it downloads, the check of its SHA-256, the move
// over the program's own file, and the start of the new program. The move is
// one rename in the program's folder, so launchers and links keep working and
// the running copy keeps the file it has open. Safe on any thread.
#ifndef KORVANE_APP_UPDATE_INSTALL_H_
#define KORVANE_APP_UPDATE_INSTALL_H_

#include <QString>
#include <QStringList>

#include "text/status.h"

namespace korvane {

// The downloading file for `version` beside `program_path`:
// "<folder>/KorvaneBT资源搜索器 V<version>.part". Slashes, backslashes and
// control characters of the version become '_', so that it names a file in
// that folder and nowhere else.
QString update_part_path(const QString& program_path, const QString& version);

// Removes an earlier `part_path` and makes sure the file can be created
// there; the error names the file and the reason.
Status prepare_part_file(const QString& part_path);

// OK when the SHA-256 of the file at `path` is `expected_hex` (either letter
// case).
Status verify_sha256(const QString& path, const QString& expected_hex);

// Gives `part_path` the permissions of `program_path` (0755 when it is
// gone), executable by its owner in any case, and renames it over
// `program_path`. On failure `part_path` is removed and the program is
// untouched.
Status put_update_in_place(const QString& part_path, const QString& program_path);

// Starts `program_path` with `arguments`, detached from this process.
Status start_program(const QString& program_path, const QStringList& arguments);

}  // namespace korvane

#endif  // KORVANE_APP_UPDATE_INSTALL_H_
