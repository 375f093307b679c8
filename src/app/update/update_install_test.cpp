#include "app/update/update_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>

#include "app/testing/program_folder.h"
#include "app/testing/test_support.h"

namespace korvane {
namespace {

using testing::wait_until;

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

QByteArray read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(UpdateInstall, PartFileLiesBesideTheProgramWhateverTheVersionSays) {
  const std::pair<const char*, const char*> cases[] = {
      {"2.4", "/opt/k/KorvaneBT资源搜索器 V2.4.part"},
      {"", "/opt/k/KorvaneBT资源搜索器 V.part"},
      {"../../etc/x", "/opt/k/KorvaneBT资源搜索器 V.._.._etc_x.part"},
      {"2.4\\n\n", "/opt/k/KorvaneBT资源搜索器 V2.4_n_.part"},
  };
  for (const auto& [version, expected] : cases) {
    EXPECT_EQ(update_part_path(QStringLiteral("/opt/k/korvane"), QString::fromUtf8(version)),
              QString::fromUtf8(expected))
        << version;
  }
}

TEST(UpdateInstall, PreparingRemovesAnEarlierFileAndSaysWhenTheFolderCannotHoldOne) {
  QTemporaryDir dir;
  const QString part = dir.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part"));
  write(part, "an earlier, broken download");
  ASSERT_TRUE(prepare_part_file(part));
  EXPECT_FALSE(QFileInfo::exists(part));

  // A "folder" that is a file cannot hold one (a read-only folder cannot
  // either, but root writes into those).
  write(dir.filePath(QStringLiteral("plain file")), "x");
  const QString inside_file = dir.filePath(QStringLiteral("plain file/k.part"));
  const Status refused = prepare_part_file(inside_file);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message().find(inside_file.toStdString()), std::string::npos)
      << refused.message();
  if (::geteuid() != 0) {
    QTemporaryDir read_only;
    QFile::setPermissions(read_only.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(prepare_part_file(read_only.filePath(QStringLiteral("k.part"))));
    QFile::setPermissions(read_only.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
}

TEST(UpdateInstall, ChecksumMustMatch) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("f"));
  write(path, "new program");
  const QByteArray sum =
      QCryptographicHash::hash("new program", QCryptographicHash::Sha256).toHex();
  EXPECT_TRUE(verify_sha256(path, QString::fromLatin1(sum)));
  EXPECT_TRUE(verify_sha256(path, QString::fromLatin1(sum).toUpper()));
  QByteArray wrong = sum;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const Status mismatch = verify_sha256(path, QString::fromLatin1(wrong));
  EXPECT_FALSE(mismatch);
  EXPECT_NE(mismatch.message().find("校验"), std::string::npos);
  EXPECT_FALSE(verify_sha256(dir.filePath(QStringLiteral("gone")), QString::fromLatin1(sum)));
}

// A file that is not a whole program of this platform and of the announced
// version is refused, with the reason, and left as it is.
TEST(UpdateInstall, OnlyAProgramOfThisPlatformAndTheAnnouncedVersionIsTaken) {
  testing::test_app();
  const QByteArray stand_in = testing::stand_in_program();
  ASSERT_GT(stand_in.size(), kMinProgramBytes);
  QByteArray other_machine = stand_in;
  other_machine[18] = static_cast<char>(other_machine[18] ^ 0x7f);  // e_machine
  QByteArray not_korvane;
  {
    QFile sleep_program(QStandardPaths::findExecutable(QStringLiteral("sleep")));
    ASSERT_TRUE(sleep_program.open(QIODevice::ReadOnly));
    not_korvane = sleep_program.readAll();  // answers "sleep (GNU coreutils) …"
  }
  const QByteArray old_script = testing::kOldProgram;
  struct Case {
    const char* what;
    QByteArray old_program;
    QByteArray new_program;
    const char* version;
    const char* reason;  // "" when taken
  };
  const Case cases[] = {
      {"the stand-in", old_script, stand_in, "2.4", ""},
      {"empty", old_script, "", "2.4", "空"},
      {"a script", old_script, "#!/bin/sh\necho korvane 2.4\n", "2.4",
       "不是能在这台电脑上运行的程序"},
      {"text", old_script, QByteArray(64 * 1024, 'x'), "2.4", "不是能在这台电脑上运行的程序"},
      {"another machine", old_script, other_machine, "2.4", "不是能在这台电脑上运行的程序"},
      {"its first 4 KiB", old_script, stand_in.left(4096), "2.4", "字节，不像完整的程序"},
      // Past the size floor, but short of the segments it loads: it crashes.
      {"its first 9000 bytes", old_script, stand_in.left(9000), "2.4", "出错"},
      {"under a quarter of the old program", QByteArray(4 * stand_in.size() + 4, 'x'), stand_in,
       "2.4", "字节，不像完整的程序"},
      {"another version", old_script, stand_in, "2.5", "V2.4，不是公告写的 V2.5"},
      {"a version that only starts alike", old_script, stand_in, "2.4.1", "不是公告写的 V2.4.1"},
      {"another program", old_script, not_korvane, "2.4", "不是 korvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("korvane"));
    const QString part = dir.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part"));
    write(program, c.old_program);
    write(part, c.new_program);
    const Status checked = check_new_program(part, program, QString::fromUtf8(c.version));
    if (*c.reason == '\0') {
      EXPECT_TRUE(checked) << checked.message();
    } else {
      EXPECT_FALSE(checked);
      EXPECT_NE(checked.message().find(c.reason), std::string::npos) << checked.message();
    }
    EXPECT_EQ(read(part), c.new_program);
    EXPECT_EQ(read(program), c.old_program);
  }
}

// A program that does not answer --version in time is ended and refused.
TEST(UpdateInstall, AProgramThatDoesNotAnswerItsVersionIsRefusedInTime) {
  testing::test_app();
  QTemporaryDir dir;
  const QString part = dir.filePath(QStringLiteral("k.part"));
  write(part, testing::stand_in_program());
  qputenv("KORVANE_STAND_IN_SLEEP", "60");
  const auto begun = std::chrono::steady_clock::now();
  const Status checked =
      check_new_program(part, dir.filePath(QStringLiteral("korvane")), QStringLiteral("2.4"));
  const auto took = std::chrono::steady_clock::now() - begun;
  qunsetenv("KORVANE_STAND_IN_SLEEP");
  EXPECT_FALSE(checked);
  EXPECT_NE(checked.message().find("秒内"), std::string::npos) << checked.message();
  EXPECT_LT(took, std::chrono::seconds(30));  // not the 60 s it sleeps
}

// The new file takes the program's place in one step: a copy running from
// the old file keeps reading the old bytes, the path holds the new ones, and
// it can be run. The old file waits beside it until the new one has started.
TEST(UpdateInstall, PutsTheFileInPlaceAndStartsIt) {
  testing::test_app();
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("korvane"));
  const QString part = dir.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part"));
  const QString marker = dir.filePath(QStringLiteral("ran"));
  write(program, testing::kOldProgram);
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner | QFileDevice::ReadOther);
  QFile open_old(program);
  ASSERT_TRUE(open_old.open(QIODevice::ReadOnly));
  const QByteArray stand_in = testing::stand_in_program();
  write(part, stand_in);
  ASSERT_TRUE(check_new_program(part, program, QStringLiteral("2.4")));

