// What a failed system call's errno means, in the user's words.
#ifndef KORVANE_TEXT_SYSTEM_ERROR_TEXT_H_
#define KORVANE_TEXT_SYSTEM_ERROR_TEXT_H_

#include <string>

namespace korvane {

// "文件或文件夹不存在", "没有权限", "磁盘已满" ...; a number without words of
// its own reads "系统错误 N". Never the C library's English text.
std::string system_error_text(int error_number);

}  // namespace korvane

#endif  // KORVANE_TEXT_SYSTEM_ERROR_TEXT_H_
