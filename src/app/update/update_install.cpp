/*
 * Checks a downloaded program file and puts it in place of the running program. update_part_path
 * names the download beside the program, and prepare_part_file shows the folder can take it.
 * verify_sha256 and check_new_program then vet the file: its permissions, size, ELF header against
 * /proc/self/exe, and a --version run. put_update_in_place renames the old file to
 * old_program_path() and the new file over the program, then start_or_put_back either deletes the
 * ".old" file or renames it back. Every move is a std::rename, and every outcome is a Status whose
 * message is shown to the user.
 */
#include "app/update/update_install.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <elf.h>
#include <signal.h>
#include <sys/types.h>

#include "text/system_error_text.h"

namespace korvane {
namespace {

// Status messages are std::string, so QString parts are converted to UTF-8 here.
std::string text(const QString& s) { return s.toStdString(); }

// What an ELF header says about where a program runs.
struct ElfIdentity {
  unsigned char word_size = 0;   // EI_CLASS
  unsigned char byte_order = 0;  // EI_DATA
  std::uint16_t type = 0;        // e_type
  std::uint16_t machine = 0;     // e_machine
};

// The identity in the header of the file at `path`; none when it is no ELF
// file.
std::optional<ElfIdentity> elf_identity(const QString& path) {
  QFile file(path);
  // An unreadable file also yields none, so callers refuse it as no program.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // e_ident, then e_type and e_machine: the same places in 32 and 64 bits.
  const QByteArray header = file.read(EI_NIDENT + 4);
  // The read needs 20 bytes: 16 of e_ident, then two 16-bit fields.
  if (header.size() < EI_NIDENT + 4 || !header.startsWith(QByteArrayLiteral(ELFMAG))) {
    return std::nullopt;
  }
  ElfIdentity identity;
  identity.word_size = static_cast<unsigned char>(header[EI_CLASS]);
  identity.byte_order = static_cast<unsigned char>(header[EI_DATA]);
  // Decodes a 16-bit field in the file's own byte order: bytes 0x12 0x34 read as 0x1234 when
  // ELFDATA2MSB, otherwise as 0x3412.
  const auto half = [&](int at) {
    const auto first = static_cast<std::uint16_t>(static_cast<unsigned char>(header[at]));
    const auto second = static_cast<std::uint16_t>(static_cast<unsigned char>(header[at + 1]));
    return static_cast<std::uint16_t>(identity.byte_order == ELFDATA2MSB ? first << 8 | second
                                                                         : second << 8 | first);
  };
  // e_type sits at offset 16 and e_machine at 18, right after e_ident.
  identity.type = half(EI_NIDENT);
  identity.machine = half(EI_NIDENT + 2);
  return identity;
}

// ET_DYN is accepted as well as ET_EXEC, since position-independent executables carry that type;
// the other fields must equal the running program's.
bool runs_here(const ElfIdentity& program, const ElfIdentity& own) {
  return (program.type == ET_EXEC || program.type == ET_DYN) &&
         program.word_size == own.word_size && program.byte_order == own.byte_order &&
         program.machine == own.machine;
}

// std::rename: it replaces an existing target in one step, where
// QFile::rename refuses one.
bool rename_file(const QString& from, const QString& to) {
  // On failure errno is left as std::rename set it, and callers read it through system_error_text.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

Status make_executable(const QString& part_path, const QString& program_path) {
  // Copying the old file's mode keeps its group and other bits.
  QFileDevice::Permissions permissions = QFileInfo::exists(program_path)
                                             ? QFile::permissions(program_path)
                                             : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther;
  // Owner read and execute are added even when the old mode lacked them, so a 0600 program yields
  // a runnable 0700 file.
  permissions |=
      QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser | QFileDevice::ExeUser;
  if (!QFile::setPermissions(part_path, permissions)) {
    return Status::error("无法把下载的文件设为可执行：" + text(part_path));
  }
  return Status::success();
}

// Runs `path --version` (no shell) and checks that it prints
// "korvane <version>" in time.
Status check_version_answer(const QString& path, const QString& version) {
  // The limit applies to each wait separately, so with the kill a refusal can take up to three
  // limits, 15 s.
  const int limit_ms = kVersionAnswerSeconds * 1000;
  QProcess process;
  process.setProcessChannelMode(QProcess::SeparateChannels);
  // Input comes from the null device, so a program that reads it gets end of file instead of
  // waiting.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(path, {QStringLiteral("--version")});
  if (!process.waitForStarted(limit_ms)) {
    return Status::error("下载的程序无法运行，不能确认它的版本");
  }
  if (!process.waitForFinished(limit_ms)) {
    process.kill();
    // Waits again so the killed process has ended before the error returns.
    process.waitForFinished(limit_ms);
    return Status::error("下载的程序没有在 " + std::to_string(kVersionAnswerSeconds) +
                         " 秒内回答它的版本（--version）");
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    return Status::error("下载的程序回答版本（--version）时出错，它可能不完整或已损坏");
  }
  const QString answer = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  // version_answer with an empty version is just the "korvane " prefix, and the rest must equal
  // `version` exactly: "korvane 2.4" fails for "2.4.1".
  const QString prefix = version_answer(QString());
  // After trimming, a line break means more than one line of output, which is refused.
  if (!answer.startsWith(prefix) || answer.contains(QLatin1Char('\n'))) {
    return Status::error("下载的程序不是 korvane：它没有按 korvane 的格式回答版本（--version）");
  }
  const QString answered = answer.mid(prefix.size());
  if (answered != version) {
    // left(40) keeps a long answer from filling the message.
    return Status::error("下载的程序是 V" + text(answered.left(40)) + "，不是公告写的 V" +
                         text(version));
  }
  return Status::success();
}

// True when process `pid` has ended: gone, or a zombie not yet reaped (a
// detached program is its own parent's child no longer).
bool has_ended(pid_t pid) {
  // Signal 0 only tests that the pid exists; ESRCH means it is gone, and other errors fall through
  // to /proc.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  // An unreadable stat file counts as ended.
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  // "pid (name) S ...": the state follows the name's closing parenthesis.
  const qsizetype close = line.lastIndexOf(')');
  // The state is two bytes past the last ')', so a name containing ')' cannot mislead it: in "12
  // (a) b) S" it is 'S'. 'Z' and 'X' mean it has ended.
  return close < 0 || line.size() < close + 3 || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// Waits `milliseconds` for process `pid`; false as soon as it has ended.
bool still_running_after(pid_t pid, int milliseconds) {
  // Polls every 50 ms, about 40 times for 2000 ms, then checks once more after the loop.
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) {
    if (has_ended(pid)) return false;
    QThread::msleep(50);
  }
  return !has_ended(pid);
}

}  // namespace

QString version_answer(const QString& version) { return QStringLiteral("korvane ") + version; }

QString update_part_path(const QString& program_path, const QString& version) {
  // "../../etc/x" becomes ".._.._etc_x": dots stay, but without a slash the name cannot leave the
  // folder.
  QString safe = version;
  for (QChar& c : safe) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) c = QLatin1Char('_');
  }
  return QFileInfo(program_path).absolutePath() + QStringLiteral("/KorvaneBT资源搜索器 V") + safe +
         QStringLiteral(".part");
}

