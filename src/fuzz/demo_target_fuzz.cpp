// Request targets as clients send them to the demo sites.
#include <cstdint>
#include <string_view>

#include "demo/demo_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::parse_demo_target(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
