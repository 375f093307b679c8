#include "web/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "text/text_utils.h"
#include "web/regex_object.h"

namespace korvane {

namespace {

constexpr size_t kDeclarationWindow = 1024;
constexpr const char* kGbkConverter = "gb18030";

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// Writes U+FFFD for every invalid or unmappable input sequence. ICU's own
// substitution gives U+001A instead for single bytes of some converters.
void to_unicode_replacement(const void* /*context*/, UConverterToUnicodeArgs* args,
                            const char* /*units*/, int32_t /*length*/,
                            UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

// Opens ICU's converter `name` with U+FFFD for bad input; null when unknown.
Converter open_converter(const char* name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &error));
  if (U_FAILURE(error)) return nullptr;
  error = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), to_unicode_replacement, nullptr, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return nullptr;
  return converter;
}

// Converts the whole of `input` from `from` to `to`, zero bytes included.
std::string convert(UConverter* to, UConverter* from, std::string_view input) {
  if (input.empty() || to == nullptr || from == nullptr) return "";
  std::string out;
  // Room for the usual growth (two GBK bytes make three of UTF-8), reserved
  // but not filled: only what is written takes memory.
  out.reserve(input.size() + input.size() / 2 + 16);
  char chunk[16384];
  UChar pivot[1024];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  const char* source = input.data();
  bool reset = true;
  for (;;) {
    UErrorCode error = U_ZERO_ERROR;
    char* target = chunk;
    ucnv_convertEx(to, from, &target, chunk + sizeof chunk, &source, input.data() + input.size(),
                   pivot, &pivot_source, &pivot_target, pivot + std::size(pivot), reset,
                   /*flush=*/true, &error);
    reset = false;
    out.append(chunk, static_cast<size_t>(target - chunk));
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
  }
  return out;
}

std::string convert(const char* to_name, const char* from_name, std::string_view input) {
  if (input.empty()) return "";
  Converter to = open_converter(to_name);
  Converter from = open_converter(from_name);
  return convert(to.get(), from.get(), input);
}

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
         c == ':';
}

// The ICU converter name for a charset label, "" when the label cannot name
// one (ICU reads "," as the start of converter options, "" as its default).
std::string converter_name(std::string_view label) {
  std::string name = ascii_lower(trim_ascii_blanks(label));
  if (!std::all_of(name.begin(), name.end(), is_label_char)) return "";
  if (name == "gb2312" || name == "gbk" || name == "x-gbk" || name == "cp936" ||
      name == "gb18030") {
    return kGbkConverter;
  }
  if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii") {
    return "windows-1252";
  }
  return name;
}

bool is_utf8_name(const std::string& name) { return name == "utf-8" || name == "utf8"; }

bool is_utf8_label(std::string_view label) { return is_utf8_name(converter_name(label)); }

// Whether `label` names a charset decode_bytes knows.
bool known_charset(std::string_view label) {
  const std::string name = converter_name(label);
  return !name.empty() && (is_utf8_name(name) || open_converter(name.c_str()) != nullptr);
}

struct ByteOrderMark {
  std::string_view bytes;
  const char* charset;
};

constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", "utf-8"},
    {"\xFF\xFE", "utf-16le"},
    {"\xFE\xFF", "utf-16be"},
};

// The GBK reading of a body that belies a UTF-8 label: not well-formed UTF-8,
// while every byte fits GBK. Nothing when the label may stand.
std::optional<std::string> gbk_instead_of_utf8(std::string_view body) {
  if (is_valid_utf8(body)) return std::nullopt;
  std::string gbk = gbk_to_utf8(body);
  if (gbk.find("\xEF\xBF\xBD") != std::string::npos) return std::nullopt;
  return gbk;
}

// A parameter value at the start of `rest`: a quoted string without its
// quotes (backslash escapes undone), or the text up to the next ';'.
std::string parameter_value(std::string_view rest) {
  if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) {
    return std::string(trim_ascii_blanks(rest.substr(0, rest.find(';'))));
  }
  const char quote = rest[0];
  std::string value;
  for (size_t i = 1; i < rest.size() && rest[i] != quote; ++i) {
    if (rest[i] == '\\' && quote == '"' && i + 1 < rest.size()) ++i;
    value += rest[i];
  }
  return value;
}

