/*
 * Starts libcurl once per process and wraps one easy handle. The outcome of the global start is
 * cached. Each CurlHandle keeps a status that records a failed start, a missing handle, or the
 * first option set() saw refused, which note() names.
 */
#include "web/curl_handle.h"

#include <mutex>
#include <string>

#include "web/curl_failure_words.h"

namespace korvane {

Status start_libcurl() {
  static std::once_flag once;
  static CURLcode code = CURLE_OK;
  // The cached code is written inside call_once, so every later caller reads the first outcome.
  std::call_once(once, [] { code = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (code == CURLE_OK) return Status::success();
  return Status::error("网络库无法初始化（" + curl_failure_text(code) + "）");
}

CurlHandle::CurlHandle() : status_(start_libcurl()) {
  // If the global start failed, no handle is made and handle_ stays null.
  if (!status_) return;
  handle_ = curl_easy_init();
  if (handle_ == nullptr) status_ = Status::error("网络库无法初始化（无法建立连接句柄）");
}

CurlHandle::~CurlHandle() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

void CurlHandle::reset() {
  // Without a handle, reset keeps the failure status.
  if (handle_ == nullptr) return;
  curl_easy_reset(handle_);
  status_ = Status::success();
}

void CurlHandle::note(CURLoption option, CURLcode code) {
  if (code == CURLE_OK) return;
  // The option's name comes from libcurl's option table. Options it does not list are named by
  // number.
  const curl_easyoption* known = curl_easy_option_by_id(option);
  const std::string name =
      known != nullptr ? known->name : "第 " + std::to_string(static_cast<int>(option)) + " 号";
  // An unknown protocol name in a list of them is just a value libcurl
  // cannot use, not an unusable address.
  if (code == CURLE_UNSUPPORTED_PROTOCOL) code = CURLE_BAD_FUNCTION_ARGUMENT;
  // set() calls note only while status_ is still a success, so this message always names the first
  // refused option.
  status_ = Status::error("请求无法建立：网络库不接受选项 " + name + "（" +
                          curl_failure_text(code) + "）");
}

}  // namespace korvane
