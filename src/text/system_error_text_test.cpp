#include "text/system_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace korvane {
namespace {

// Messages that quote a failed system call stay in the user's language, also
// for a number without words of its own.
TEST(SystemErrorText, NamesTheCauseInTheUsersWords) {
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "文件或文件夹不存在"},
      {EACCES, "没有权限"},
      {ENOSPC, "磁盘已满"},
      {EROFS, "文件系统是只读的"},
      {ETXTBSY, "文件正在运行，无法写入"},
      {EPROTO, "系统错误 71"},
  };
  for (const auto& [error_number, words] : cases) {
    EXPECT_EQ(system_error_text(error_number), words) << error_number;
  }
}

}  // namespace
}  // namespace korvane
