// A pattern (as an engine file may hold one) over a subject (a page).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "web/regex_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::FuzzInput input(data, size);
  const std::string_view pattern = input.next();
  const std::string_view subject = input.rest();
  std::string error;
  const korvane::CompiledPattern compiled = korvane::CompiledPattern::compile(pattern, {}, &error);
  korvane::RegexObject object;
  if (object.execute(compiled, subject)) {
    for (int i = 1; i <= object.match_count() && i <= 8; ++i) {
      int position = 0;
      object.match_text(i, &position);
      for (int g = 0; g <= object.group_count() && g <= 8; ++g) object.group_text(i, g, &position);
    }
    object.replace("[$1]$&$$");
  }
  korvane::RegexObject quoted;
  quoted.execute(pattern, subject, true, false, false, true);
  return 0;
}
