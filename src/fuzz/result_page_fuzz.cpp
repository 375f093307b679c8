// A result page read by every built-in engine: the count, the rows, and what
// the engine check makes of it.
#include <cstdint>
#include <string>

#include "engine/engine_catalogue.h"
#include "fuzz/fuzz_input.h"
#include "search/engine_check.h"
#include "web/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::FuzzInput input(data, size);
  const std::string keyword(input.next());
  const std::string bytes(input.rest());
  const std::string page = korvane::decode_page(bytes);
  for (const korvane::SearchEngine& engine : korvane::builtin_engines()) {
    korvane::find_hit_count(engine, keyword, page);
    korvane::pages_for_hits(engine, korvane::read_hit_count(engine, keyword, page));
    korvane::parse_result_page(engine, page);
    korvane::read_first_page_bytes(engine, keyword, bytes);
  }
  return 0;
}
