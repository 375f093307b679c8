// Starts libcurl and ends: loads it with the libraries it needs and runs its
// global set-up, as every program that fetches with it must. Its peak resident
// set is the floor under korvane-search's, measured by search_compare_bench.
#include <curl/curl.h>

int main() {
  const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  curl_global_cleanup();
  return code == CURLE_OK ? 0 : 1;
}