Status prepare_part_file(const QString& part_path) {
  // The earlier download goes first, as NewOnly refuses an existing file.
  QFile::remove(part_path);
  QFile file(part_path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return Status::error("无法创建文件 " + text(part_path) + "（" + text(file.errorString()) +
                         "）");
  }
  // The test file is removed again: only the creation is proved, and no file stays behind.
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
  // The expected sum is trimmed and compared in either case, but the message quotes it as given.
  if (actual.compare(expected_hex.trimmed(), Qt::CaseInsensitive) != 0) {
    return Status::error("下载的文件校验失败：SHA-256 为 " + text(actual) + "，公告写的是 " +
                         text(expected_hex));
  }
  return Status::success();
}

Status check_new_program(const QString& part_path, const QString& program_path,
                         const QString& version) {
  // The new permissions stay on `part_path` even when a later check fails.
  if (Status executable = make_executable(part_path, program_path); !executable) {
    return executable;
  }
  const std::int64_t size = QFileInfo(part_path).size();
  // Empty is tested before the ELF header so that the message names the real cause.
  if (size == 0) return Status::error("下载的文件是空的（0 字节），不是程序");
  // When the running program's own header cannot be read, every file is refused.
  const std::optional<ElfIdentity> own = elf_identity(QStringLiteral("/proc/self/exe"));
  const std::optional<ElfIdentity> program = elf_identity(part_path);
  if (!own || !program || !runs_here(*program, *own)) {
    return Status::error("下载的文件不是能在这台电脑上运行的程序");
  }
  // Old program of 100000 bytes: floor = max(8192, 25000) = 25000; no old program: 8192.
  const std::int64_t floor = std::max<std::int64_t>(
      kMinProgramBytes, (QFileInfo::exists(program_path) ? QFileInfo(program_path).size() : 0) / 4);
  if (size < floor) {
    return Status::error("下载的文件只有 " + std::to_string(size) +
                         " 字节，不像完整的程序（至少应有 " + std::to_string(floor) + " 字节）");
  }
  // Running the file comes last, after every check that only reads it.
  return check_version_answer(part_path, version);
}

