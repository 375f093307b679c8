// Cookie texts as responses set them.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "web/cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::FuzzInput input(data, size);
  std::string kept(input.next());
  std::string returned(input.rest());
  korvane::cookie_name(returned);
  korvane::remove_repeated_pieces(returned, ";");
  korvane::split_pieces(returned, kept);
  korvane::merge_cookies(kept, returned);
  return 0;
}
