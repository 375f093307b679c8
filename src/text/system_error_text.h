// What a failed system call's errno means, in the user's words.
#ifndef KORVANE_TEXT_SYSTEM_ERROR_TEXT_H_
#define KORVANE_TEXT_SYSTEM_ERROR_TEXT_H_

#include <string>

namespace korvane {

// "文件或文件夹不存在", "没有权限", "磁盘已满" ...: the C library's meaning in
// Chinese for the common numbers; any other number reads "系统错误（ESYMBOL）"
// with its symbolic name, and one the C library has no name for
// "未知的系统错误". Never the C library's English text, never a bare number.
std::string system_error_text(int error_number);

}  // namespace korvane

#endif  // KORVANE_TEXT_SYSTEM_ERROR_TEXT_H_