QString old_program_path(const QString& program_path) {
  return program_path + QStringLiteral(".old");
}

Status put_update_in_place(const QString& part_path, const QString& program_path) {
  const QString old = old_program_path(program_path);
  const bool had_program = QFileInfo::exists(program_path);
  // errno is read right after the failed rename, before QFile::remove can change it.
  if (had_program && !rename_file(program_path, old)) {
    const std::string reason = system_error_text(errno);
    QFile::remove(part_path);
    return Status::error("无法把 " + text(program_path) + " 移到 " + text(old) + "（" + reason +
                         "），程序没有替换");
  }
  if (!rename_file(part_path, program_path)) {
    const std::string reason = system_error_text(errno);
    // The old program goes back to its path; the result of this rename is not checked.
    if (had_program) rename_file(old, program_path);
    QFile::remove(part_path);
    return Status::error("无法用新版本替换 " + text(program_path) + "（" + reason + "）");
  }
  return Status::success();
}

Status start_program(const QString& program_path, const QStringList& arguments) {
  qint64 pid = 0;
  // A pid of zero or less counts as a failed start.
  if (!QProcess::startDetached(program_path, arguments, QString(), &pid) || pid <= 0) {
    return Status::error("无法启动新版本 " + text(program_path));
  }
  // A detached program has no exit status here, so its state is watched through /proc.
  if (!still_running_after(static_cast<pid_t>(pid), kStartWatchMilliseconds)) {
    return Status::error("新版本 " + text(program_path) + " 启动后立即退出了");
  }
  return Status::success();
}

Status start_or_put_back(const QString& program_path, const QStringList& arguments,
                         const ProgramStarter& start) {
  const QString old = old_program_path(program_path);
  // `program_path` now holds the new file, so this starts the new version.
  const Status started = start(program_path, arguments);
  if (started) {
    QFile::remove(old);
    return started;
  }
  // Without an ".old" file there was no program before, so nothing is put back and the new file
  // stays.
  if (!QFileInfo::exists(old)) return started;
  // This rename replaces the new file with the old one in one step; on failure the message says
  // where the old file is.
  if (!rename_file(old, program_path)) {
    const std::string reason = system_error_text(errno);
    return Status::error(started.message() + "，也没能放回原来的程序（" + reason + "），它在 " +
                         text(old));
  }
  return Status::error(started.message() + "，已放回原来的程序");
}

}  // namespace korvane
