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
      {ELOOP, "路径中的符号链接太多，或不允许跟随符号链接"},
      {ENOTEMPTY, "文件夹不是空的"},
      {EPROTO, "协议出错"},
      {ECONNREFUSED, "连接被拒绝"},
      // No words of its own: a Chinese word and the symbol.
      {ENOKEY, "系统错误（ENOKEY）"},
      {EKEYREVOKED, "系统错误（EKEYREVOKED）"},
      // Not an errno at all.
      {100000, "未知的系统错误"},
      {-1, "未知的系统错误"},
  };
  for (const auto& [error_number, words] : cases) {
    EXPECT_EQ(system_error_text(error_number), words) << error_number;
  }
}

// Every number the C library knows reads in Chinese, never as a bare number
// nor in the C library's English.
TEST(SystemErrorText, NoErrnoIsShownByNumber) {
  for (int error_number = 1; error_number < 200; ++error_number) {
    const std::string text = system_error_text(error_number);
    EXPECT_EQ(text.find(std::to_string(error_number)), std::string::npos) << text;
    EXPECT_TRUE(static_cast<unsigned char>(text[0]) >= 0x80) << error_number << " " << text;
  }
}

}  // namespace
}  // namespace korvane