// Where the parameter after `from` begins: past the next ';' outside quotes.
size_t next_parameter(std::string_view text, size_t from) {
  bool quoted = false;
  for (size_t i = from; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      ++i;  // an escaped character
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (text[i] == ';' && !quoted) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::string utf8_to_gbk(std::string_view utf8) { return convert(kGbkConverter, "UTF-8", utf8); }

std::string gbk_to_utf8(std::string_view bytes) { return convert("UTF-8", kGbkConverter, bytes); }

std::string decode_bytes(std::string_view bytes, std::string_view label, bool* known) {
  const std::string name = converter_name(label);
  // Well-formed UTF-8 decodes to itself: copied, not sent through ICU's
  // UTF-16 pivot and back.
  if (is_utf8_name(name) && is_valid_utf8(bytes)) {
    if (known != nullptr) *known = true;
    return std::string(bytes);
  }
  Converter from = name.empty() ? nullptr : open_converter(name.c_str());
  if (known != nullptr) *known = from != nullptr;
  if (!from) return gbk_to_utf8(bytes);
  Converter to = open_converter("UTF-8");
  return convert(to.get(), from.get(), bytes);
}

std::string declared_charset(std::string_view body) {
  static const CompiledPattern kMeta = CompiledPattern::compile("<meta.+?charset=[^\\w]?([-\\w]+)");
  // The body is in an unknown charset: match on an ASCII copy, every other
  // byte replaced by a character that is neither a word character nor a line
  // break.
  std::string ascii(body.substr(0, kDeclarationWindow));
  for (char& c : ascii) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  RegexObject re;
  if (!re.execute(kMeta, ascii, /*global=*/false)) return "";
  return re.group_text(1, 1);
}

std::string content_type_charset(std::string_view content_type) {
  for (size_t at = next_parameter(content_type, 0); at != std::string_view::npos;
       at = next_parameter(content_type, at)) {
    const std::string_view parameter = content_type.substr(at);
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) break;
    if (equals_ignoring_ascii_case(trim_ascii_white_space(parameter.substr(0, equals)),
                                   "charset")) {
      return parameter_value(trim_ascii_white_space(parameter.substr(equals + 1)));
    }
  }
  return "";
}

std::string decode_page(std::string_view body, std::string_view fallback_charset,
                        std::string_view http_charset) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (body.starts_with(mark.bytes))
      return decode_bytes(body.substr(mark.bytes.size()), mark.charset);
  }
  std::optional<std::string> gbk;
  if (known_charset(http_charset)) {
    if (!is_utf8_label(http_charset)) return decode_bytes(body, http_charset);
    gbk = gbk_instead_of_utf8(body);
    if (!gbk) return decode_bytes(body, http_charset);
    // Servers often add a site-wide "charset=utf-8" in front of older GBK
    // pages: the page's own declaration, or the engine's charset, knows
    // better.
  }
  const std::string declared = declared_charset(body);
  if (known_charset(declared)) {
    if (!is_utf8_label(declared)) return decode_bytes(body, declared);
    // Sites often declare UTF-8 over GBK bytes: a declaration that does not
    // fit while GBK does is not believed.
    if (!gbk) gbk = gbk_instead_of_utf8(body);
    return gbk ? std::move(*gbk) : decode_bytes(body, declared);
  }
  return decode_bytes(body, fallback_charset);
}

std::string text_to_utf16(std::string_view text, bool drop_terminator) {
  if (text.empty()) return "";
  std::string bytes = convert("UTF-16LE", "UTF-8", text);
  if (!drop_terminator) bytes.append(2, '\0');
  return bytes;
}

std::string utf16_to_text(std::string_view bytes) {
  size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    if (bytes[2 * i] == '\0' && bytes[2 * i + 1] == '\0') {
      units = i;
      break;
    }
  }
  return convert("UTF-8", "UTF-16LE", bytes.substr(0, 2 * units));
}

}  // namespace korvane
