// The command-line programs' CLI11 texts in the user's language: the help's
// labels and the parse failures. No English text of CLI11 reaches the user.
#ifndef KORVANE_OPTIONS_COMMAND_LINE_WORDS_H_
#define KORVANE_OPTIONS_COMMAND_LINE_WORDS_H_

#include <string>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace korvane {

// Sets the help's labels ("选项", "参数", "用法" ...) and puts every option
// into the group "选项". Call before the options are added.
void use_chinese_labels(CLI::App& app);

// What a CLI11 parse failure means: "选项 --port 的值 x 无效", "多余的参数或
// 不认识的选项：…", "缺少必需的选项 …"; a failure without words of its own
// reads "命令行有误，请用 --help 查看用法".
std::string command_line_error_words(const CLI::Error& error);

}  // namespace korvane

#endif  // KORVANE_OPTIONS_COMMAND_LINE_WORDS_H_
