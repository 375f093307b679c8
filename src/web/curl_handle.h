// libcurl for the rest of src/web: its global start, done once for the whole
// process, and an easy handle whose options are set through one routine that
// keeps the first one libcurl refused.
//
// Thread-safety: start_libcurl() may run on any number of threads at once. A
// CurlHandle belongs to one thread at a time.
#ifndef KORVANE_WEB_CURL_HANDLE_H_
#define KORVANE_WEB_CURL_HANDLE_H_

#include <curl/curl.h>

#include <type_traits>

#include "text/status.h"

namespace korvane {

// Runs libcurl's global set-up the first time; later calls return the first
// outcome. Every handle is made after it.
Status start_libcurl();

class CurlHandle {
 public:
  // Starts libcurl if needed and makes a handle; status() says when either
  // failed (get() is then null).
  CurlHandle();
  ~CurlHandle();
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  CURL* get() const { return handle_; }

  // Back to libcurl's defaults, keeping open connections and the DNS cache;
  // a refused option is forgotten.
  void reset();

  // Sets `option` unless an earlier option was refused (or there is no
  // handle); a refusal is kept for status(). The value goes through C
  // varargs, so it must already have the type libcurl reads: a long, a
  // curl_off_t, a bit mask or a pointer (never an int).
  template <typename Value>
  CurlHandle& set(CURLoption option, Value value) {
    static_assert(std::is_pointer_v<Value> || std::is_null_pointer_v<Value> ||
                      std::is_same_v<Value, long> || std::is_same_v<Value, curl_off_t> ||
                      std::is_same_v<Value, unsigned long>,
                  "libcurl reads a long, a curl_off_t, a bit mask or a pointer");
    if (status_) note(option, curl_easy_setopt(handle_, option, value));
    return *this;
  }

  // Success, or the first failure since the handle was made or reset: no
  // handle, or an option libcurl refused (named, with libcurl's reason).
  const Status& status() const { return status_; }

 private:
  void note(CURLoption option, CURLcode code);

  CURL* handle_ = nullptr;
  Status status_;
};

}  // namespace korvane

#endif  // KORVANE_WEB_CURL_HANDLE_H_