  ASSERT_TRUE(put_update_in_place(part, program));
  EXPECT_FALSE(QFileInfo::exists(part));
  EXPECT_EQ(read(program), stand_in);
  EXPECT_EQ(read(old_program_path(program)), testing::kOldProgram);
  EXPECT_EQ(open_old.readAll(), testing::kOldProgram);
  EXPECT_TRUE(QFile::permissions(program) & QFileDevice::ExeOwner);
  EXPECT_TRUE(QFile::permissions(program) & QFileDevice::ReadOther);  // kept from the old file

  ASSERT_TRUE(start_or_put_back(program, {QStringLiteral("--demo"), QStringLiteral("两个 词")}));
  ASSERT_TRUE(wait_until([&] { return QFileInfo::exists(marker); }));
  EXPECT_EQ(read(marker), QStringLiteral("--demo\n两个 词\n").toUtf8());
  EXPECT_FALSE(QFileInfo::exists(old_program_path(program)));
  EXPECT_EQ(read(program), stand_in);

  EXPECT_FALSE(start_program(dir.filePath(QStringLiteral("gone")), {}));
  const Status no_part = put_update_in_place(dir.filePath(QStringLiteral("gone.part")), program);
  EXPECT_FALSE(no_part);
  EXPECT_EQ(read(program), stand_in);  // back in place
  EXPECT_FALSE(QFileInfo::exists(old_program_path(program)));
}

// A new program that cannot start is replaced by the old one again, byte for
// byte, and the error says so; the start was tried on the new file.
TEST(UpdateInstall, ANewProgramThatCannotStartGivesWayToTheOldOne) {
  testing::test_app();
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("korvane"));
  const QString part = dir.filePath(QStringLiteral("k.part"));
  write(program, testing::kOldProgram);
  write(part, testing::stand_in_program());
  ASSERT_TRUE(check_new_program(part, program, QStringLiteral("2.4")));
  ASSERT_TRUE(put_update_in_place(part, program));
  QByteArray tried;
  const Status started =
      start_or_put_back(program, {}, [&](const QString& path, const QStringList& arguments) {
        tried = read(path);
        return start_program(dir.filePath(QStringLiteral("gone")), arguments);
      });
  EXPECT_FALSE(started);
  EXPECT_NE(started.message().find("已放回原来的程序"), std::string::npos) << started.message();
  EXPECT_EQ(tried, testing::stand_in_program());
  EXPECT_EQ(read(program), testing::kOldProgram);
  EXPECT_FALSE(QFileInfo::exists(old_program_path(program)));
  EXPECT_FALSE(QFileInfo::exists(part));
}

// A new program that answers --version right but ends at once at its
// normal start did not start: the old program is put back, byte for byte,
// and the error says so.
TEST(UpdateInstall, ANewProgramThatEndsAtItsStartGivesWayToTheOldOne) {
  testing::test_app();
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("korvane"));
  const QString part = dir.filePath(QStringLiteral("k.part"));
  const QString marker = dir.filePath(QStringLiteral("ran"));
  write(program, testing::kOldProgram);
  write(part, testing::stand_in_program());
  ASSERT_TRUE(check_new_program(part, program, QStringLiteral("2.4")));
  ASSERT_TRUE(put_update_in_place(part, program));
  qputenv("KORVANE_STAND_IN_EXIT_AT_START", "1");
  const Status started = start_or_put_back(program, {QStringLiteral("--demo")});
  qunsetenv("KORVANE_STAND_IN_EXIT_AT_START");
  EXPECT_FALSE(started);
  EXPECT_NE(started.message().find("启动后立即退出了，已放回原来的程序"), std::string::npos)
      << started.message();
  EXPECT_TRUE(QFileInfo::exists(marker));  // it was started
  EXPECT_EQ(read(program), testing::kOldProgram);
  EXPECT_FALSE(QFileInfo::exists(old_program_path(program)));
}

}  // namespace
}  // namespace korvane
