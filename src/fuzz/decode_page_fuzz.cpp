// Page bytes as a site may send them: any charset declaration, any bytes.
#include <cstdint>
#include <string_view>

#include "web/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  korvane::declared_charset(body);
  korvane::content_type_charset(body);
  korvane::decode_page(body);
  korvane::decode_page(body, "utf-8");
  korvane::decode_page(body, "gbk", "utf-8");
  korvane::decode_page(body, "gbk", "big5");
  korvane::utf16_to_text(body);
  korvane::text_to_utf16(body);
  return 0;
}
