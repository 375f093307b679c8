// Engine definition files and the settings file as a user may write them.
#include <cstdint>
#include <string>

#include "engine/engine_catalogue.h"
#include "engine/engine_definition.h"
#include "engine/engine_hosts.h"
#include "user/user_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  korvane::SearchEngine engine;
  if (korvane::parse_engine_definition(text, "fuzz.json", engine)) {
    korvane::parse_result_page(engine, std::string(text));
    korvane::first_page_address(engine, text);
  }
  korvane::UserSettings settings;
  // Only a crash matters here; rejected settings are the usual outcome.
  (void)korvane::parse_settings(text, "engines.json", settings);
  korvane::is_valid_proxy(text);
  korvane::HostOverrides hosts;
  korvane::parse_host_override(text, korvane::builtin_engines(), hosts);
  return 0;
}
