/*
 * Turns a libcurl result code into the user's words through a small table looked up in order. An
 * unsupported-protocol code after a redirect is caught before the table. curl_failure_text adds a
 * numbered fallback for codes with no words.
 */
#include "web/curl_failure_words.h"

namespace korvane {
namespace {

struct Words {
  CURLcode code;
  std::string_view words;
};

// Searched front to back and the first match wins. Codes not listed, CURLE_OK among them, give "".
constexpr Words kWords[] = {
    // The address, or the redirect's (see below).
    {CURLE_URL_MALFORMAT, "地址无效"},
    {CURLE_UNSUPPORTED_PROTOCOL, "地址无效"},
    // Reaching the site.
    {CURLE_COULDNT_RESOLVE_PROXY, "找不到代理的主机名"},
    {CURLE_COULDNT_RESOLVE_HOST, "找不到主机名"},
    {CURLE_COULDNT_CONNECT, "连接被拒绝或主机不可达"},
    {CURLE_OPERATION_TIMEDOUT, "超时"},
    {CURLE_SSL_CONNECT_ERROR, "TLS 握手失败"},
    {CURLE_PEER_FAILED_VERIFICATION, "站点证书无效"},
    {CURLE_SSL_CACERT_BADFILE, "受信任的证书无法读取"},
    {CURLE_TOO_MANY_REDIRECTS, "重定向太多"},
    // The answer.
    {CURLE_GOT_NOTHING, "站点没有回应"},
    {CURLE_RECV_ERROR, "连接中断"},
    {CURLE_PARTIAL_FILE, "连接中断，内容不完整"},
    {CURLE_ABORTED_BY_CALLBACK, "已取消"},
    // Options refused while the request is set up.
    {CURLE_BAD_FUNCTION_ARGUMENT, "值无效"},
    {CURLE_UNKNOWN_OPTION, "选项不存在"},
    {CURLE_NOT_BUILT_IN, "网络库未包含此功能"},
    {CURLE_OUT_OF_MEMORY, "内存不足"},
};

}  // namespace

std::string_view curl_failure_words(CURLcode code, bool redirected) {
  // This is checked before the table, which gives the same code the wording for a bad address.
  if (code == CURLE_UNSUPPORTED_PROTOCOL && redirected) return "重定向到不支持的地址";
  for (const Words& entry : kWords) {
    if (entry.code == code) return entry.words;
  }
  return "";
}

std::string curl_failure_text(CURLcode code, bool redirected) {
  const std::string_view words = curl_failure_words(code, redirected);
  if (!words.empty()) return std::string(words);
  // The number is the enum value, so CURLE_SEND_ERROR reads as error 55.
  return "网络错误（libcurl 第 " + std::to_string(static_cast<int>(code)) + " 号错误）";
}

}  // namespace korvane
