// How a search fetches a page: the request, its outcome and the fetcher's
// signature, so that a search can be run over web_access (web_page_fetcher)
// or, in the tests, over a fetcher of their own.
#ifndef KORVANE_SEARCH_PAGE_FETCHER_H_
#define KORVANE_SEARCH_PAGE_FETCHER_H_

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/search_engine.h"
#include "search/page_memory.h"

namespace korvane {

// The outcome of one page request.
struct PageFetch {
  // The decoded page text: all of it, or what came before a read broke off;
  // "" when no answer came.
  std::string text;
  bool failed = false;  // the request failed or the server answered an error
  std::string status;   // the request's status or error text
  // Why it failed, in the user's words, with the host and port tried
  // ("找不到主机名：a.example:80", "站点返回错误 503 Service Unavailable：
  // a.example:443"); "" when it did not.
  std::string reason;
  PageText known = PageText::kUnchecked;  // what the fetcher knows of `text`
  // For a 429 or 503 answer with Retry-After: the seconds the site asks to be
  // left alone; -1 otherwise.
  int retry_after_seconds = -1;
  // No answer came: the host could not be reached (refused, not found, TLS
  // failure) or sent no response in time. Another host may be tried.
  bool unanswered = false;
  std::string host = "";  // "host:port" the request went to (address_host_port)
  // The body's bytes taken from PageRequest::bytes (null for none); given
  // back when the last copy of the page is dropped or the hold released.
  std::shared_ptr<ByteBudget::Hold> hold = nullptr;
};

struct PageRequest {
  std::string url;
  // For every phase of the request; the whole request may take twice as long.
  int timeout_seconds = 30;
  std::string charset = "gbk";                // of a page that declares none
  std::size_t max_bytes = kDefaultPageBytes;  // a larger body fails
  // Not owned. When given, the body's bytes are taken from it as they come
  // (a wait for them ends at the cancel) and kept in PageFetch::hold.
  ByteBudget* bytes = nullptr;
};

// Fetches one page. Must return promptly once `cancel` turns true. Called on
// several threads at once.
using PageFetcher =
    std::function<PageFetch(const PageRequest& request, const std::atomic<bool>& cancel)>;

// The fetcher over web_access, through `proxy` (as libcurl takes it); with
// "" the environment's proxy variables (http_proxy, https_proxy, all_proxy,
// no_proxy) are honoured.
PageFetcher web_page_fetcher(std::string proxy = "");

}  // namespace korvane

#endif  // KORVANE_SEARCH_PAGE_FETCHER_H_
