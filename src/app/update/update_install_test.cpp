#include "app/update/update_install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

// The new file takes the program's place in one step: a copy running from
// the old file keeps reading the old bytes, the path holds the new ones, and
// it can be run.
TEST(UpdateInstall, PutsTheFileInPlaceAndStartsIt) {
  testing::test_app();
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("korvane"));
  const QString part = dir.filePath(QStringLiteral("KorvaneBT资源搜索器 V2.4.part"));
  const QString marker = dir.filePath(QStringLiteral("ran"));
  write(program, "#!/bin/sh\necho old\n");
  QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner | QFileDevice::ReadOther);
  QFile open_old(program);
  ASSERT_TRUE(open_old.open(QIODevice::ReadOnly));
  const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker.toUtf8() + "'\n";
  write(part, script);

  ASSERT_TRUE(put_update_in_place(part, program));
  EXPECT_FALSE(QFileInfo::exists(part));
  EXPECT_EQ(read(program), script);
  EXPECT_EQ(open_old.readAll(), "#!/bin/sh\necho old\n");
  EXPECT_TRUE(QFile::permissions(program) & QFileDevice::ExeOwner);
  EXPECT_TRUE(QFile::permissions(program) & QFileDevice::ReadOther);  // kept from the old file

  ASSERT_TRUE(start_program(program, {QStringLiteral("--demo"), QStringLiteral("两个 词")}));
  ASSERT_TRUE(wait_until([&] { return read(marker).endsWith('\n'); }));
  EXPECT_EQ(read(marker), QStringLiteral("--demo\n两个 词\n").toUtf8());

  EXPECT_FALSE(start_program(dir.filePath(QStringLiteral("gone")), {}));
  const Status no_part = put_update_in_place(dir.filePath(QStringLiteral("gone.part")), program);
  EXPECT_FALSE(no_part);
  EXPECT_EQ(read(program), script);  // untouched
}

}  // namespace
}  // namespace korvane
