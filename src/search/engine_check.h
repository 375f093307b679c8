// Telling whether an engine still fits its site: its sample pages, one saved
// page read as a search would read it, and a live search for a test word.
#ifndef KORVANE_SEARCH_ENGINE_CHECK_H_
#define KORVANE_SEARCH_ENGINE_CHECK_H_

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "engine/search_engine.h"
#include "search/engine_health.h"
#include "search/search_run.h"

namespace korvane {

// What a first page gives, read as a search reads its probe.
struct FirstPageReading {
  HitCount count;
  int pages = 0;  // pages a search would fetch (1 for rows without a count)
  ResultTable rows;
  // The link to the next page as the page writes it ("" for none), for an
  // engine that follows next links.
  std::string next_link;
  // Rows whose size or hash is empty: fields that do not line up.
  int rows_without_size = 0;
  int rows_without_hash = 0;
  // How long reading the page took, and the time a search gives a page of
  // its size (page_read_time); out of time when the reading hit that limit.
  std::chrono::steady_clock::duration took{};
  std::chrono::milliseconds budget{0};
  bool out_of_time = false;
};

// A warning, in the user's words, when the engine's patterns are slow on the
// page read: it ran out of its time, or took more than a sixteenth of it
// (a fitting pattern takes milliseconds); "" when the reading was quick.
std::string slow_reading_warning(const FirstPageReading& reading);

// The decoded text of a first page, read.
FirstPageReading read_first_page(const SearchEngine& engine, const std::string& keyword,
                                 const std::string& text);

// The addresses a search for `keyword` fetches after reading `reading`: the
// numbered pages from the first (at most `most`), or, for an engine that
// follows next links, the first page and the next page's address (resolved
// against the first). Both as the engine's host would see them.
std::vector<std::string> planned_addresses(const SearchEngine& engine, const std::string& keyword,
                                           const FirstPageReading& reading, int most);
// `bytes` as fetched: decoded in the charset the page came with (its byte
// order mark, `content_type`, its own declaration), else the engine's, then
// read.
FirstPageReading read_first_page_bytes(const SearchEngine& engine, const std::string& keyword,
                                       const std::string& bytes,
                                       const std::string& content_type = "");

// The engine's sample pages checked against what each must give. Empty when
// every sample passes (or there are none); else one line per difference.
// `warnings`, when given, receives a line for each sample that was slow to
// read (slow_reading_warning), which is no difference.
std::vector<std::string> check_engine_samples(const SearchEngine& engine,
                                              std::vector<std::string>* warnings = nullptr);

struct LiveCheck {
  EngineVerdict verdict = EngineVerdict::kUnreachable;
  FirstPageReading reading;
  std::string status;  // the request's status text
  std::string reason;  // why the request failed, in the user's words; ""
};

// Fetches the engine's first page for `keyword` through `fetcher` and judges
// it. Blocks for at most the fetch's time-out.
LiveCheck check_engine_live(const SearchEngine& engine, const std::string& keyword,
                            const PageFetcher& fetcher, int timeout_seconds,
                            const std::atomic<bool>& cancel);

}  // namespace korvane

#endif  // KORVANE_SEARCH_ENGINE_CHECK_H_
