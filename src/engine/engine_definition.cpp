#include "engine/engine_definition.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/engine_hosts.h"
#include "text/printable.h"
#include "text/text_utils.h"
#include "user/small_file.h"
#include "web/text_encoding.h"
#include "web/web_address.h"

namespace korvane {
namespace {

using Json = nlohmann::ordered_json;

// Thrown inside this file only, caught by parse_engine_definition.
struct DefinitionError {
  std::string message;
};

// Characters no label or description may hold: they would drive a terminal
// or reorder the text around them. A description may hold line breaks.
bool has_unsafe_character(std::string_view text, bool line_breaks_allowed = false) {
  bool unsafe = !is_valid_utf8(text);
  for_each_utf8_char(text, [&](char32_t c, std::string_view) {
    if (is_unsafe_for_display(c) && !(line_breaks_allowed && c == '\n')) unsafe = true;
  });
  return unsafe;
}

[[noreturn]] void fail(const std::string& field, const std::string& what) {
  throw DefinitionError{"字段 " + field + ": " + what};
}

std::string join(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

void check_keys(const Json& object, const std::string& where, const std::set<std::string>& known) {
  for (const auto& [key, value] : object.items()) {
    if (!known.contains(key)) fail(join(where, key), "不认识的字段");
  }
}

const Json& require(const Json& object, const std::string& where, const std::string& key) {
  auto it = object.find(key);
  if (it == object.end()) fail(join(where, key), "缺少此字段");
  return *it;
}

const Json& require_object(const Json& object, const std::string& where, const std::string& key) {
  const Json& value = require(object, where, key);
  if (!value.is_object()) fail(join(where, key), "应为对象 {...}");
  return value;
}

std::string as_string(const Json& value, const std::string& field) {
  if (!value.is_string()) fail(field, "应为文本");
  return value.get<std::string>();
}

std::string string_field(const Json& object, const std::string& where, const std::string& key) {
  return as_string(require(object, where, key), join(where, key));
}

std::string optional_string(const Json& object, const std::string& where, const std::string& key,
                            std::string fallback) {
  auto it = object.find(key);
  return it == object.end() ? fallback : as_string(*it, join(where, key));
}

int as_int(const Json& value, const std::string& field, int minimum) {
  if (!value.is_number_integer()) fail(field, "应为整数");
  const auto number = value.get<long long>();
  if (number < minimum || number > 1000000000) {
    fail(field, "应为不小于 " + std::to_string(minimum) + " 的整数");
  }
  return static_cast<int>(number);
}

// One of `choices` (the text in the file) mapped to its value.
template <typename T>
T choice(const Json& object, const std::string& where, const std::string& key, T fallback,
         const std::map<std::string, T>& choices) {
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  const std::string text = as_string(*it, join(where, key));
  auto found = choices.find(text);
  if (found != choices.end()) return found->second;
  std::string allowed;
  for (const auto& [name, value] : choices)
    allowed += (allowed.empty() ? "\"" : "、\"") + name + "\"";
  fail(join(where, key), "应为 " + allowed + " 之一，而不是 \"" + text + "\"");
}

// A path template: begins with "/", holds {keyword} (and {page} or {offset}
// when `needs_page`), no other placeholder.
std::string path_template(const Json& object, const std::string& key, bool needs_page) {
  const std::string path = string_field(object, "", key);
  if (!path.starts_with('/')) fail(key, "应以 / 开头");
  if (path.find("{keyword}") == std::string::npos) fail(key, "缺少 {keyword}");
  if (needs_page && path.find("{page}") == std::string::npos &&
      path.find("{offset}") == std::string::npos) {
    fail(key, "缺少 {page} 或 {offset}");
  }
  for (size_t open = path.find('{'); open != std::string::npos; open = path.find('{', open + 1)) {
    const std::string_view rest = std::string_view(path).substr(open);
    if (!rest.starts_with("{keyword}") && !rest.starts_with("{page}") &&
        !rest.starts_with("{offset}")) {
      fail(key, "只能含有 {keyword}、{page} 和 {offset}，不认识 \"" +
                    std::string(rest.substr(0, rest.find('}') + 1)) + "\"");
    }
  }
  for (unsigned char c : path) {
    if (c <= ' ' || c == 0x7F) fail(key, "不能含有空格或控制字符");
  }
  return path;
}

void read_mirrors(const Json& definition, SearchEngine& engine) {
  auto it = definition.find("mirrors");
  if (it == definition.end()) return;
  if (!it->is_array()) fail("mirrors", "应为主机名的列表 [\"example.org\", ...]");
  for (size_t i = 0; i < it->size(); ++i) {
    const std::string field = "mirrors[" + std::to_string(i) + "]";
    std::string host = as_string((*it)[i], field);
    if (!is_valid_host(host)) fail(field, "应为主机名，可带 :端口，而不是 \"" + host + "\"");
    engine.mirrors.push_back(std::move(host));
  }
}

// The index of the pattern named by `object[key]`, checked to have capturing
// group `group`; a fault of the group is told as one of `group_field` (the
// field that chose it), else of the key.
int pattern_by_name(const Json& object, const std::string& where, const std::string& key,
                    const SearchEngine& engine, int group, std::string group_field = "") {
  const std::string field = join(where, key);
  const std::string name = as_string(require(object, where, key), field);
  auto found = std::find(engine.pattern_names.begin(), engine.pattern_names.end(), name);
  if (found == engine.pattern_names.end()) fail(field, "patterns 中没有 \"" + name + "\"");
  const int index = static_cast<int>(found - engine.pattern_names.begin());
  const int groups = engine.patterns[index].capture_count();
  if (group > groups) {
    fail(group_field.empty() ? field : group_field,
         "表达式 \"" + name + "\" 只有 " + std::to_string(groups) + " 个分组，没有第 " +
             std::to_string(group) + " 组");
  }
  return index;
}

void read_paging(const Json& definition, SearchEngine& engine) {
  auto it = definition.find("paging");
  if (it == definition.end()) return;
  if (!it->is_object()) fail("paging", "应为对象 {...}");
  const Json& paging = *it;
  check_keys(paging, "paging", {"first", "step", "next", "max_pages"});
  if (auto n = paging.find("first"); n != paging.end()) {
    engine.first_page_number = as_int(*n, "paging.first", 0);
  }
  if (auto n = paging.find("step"); n != paging.end())
    engine.page_step = as_int(*n, "paging.step", 1);
  if (paging.contains("next"))
    engine.next_pattern = pattern_by_name(paging, "paging", "next", engine, 1);
  if (auto n = paging.find("max_pages"); n != paging.end()) {
    engine.max_linked_pages = as_int(*n, "paging.max_pages", 1);
  }
}

void read_count(const Json& definition, SearchEngine& engine) {
  auto it = definition.find("count");
  if (it == definition.end()) {
    // A site that prints no number: its pages are found by their next links.
    if (engine.next_pattern < 0) fail("count", "缺少此字段（没有 paging.next 时必须有）");
    return;
  }
  if (!it->is_object()) fail("count", "应为对象 {...}");
  const Json& count = *it;
  check_keys(
      count, "count",
      {"start", "end", "pattern", "group", "pick", "no_hits", "rule", "hits_per_page", "round_up"});
  const bool markers = count.contains("start") || count.contains("end");
  if (count.contains("pattern")) {
    if (markers) fail("count.pattern", "不能与 count.start、count.end 同时使用");
    if (auto n = count.find("group"); n != count.end()) {
      engine.count_group = as_int(*n, "count.group", 1);
    }
    engine.count_pattern = pattern_by_name(count, "count", "pattern", engine, engine.count_group);
    engine.count_pick = choice<CountPick>(
        count, "count", "pick", CountPick::kFirst,
        {{"first", CountPick::kFirst}, {"last", CountPick::kLast}, {"max", CountPick::kLargest}});
  } else if (markers || engine.next_pattern < 0) {
    engine.start_marker = string_field(count, "count", "start");
    engine.end_marker = string_field(count, "count", "end");
    if (engine.start_marker.empty()) fail("count.start", "不能为空");
    if (engine.end_marker.empty()) fail("count.end", "不能为空");
  }
  if (!count.contains("pattern")) {
    for (const char* key : {"group", "pick"}) {
      if (count.contains(key)) fail(std::string("count.") + key, "只能与 count.pattern 一起使用");
    }
  }
  engine.no_hits_marker = optional_string(count, "count", "no_hits", "");
  engine.page_count_rule = choice<PageCountRule>(
      count, "count", "rule", PageCountRule::kHitsPerPage,
      {{"hits", PageCountRule::kHitsPerPage}, {"last_page", PageCountRule::kLastPage}});
  if (auto n = count.find("hits_per_page"); n != count.end()) {
    engine.hits_per_page = as_int(*n, "count.hits_per_page", 1);
  }
  if (auto n = count.find("round_up"); n != count.end()) {
    if (!n->is_boolean()) fail("count.round_up", "应为 true 或 false");
    engine.count_rounds_up = n->get<bool>();
  }
}

void read_cleaning(const Json& definition, SearchEngine& engine) {
  auto it = definition.find("cleaning");
  if (it == definition.end()) return;
  if (!it->is_array()) fail("cleaning", "应为 [[\"原文\", \"替换为\"], ...] 的列表");
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& pair = (*it)[i];
    const std::string field = "cleaning[" + std::to_string(i) + "]";
    if (!pair.is_array() || pair.size() != 2) fail(field, "应为两项 [\"原文\", \"替换为\"]");
    std::string from = as_string(pair[0], field + "[0]");
    if (from.empty()) fail(field + "[0]", "不能为空");
    std::string to = as_string(pair[1], field + "[1]");
    // A page never grows in cleaning, whatever the definition says.
    if (to.size() > from.size()) fail(field + "[1]", "替换后的文本不能比原文长");
    engine.cleaning_pairs.emplace_back(std::move(from), std::move(to));
  }
}

void read_patterns(const Json& definition, SearchEngine& engine) {
  const Json& patterns = require_object(definition, "", "patterns");
  if (patterns.empty()) fail("patterns", "至少要有一个表达式");
  for (const auto& [name, value] : patterns.items()) {
    const std::string field = "patterns." + name;
    // A pattern may be written as a list of lines, joined as they stand.
    std::string text;
    if (value.is_array()) {
      for (size_t i = 0; i < value.size(); ++i) {
        text += as_string(value[i], field + "[" + std::to_string(i) + "]");
      }
    } else {
      text = as_string(value, field);
    }
    if (text.empty()) fail(field, "不能为空");
    std::string error;
    CompiledPattern compiled = CompiledPattern::compile(text, {}, &error);
    if (!compiled.usable()) fail(field, "表达式无法编译：" + error);
    engine.pattern_names.push_back(name);
    engine.patterns.push_back(std::move(compiled));
  }
}

RowField read_field(const Json& fields, const std::string& key, const SearchEngine& engine) {
  const std::string where = "fields." + key;
  const Json& value = require(fields, "fields", key);
  if (!value.is_object()) fail(where, "应为 {\"pattern\": ..., \"group\": ...}");
  check_keys(value, where, {"pattern", "group", "position", "raw"});
  if (engine.row_pattern >= 0 && value.contains("position")) {
    fail(where + ".position", "有 row_pattern 时每个字段都在本行之内读出，不能指定位置");
  }
  RowField field;
  field.group = as_int(require(value, where, "group"), where + ".group", 1);
  field.pattern = pattern_by_name(value, where, "pattern", engine, field.group, where + ".group");
  field.position =
      choice<FieldPosition>(value, where, "position", FieldPosition::kAfter,
                            {{"after", FieldPosition::kAfter}, {"before", FieldPosition::kBefore}});
  if (auto raw = value.find("raw"); raw != value.end()) {
    if (!raw->is_boolean()) fail(where + ".raw", "应为 true 或 false");
    field.raw = raw->get<bool>();
  }
  return field;
}

void read_fields(const Json& definition, SearchEngine& engine) {
  const Json& fields = require_object(definition, "", "fields");
  engine.name = read_field(fields, "name", engine);
  engine.size = read_field(fields, "size", engine);
  engine.hash = read_field(fields, "hash", engine);
  for (const auto& [key, value] : fields.items()) {
    if (key == "name" || key == "size" || key == "hash") continue;
    if (key.empty()) fail("fields", "字段名不能为空");
    engine.extras.push_back({key, read_field(fields, key, engine)});
  }
}

void read_samples(const Json& definition, SearchEngine& engine) {
  auto it = definition.find("samples");
  if (it == definition.end()) return;
  if (!it->is_array()) fail("samples", "应为列表");
  for (size_t i = 0; i < it->size(); ++i) {
    const Json& value = (*it)[i];
    const std::string where = "samples[" + std::to_string(i) + "]";
    if (!value.is_object()) fail(where, "应为对象 {...}");
    check_keys(value, where, {"page", "keyword", "content_type", "number", "rows", "first_row"});
    EngineSample sample;
    sample.page = string_field(value, where, "page");
    if (sample.page.empty() || sample.page.starts_with('/')) {
      fail(where + ".page", "应为相对于定义文件的路径");
    }
    sample.keyword = optional_string(value, where, "keyword", "");
    sample.content_type = optional_string(value, where, "content_type", "");
    if (auto n = value.find("number"); n != value.end()) {
      sample.number = as_int(*n, where + ".number", 0);
    }
    if (auto n = value.find("rows"); n != value.end()) sample.rows = as_int(*n, where + ".rows", 0);
    if (auto row = value.find("first_row"); row != value.end()) {
      const std::string row_where = where + ".first_row";
      if (!row->is_object()) fail(row_where, "应为对象 {\"name\", \"size\", \"hash\"}");
      check_keys(*row, row_where, {"name", "size", "hash", "magnet"});
      ResultRow first;
      first.name = string_field(*row, row_where, "name");
      first.size = string_field(*row, row_where, "size");
      // The link as the row holds it: the site's own, or one built from the hash.
      if (row->contains("magnet")) {
        if (row->contains("hash")) fail(row_where + ".magnet", "与 hash 只能给出一个");
        first.magnet = string_field(*row, row_where, "magnet");
      } else {
        first.magnet = std::string(kMagnetPrefix) + string_field(*row, row_where, "hash");
      }
      sample.first_row = std::move(first);
    }
    engine.samples.push_back(std::move(sample));
  }
}

void read_definition(const Json& definition, SearchEngine& engine) {
  if (!definition.is_object()) fail("(整个文件)", "应为一个 JSON 对象 {...}");
  check_keys(definition, "",
             {"label", "description", "scheme", "host", "mirrors", "page_path", "first_page_path",
              "paging", "keyword_encoding", "charset", "count", "cleaning", "patterns",
              "row_pattern", "fields", "samples"});
  engine.label = string_field(definition, "", "label");
  if (engine.label.empty() || has_unsafe_character(engine.label)) {
    fail("label", "不能为空，也不能含有控制字符（换行、制表符、转义序列）或双向文字控制符");
  }
  if (engine.label.find_first_of(",=") != std::string::npos) {
    fail("label", "不能含有逗号或等号（它们在 -e 和 --host 里分开各项）");
  }
  if (is_reserved_label(engine.label)) {
    fail("label",
         "\"" + engine.label + "\" 已有别的意思（全部引擎、本地库或引擎编号），请换一个名称");
  }
  if (has_unsafe_character(optional_string(definition, "", "description", ""), true)) {
    fail("description", "不能含有控制字符或双向文字控制符（换行除外）");
  }
  engine.scheme =
      choice<std::string>(definition, "", "scheme", "http", {{"http", "http"}, {"https", "https"}});
  engine.host = string_field(definition, "", "host");
  if (!is_valid_host(engine.host))
    fail("host", "应为主机名，可带 :端口，而不是 \"" + printable(engine.host) + "\"");
  read_mirrors(definition, engine);
  engine.page_path = path_template(definition, "page_path", true);
  if (definition.contains("first_page_path")) {
    engine.first_page_path = path_template(definition, "first_page_path", false);
  }
  engine.keyword_encoding =
      choice<KeywordEncoding>(definition, "", "keyword_encoding", KeywordEncoding::kGbk,
                              {{"gbk", KeywordEncoding::kGbk}, {"utf-8", KeywordEncoding::kUtf8}});
  engine.charset = optional_string(definition, "", "charset", "gbk");
  bool known = false;
  decode_bytes("", engine.charset, &known);
  if (!known) fail("charset", "不认识的字符集 \"" + engine.charset + "\"");
  read_cleaning(definition, engine);
  read_patterns(definition, engine);
  read_paging(definition, engine);
  read_count(definition, engine);
  if (definition.contains("row_pattern")) {
    engine.row_pattern = pattern_by_name(definition, "", "row_pattern", engine, 0);
  }
  read_fields(definition, engine);
  read_samples(definition, engine);
}

}  // namespace

Status parse_engine_definition(std::string_view text, const std::string& source,
                               SearchEngine& engine) {
  if (text.size() > kMaxDefinitionBytes) return Status::error("文件太大");
  Json definition;
  try {
    definition = Json::parse(text);
  } catch (const Json::parse_error& error) {
    return Status::error("不是有效的 JSON（第 " + std::to_string(error.byte) + " 字节附近）");
  } catch (const Json::exception&) {
    // A number too large for any type, among others.
    return Status::error("不是有效的 JSON（有无法表示的值）");
  }
  engine = SearchEngine{};
  engine.source = source;
  try {
    read_definition(definition, engine);
  } catch (const DefinitionError& error) {
    return Status::error(error.message);
  }
  return Status::success();
}

Status load_engine_definition(const std::string& path, SearchEngine& engine) {
  std::string text;
  if (Status status = read_small_file(path, kMaxDefinitionBytes, text); !status) return status;
  return parse_engine_definition(text, path, engine).with_context(path);
}

}  // namespace korvane
