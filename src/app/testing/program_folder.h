// The update tests' folder: a program file of the old version where an
// update can be put in place, and the new program, a copy of the stand-in
// program update_stand_in (src/testing/update_stand_in.cpp, version 2.4).
// Only for test programs built with KORVANE_UPDATE_STAND_IN, the stand-in's
// path (src/app/CMakeLists.txt).
#ifndef KORVANE_APP_PROGRAM_FOLDER_H_
#define KORVANE_APP_PROGRAM_FOLDER_H_

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <string>

#include "app/testing/test_support.h"

namespace korvane::testing {

// The stand-in's bytes.
inline QByteArray stand_in_program() {
  QFile file(QStringLiteral(KORVANE_UPDATE_STAND_IN));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The version the stand-in answers for --version.
inline const QString kStandInVersion = QStringLiteral("2.4");

// The old version's program file: a script.
inline constexpr const char* kOldProgram = "#!/bin/sh\necho old\n";

// A temporary folder holding the program file `korvane` of the old version
// (a script); new_program_ is the stand-in, which, started from this folder,
// writes its arguments to the file marker_.
class ProgramFolderTest : public ::testing::Test {
 protected:
  static constexpr const char* kOld = kOldProgram;

  void SetUp() override {
    test_app();
    program_ = dir_.filePath(QStringLiteral("korvane"));
    marker_ = dir_.filePath(QStringLiteral("ran"));
    QFile file(program_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kOld);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    new_program_ = stand_in_program().toStdString();
    ASSERT_FALSE(new_program_.empty()) << KORVANE_UPDATE_STAND_IN;
  }

  QByteArray program_bytes() const {
    QFile file(program_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir dir_;
  QString program_;
  QString marker_;
  std::string new_program_;
};

}  // namespace korvane::testing

#endif  // KORVANE_APP_PROGRAM_FOLDER_H_
