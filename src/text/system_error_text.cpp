#include "text/system_error_text.h"

#include <cerrno>
#include <string_view>

namespace korvane {
namespace {

struct Words {
  int error_number;
  std::string_view words;
};

constexpr Words kWords[] = {
    {ENOENT, "文件或文件夹不存在"},
    {EACCES, "没有权限"},
    {EPERM, "操作不被允许"},
    {ENOSPC, "磁盘已满"},
    {EDQUOT, "超出磁盘配额"},
    {EROFS, "文件系统是只读的"},
    {EISDIR, "这是一个文件夹"},
    {ENOTDIR, "路径中有一段不是文件夹"},
    {EEXIST, "文件已存在"},
    {ENAMETOOLONG, "文件名太长"},
    {ETXTBSY, "文件正在运行，无法写入"},
    {EXDEV, "不能跨文件系统移动"},
    {EBUSY, "文件正被占用"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "打开的文件太多"},
    {ENOMEM, "内存不足"},
    {EIO, "读写出错"},
    {EPIPE, "读取的一方已关闭"},
    {EINTR, "被信号打断"},
};

}  // namespace

std::string system_error_text(int error_number) {
  for (const Words& entry : kWords) {
    if (entry.error_number == error_number) return std::string(entry.words);
  }
  return "系统错误 " + std::to_string(error_number);
}

}  // namespace korvane
