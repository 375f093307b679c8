// The steps that put a downloaded program file in place of the running
// program: its name while it downloads, the check of its SHA-256, the check
// that it is a program of this platform and version, the move over the
// program's own file, and the start of the new program. The old file is kept
// beside it until the new program has started, and put back when it cannot
// start. Every move is a rename in the program's folder, so launchers and
// links keep working and the running copy keeps the file it has open. Safe
// on any thread.
#ifndef KORVANE_APP_UPDATE_INSTALL_H_
#define KORVANE_APP_UPDATE_INSTALL_H_

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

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

// A new program file is no smaller than this, nor than a quarter of the
// program file it replaces: a build that failed half-way, or an upload cut
// short, is smaller; a new version of the same program is not.
inline constexpr std::int64_t kMinProgramBytes = 8 * 1024;
// Seconds the new program has to answer --version.
inline constexpr int kVersionAnswerSeconds = 5;

// What `korvane --version` prints for `version`, without its line break:
// "korvane 2.4". The update checks a new program's answer against it.
QString version_answer(const QString& version);

// Gives `part_path` the permissions of `program_path` (0755 when it is
// gone), executable by its owner in any case, and checks that it can take
// the program's place as version `version`: an ELF executable of the running
// program's class, byte order and machine, of at least kMinProgramBytes and a
// quarter of `program_path`'s size, that prints "korvane <version>" for
// --version within kVersionAnswerSeconds. The error says what is wrong;
// `part_path` is left as it is.
Status check_new_program(const QString& part_path, const QString& program_path,
                         const QString& version);

// Where the old program file waits while the new one starts:
// "<program_path>.old".
QString old_program_path(const QString& program_path);

// Moves `program_path` aside to old_program_path() and `part_path` in its
// place. On failure the old program is back at `program_path`, `part_path`
// is removed, and the error says why.
Status put_update_in_place(const QString& part_path, const QString& program_path);

// How long a new program must still run after its start to count as
// started: one that ends sooner (a library missing, a crash at its start)
// did not start.
inline constexpr int kStartWatchMilliseconds = 2000;

// Starts `program_path` with `arguments`, detached from this process, and
// waits up to kStartWatchMilliseconds: an error when it cannot be started or
// has ended by then.
Status start_program(const QString& program_path, const QStringList& arguments);

using ProgramStarter =
    std::function<Status(const QString& program_path, const QStringList& arguments)>;

// After put_update_in_place(): starts the new program with `start`. Once it
// has started (and still runs: start_program) the old file is removed; when
// it cannot start or ends at once, the old program is put back in its place
// (the new file is dropped) and the error says so.
Status start_or_put_back(const QString& program_path, const QStringList& arguments,
                         const ProgramStarter& start = start_program);

}  // namespace korvane

#endif  // KORVANE_APP_UPDATE_INSTALL_H_
