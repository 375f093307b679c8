#include "options/command_line_words.h"

#include <CLI/CLI.hpp>
#include <string_view>

namespace korvane {
namespace {

// The text after `prefix` in `what` when `what` starts with it.
bool strip_prefix(const std::string& what, std::string_view prefix, std::string* rest) {
  if (what.compare(0, prefix.size(), prefix) != 0) return false;
  *rest = what.substr(prefix.size());
  return true;
}

// A conversion failure: "Could not convert: --demo = x", "The value x is not
// an allowed value for --f", or "--flag: ...".
std::string conversion_text(const std::string& what, const std::string& before) {
  std::string rest;
  if (strip_prefix(what, "Could not convert: ", &rest)) {
    const size_t equals = rest.find(" = ");
    if (equals != std::string::npos) {
      return "选项 " + rest.substr(0, equals) + " 的值 " + rest.substr(equals + 3) + " 无效";
    }
  }
  if (strip_prefix(what, "The value ", &rest)) {
    const size_t gap = rest.find(" is not an allowed value for ");
    if (gap != std::string::npos) {
      return rest.substr(0, gap) + " 不是选项 " + rest.substr(gap + 29) + " 允许的值";
    }
  }
  if (what.find("too many inputs for a flag") != std::string::npos) {
    return "选项 " + before + " 不带值";
  }
  return "选项 " + before + " 的值无效";
}

// "A excludes B", "A requires B": the two option names.
std::string between(const std::string& what, const std::string& word, bool first) {
  const size_t at = what.find(word);
  if (at == std::string::npos) return what;
  return first ? what.substr(0, at) : what.substr(at + word.size());
}

}  // namespace

void use_chinese_labels(CLI::App& app) {
  app.option_defaults()->group("选项");
  app.get_formatter()->label("OPTIONS", "选项");
  app.get_formatter()->label("Options", "选项");
  app.get_formatter()->label("POSITIONALS", "参数");
  app.get_formatter()->label("Positionals", "参数");
  app.get_formatter()->label("Usage", "用法");
  app.get_formatter()->label("REQUIRED", "必需");
  app.get_formatter()->label("TEXT", "文本");
  app.get_formatter()->label("INT", "整数");
}

// CLI11's failures in the user's language; no English text of CLI11 reaches
// the user. Its messages name the option before a colon ("--try-engine: ...")
// or list the unexpected arguments after one.
std::string command_line_error_words(const CLI::Error& error) {
  const std::string what = error.what();
  const size_t colon = what.find(':');
  const std::string before = what.substr(0, colon);
  const std::string after = colon == std::string::npos ? "" : what.substr(colon + 1);
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) return "多余的参数或不认识的选项：" + after;
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
    return "选项 " + before + " 的值的个数不对";
  if (dynamic_cast<const CLI::RequiredError*>(&error)) return "缺少必需的选项 " + before;
  if (dynamic_cast<const CLI::ConversionError*>(&error)) return conversion_text(what, before);
  if (dynamic_cast<const CLI::ValidationError*>(&error)) return "选项 " + before + " 的值无效";
  if (dynamic_cast<const CLI::ExcludesError*>(&error)) {
    return "选项 " + between(what, " excludes ", true) + " 和 " +
           between(what, " excludes ", false) + " 不能同时使用";
  }
  if (dynamic_cast<const CLI::RequiresError*>(&error)) {
    return "选项 " + between(what, " requires ", true) + " 需要同时给出 " +
           between(what, " requires ", false);
  }
  return "命令行有误，请用 --help 查看用法";
}

}  // namespace korvane
