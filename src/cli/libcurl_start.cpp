// Starts libcurl as korvane does and ends: loads it with the libraries it
// needs and runs its global set-up, as every program that fetches with it
// must. Its peak resident set is the floor under korvane-search's, measured by
// search_compare_bench.
#include <curl/curl.h>

#include "web/curl_handle.h"

int main() {
  const bool started = static_cast<bool>(korvane::start_libcurl());
  curl_global_cleanup();
  return started ? 0 : 1;
}
