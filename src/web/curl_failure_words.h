// What a libcurl result code means, in the user's words. Both the page
// fetcher and the downloads of the program's own files tell their failures
// with these words, so one cause reads the same wherever it shows.
#ifndef KORVANE_WEB_CURL_FAILURE_WORDS_H_
#define KORVANE_WEB_CURL_FAILURE_WORDS_H_

#include <curl/curl.h>

#include <string>
#include <string_view>

namespace korvane {

// "找不到主机名", "超时", "TLS 握手失败" ...; "" for CURLE_OK and for a code
// without words of its own, which the caller then tells in its own terms.
// `redirected`: the transfer had been sent on by a redirect, so an address
// libcurl would not take was the redirect's.
std::string_view curl_failure_words(CURLcode code, bool redirected = false);

// curl_failure_words, or for a code without words of its own
// "网络错误（libcurl 第 N 号错误）": never libcurl's English text.
std::string curl_failure_text(CURLcode code, bool redirected = false);

}  // namespace korvane

#endif  // KORVANE_WEB_CURL_FAILURE_WORDS_H_
