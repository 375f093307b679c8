#include "web/curl_failure_words.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The page fetcher and the downloads share these words: one cause reads the
// same in the result list, the notice and the update window.
TEST(CurlFailureWords, NameEachCauseInTheUsersWords) {
  struct Case {
    CURLcode code;
    bool redirected;
    const char* words;
  };
  const Case cases[] = {
      {CURLE_OK, false, ""},
      {CURLE_URL_MALFORMAT, false, "地址无效"},
      {CURLE_UNSUPPORTED_PROTOCOL, false, "地址无效"},
      {CURLE_UNSUPPORTED_PROTOCOL, true, "重定向到不支持的地址"},
      {CURLE_COULDNT_RESOLVE_HOST, false, "找不到主机名"},
      {CURLE_COULDNT_RESOLVE_HOST, true, "找不到主机名"},
      {CURLE_COULDNT_RESOLVE_PROXY, false, "找不到代理的主机名"},
      {CURLE_COULDNT_CONNECT, false, "连接被拒绝或主机不可达"},
      {CURLE_OPERATION_TIMEDOUT, false, "超时"},
      {CURLE_SSL_CONNECT_ERROR, false, "TLS 握手失败"},
      {CURLE_PEER_FAILED_VERIFICATION, false, "站点证书无效"},
      {CURLE_SSL_CACERT_BADFILE, false, "受信任的证书无法读取"},
      {CURLE_TOO_MANY_REDIRECTS, false, "重定向太多"},
      {CURLE_GOT_NOTHING, false, "站点没有回应"},
      {CURLE_RECV_ERROR, false, "连接中断"},
      {CURLE_PARTIAL_FILE, false, "连接中断，内容不完整"},
      {CURLE_ABORTED_BY_CALLBACK, false, "已取消"},
      {CURLE_BAD_FUNCTION_ARGUMENT, false, "值无效"},
      {CURLE_UNKNOWN_OPTION, false, "选项不存在"},
      {CURLE_NOT_BUILT_IN, false, "网络库未包含此功能"},
      {CURLE_OUT_OF_MEMORY, false, "内存不足"},
      // Left to the caller, which knows what it was doing.
      {CURLE_WRITE_ERROR, false, ""},
      {CURLE_SEND_ERROR, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(curl_failure_words(c.code, c.redirected), c.words)
        << curl_easy_strerror(c.code) << (c.redirected ? " after a redirect" : "");
  }
}

// A cause without words of its own is still told in Chinese, by its number.
TEST(CurlFailureWords, TextNeverFallsBackToLibcurlsEnglish) {
  EXPECT_EQ(curl_failure_text(CURLE_COULDNT_CONNECT), "连接被拒绝或主机不可达");
  EXPECT_EQ(curl_failure_text(CURLE_UNSUPPORTED_PROTOCOL, true), "重定向到不支持的地址");
  EXPECT_EQ(curl_failure_text(CURLE_SEND_ERROR), "网络错误（libcurl 第 55 号错误）");
}

}  // namespace
}  // namespace korvane
