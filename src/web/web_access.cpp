#include "web/web_access.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "text/text_utils.h"
#include "web/cookies.h"
#include "web/curl_failure_words.h"
#include "web/curl_handle.h"
#include "web/text_encoding.h"
#include "web/web_address.h"

namespace korvane {
namespace {

constexpr long kMaxRedirects = 10;
constexpr int kDefaultTimeoutSeconds = 30;

struct DefaultHeader {
  std::string_view search;
  bool ignore_case;
  std::string_view line;
};

// Appended in this order after the caller's lines, each only when the header
// text does not yet contain its search text.
constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"Cache-Control: ", true, "Cache-Control: no-cache\r\n"},
};

bool contains(std::string_view text, std::string_view search, bool ignore_case) {
  const size_t at = ignore_case ? find_ignoring_ascii_case(text, search) : text.find(search);
  return at != std::string_view::npos;
}

// The request header text: the caller's lines, then the defaults.
std::string request_header_text(const WebRequest& request) {
  std::string text;
  if (!request.extra_headers.empty()) text = request.extra_headers + "\r\n";
  for (const DefaultHeader& header : kDefaultHeaders) {
    if (!contains(text, header.search, header.ignore_case)) text += header.line;
  }
  if (request.cookies != nullptr && !request.cookies->empty() &&
      !contains(text, "Cookie: ", true)) {
    text += "Cookie: " + *request.cookies + "\r\n";
  }
  return text;
}

std::string_view header_name(std::string_view line) { return line.substr(0, line.find(':')); }

// Splits the header text into the lines handed to libcurl. A line replaces an
// earlier one of the same name. False when a line is not "Name: value" or
// holds a stray CR, LF or NUL.
bool header_lines(std::string_view text, std::vector<std::string>* lines) {
  for (const std::string& line : split_pieces(text, "\r\n")) {
    if (line.empty()) continue;
    std::string_view name = header_name(line);
    if (name.empty() || name.size() == line.size() ||
        name.find_first_of(" \t") != std::string_view::npos ||
        line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return false;
    }
    std::erase_if(*lines, [&](const std::string& earlier) {
      return equals_ignoring_ascii_case(header_name(earlier), name);
    });
    // libcurl drops "Name:" with no value; "Name;" sends it empty.
    std::string_view value = std::string_view(line).substr(name.size() + 1);
    bool blank = value.find_first_not_of(" \t") == std::string_view::npos;
    lines->push_back(blank ? std::string(name) + ";" : line);
  }
  // Without this libcurl would add "Expect: 100-continue" to larger bodies.
  bool has_expect = std::any_of(lines->begin(), lines->end(), [](const std::string& line) {
    return equals_ignoring_ascii_case(header_name(line), "Expect");
  });
  if (!has_expect) lines->push_back("Expect:");
  return true;
}

bool usable_url(const std::string& url) {
  if (url.empty() || url.find('\0') != std::string::npos) return false;
  CURLU* parts = curl_url();
  if (parts == nullptr) return false;
  bool usable = false;
  char* scheme = nullptr;
  if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
    std::string_view name(scheme);
    usable = name == "http" || name == "https";
  }
  curl_free(scheme);
  curl_url_cleanup(parts);
  return usable;
}

// What the callbacks see of one call.
struct Transfer {
  const WebRequest* request = nullptr;
  bool follow = true;
  std::string headers;  // the latest response's header block
  long status = 0;
  bool has_location = false;   // the latest response names a non-empty Location
  bool final_headers = false;  // the final response's header block has ended
  bool connected = false;      // a connection was ready to carry a request
  bool over_cap = false;
  bool cancelled = false;
  std::string body;
  // The stall clock: the transfer fails when nothing has moved for `idle_limit`.
  std::chrono::steady_clock::duration idle_limit{};
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  curl_off_t bytes_moved = 0;
  bool stalled = false;
  // The whole transfer's clock, less the time spent waiting for body bytes:
  // it fails once `total_limit` (when not zero) has passed.
  std::chrono::steady_clock::duration total_limit{};
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration waited{};
  // No response came and the request body had not all gone out.
  bool body_unsent = false;
  CURLcode result = CURLE_OK;
  // What failed at the proxy or behind it, in the user's words, when libcurl's
  // code alone cannot tell (proxy_failure); `at_proxy`: the proxy itself
  // refused or failed.
  std::string proxy_words;
  bool at_proxy = false;

  void note_activity() { last_activity = std::chrono::steady_clock::now(); }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->note_activity();
  std::string_view line(data, size * count);
  try {
    if (line.starts_with("HTTP/")) {
      transfer->headers.clear();
      transfer->final_headers = false;
      transfer->has_location = false;
      transfer->status = 0;
      for (char c : line.substr(std::min<size_t>(9, line.size()), 3)) {
        if (c < '0' || c > '9') break;
        transfer->status = transfer->status * 10 + (c - '0');
      }
    } else if (transfer->final_headers) {
      return line.size();  // trailers of a chunked body
    }
    if (line.ends_with("\n")) line.remove_suffix(1);
    if (line.ends_with("\r")) line.remove_suffix(1);
    transfer->headers.append(line).append("\r\n");
    if (equals_ignoring_ascii_case(header_name(line), "Location") &&
        line.find_first_not_of(" \t", 9) != std::string_view::npos) {
      transfer->has_location = true;
    }
    // libcurl follows every 3xx response that names a Location.
    if (line.empty() && transfer->status >= 200) {
      bool redirect = transfer->status >= 300 && transfer->status < 400;
      transfer->final_headers = !(transfer->follow && redirect && transfer->has_location);
    }
  } catch (...) {
    return 0;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->note_activity();
  size_t length = size * count;
  size_t room = transfer->request->max_body_bytes - transfer->body.size();
  if (ByteBudget::Hold* hold = transfer->request->body_hold; hold != nullptr) {
    const auto asked = std::chrono::steady_clock::now();
    const bool granted =
        hold->grow_to(transfer->body.size() + std::min(length, room), transfer->request->cancel);
    transfer->waited += std::chrono::steady_clock::now() - asked;
    transfer->note_activity();
    if (!granted) {
      transfer->cancelled = true;
      return 0;
    }
  }
  try {
    if (length > room) {
      transfer->body.append(data, room);
      transfer->over_cap = true;
      return 0;
    }
    transfer->body.append(data, length);
  } catch (...) {
    return 0;
  }
  return length;
}

// Called by libcurl many times a second while bytes move and about once a
// second while none do.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::atomic<bool>* cancel = transfer->request->cancel;
  if (cancel != nullptr && cancel->load()) transfer->cancelled = true;
  if (received + sent != transfer->bytes_moved) {
    transfer->bytes_moved = received + sent;
    transfer->note_activity();
  }
  const auto now = std::chrono::steady_clock::now();
  if (now - transfer->last_activity >= transfer->idle_limit) transfer->stalled = true;
  if (transfer->total_limit.count() > 0 &&
      now - transfer->started - transfer->waited >= transfer->total_limit) {
    transfer->stalled = true;
  }
  return transfer->cancelled || transfer->stalled ? 1 : 0;
}

int on_connected(void* user, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->connected = true;
  // The idle clock starts anew: connecting has its own time-out.
  transfer->note_activity();
  return CURL_PREREQFUNC_OK;
}

// The handle of the calling thread, reset to libcurl's defaults; it keeps its
// open connections and DNS cache. Its status() tells when libcurl cannot be
// initialised.
CurlHandle& thread_handle() {
  thread_local CurlHandle handle;
  handle.reset();
  return handle;
}

// POST and PUT always send a body, even an empty one; GET a non-empty one;
// HEAD never.
bool sends_body(const WebRequest& request) {
  return request.method == HttpMethod::kPost || request.method == HttpMethod::kPut ||
         (request.method != HttpMethod::kHead && !request.post_data.empty());
}

int set_request(CurlHandle& curl, const WebRequest& request, Transfer* transfer) {
  curl.set(CURLOPT_URL, request.url.c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_NOSIGNAL, 1L)
      // Without it an aborted transfer waits for a hung name lookup to end,
      // past both the time-out and the cancel flag.
      .set(CURLOPT_QUICK_EXIT, 1L)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_HEADERFUNCTION, on_header)
      .set(CURLOPT_HEADERDATA, transfer)
      .set(CURLOPT_WRITEFUNCTION, on_body)
      .set(CURLOPT_WRITEDATA, transfer)
      .set(CURLOPT_XFERINFOFUNCTION, on_progress)
      .set(CURLOPT_XFERINFODATA, transfer)
      .set(CURLOPT_NOPROGRESS, 0L)
      .set(CURLOPT_PREREQFUNCTION, on_connected)
      .set(CURLOPT_PREREQDATA, transfer);
  // An empty proxy text also keeps libcurl from taking one from the
  // environment; a named proxy is used even for hosts the environment exempts.
  // Left unset, libcurl reads the environment's proxy variables itself. A
  // scheme in the proxy's address overrides the HTTP proxy type.
  const bool from_environment = request.proxy.empty() && request.proxy_from_environment;
  if (!from_environment) {
    curl.set(CURLOPT_PROXY, request.proxy.c_str()).set(CURLOPT_NOPROXY, "");
  }
  curl.set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP))
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  switch (request.method) {
    case HttpMethod::kPost:
      curl.set(CURLOPT_POST, 1L);
      break;
    case HttpMethod::kHead:
      curl.set(CURLOPT_NOBODY, 1L);
      break;
    case HttpMethod::kPut:
      curl.set(CURLOPT_CUSTOMREQUEST, "PUT");
      break;
    default:
      if (!request.post_data.empty()) curl.set(CURLOPT_CUSTOMREQUEST, "GET");
  }
  if (sends_body(request)) {
    curl.set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_data.size()))
        .set(CURLOPT_POSTFIELDS, request.post_data.data());
  }
  return curl.status() ? 0 : kWebNoRequest;
}

// One time-out for every phase: the connection (resolving, TCP, TLS, proxy
// tunnel) must be made within it, and afterwards no stretch without a byte
// sent or received may last as long (the stall clock of on_progress). A
// transfer that keeps moving is limited only by `total_seconds` (0: none), so
// that a site trickling a byte at a time cannot hold a request for ever.
int set_timeouts(CurlHandle& curl, int timeout_seconds, int total_seconds, Transfer* transfer) {
  long seconds = timeout_seconds > 0 ? timeout_seconds : kDefaultTimeoutSeconds;
  transfer->idle_limit = std::chrono::seconds(seconds);
  transfer->total_limit = std::chrono::seconds(std::max(total_seconds, 0));
  curl.set(CURLOPT_CONNECTTIMEOUT, seconds);
  return curl.status() ? 0 : kWebNoTimeouts;
}

int set_credentials(CurlHandle& curl, const WebRequest& request) {
  if (!request.user_name.empty() && !request.password.empty()) {
    curl.set(CURLOPT_HTTPAUTH, CURLAUTH_BASIC)
        .set(CURLOPT_USERNAME, request.user_name.c_str())
        .set(CURLOPT_PASSWORD, request.password.c_str());
  }
  if (!request.proxy_user_name.empty() && !request.proxy_password.empty()) {
    curl.set(CURLOPT_PROXYAUTH, CURLAUTH_BASIC)
        .set(CURLOPT_PROXYUSERNAME, request.proxy_user_name.c_str())
        .set(CURLOPT_PROXYPASSWORD, request.proxy_password.c_str());
  }
  return curl.status() ? 0 : kWebNoCredentials;
}

int set_redirects(CurlHandle& curl, bool disable_redirects) {
  curl.set(CURLOPT_FOLLOWLOCATION, disable_redirects ? 0L : 1L)
      .set(CURLOPT_MAXREDIRS, kMaxRedirects);
  return curl.status() ? 0 : kWebNoRedirectSwitch;
}

// Owns the header list handed to libcurl.
struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
};

int set_headers(CurlHandle& curl, const WebRequest& request, HeaderList* headers) {
  std::vector<std::string> lines;
  if (!header_lines(request_header_text(request), &lines)) return kWebBadHeaders;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(headers->list, line.c_str());
    if (longer == nullptr) return kWebBadHeaders;
    headers->list = longer;
  }
  return curl.set(CURLOPT_HTTPHEADER, headers->list).status() ? 0 : kWebBadHeaders;
}

// The failure code of a transfer that ended with `result`.
int transfer_error(CURLcode result, const Transfer& transfer) {
  if (transfer.cancelled) return transfer.final_headers ? kWebReadFailed : kWebNoResponse;
  if (result == CURLE_OK) return 0;
  if (transfer.over_cap || transfer.final_headers) return kWebReadFailed;
  if (!transfer.connected) {
    bool bad_url = result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL;
    return bad_url ? kWebBadUrl : kWebNoConnection;
  }
  return result == CURLE_SEND_ERROR || transfer.body_unsent ? kWebSendFailed : kWebNoResponse;
}

// The header block as UTF-8: kept when it is UTF-8, else read as GBK.
std::string header_text(const std::string& block) {
  return is_valid_utf8(block) ? block : gbk_to_utf8(block);
}

// "200 OK": the first line from its 10th byte up to CR LF.
std::string status_of(std::string_view headers) {
  if (headers.size() <= 9) return "";
  std::string_view rest = headers.substr(9);
  return std::string(rest.substr(0, rest.find("\r\n")));
}

// The cookie piece of a header line that contains "Set-Cookie".
std::string cookie_piece(const std::string& line) {
  std::string piece = line.find(';') != std::string::npos
                          ? text_between(line, "Set-Cookie:", ";")
                          : replace_pairs(line, false, {{"Set-Cookie:", ""}});
  return std::string(trim_spaces(piece));
}

// The value of a header line named `name` (any letter case), blanks
// trimmed; nothing when the line has another name.
std::optional<std::string_view> field_value(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':' ||
      !equals_ignoring_ascii_case(line.substr(0, name.size()), name)) {
    return std::nullopt;
  }
  return trim_ascii_blanks(line.substr(name.size() + 1));
}

// Seconds a Retry-After value asks to wait: delta seconds, or an HTTP date
// (any form libcurl reads) from now; -1 when it is neither.
int retry_after_seconds(std::string_view value) {
  if (value.empty()) return -1;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    long long seconds = 0;
    for (char c : value) {
      seconds = std::min<long long>(seconds * 10 + (c - '0'), kMaxRetryAfterSeconds);
    }
    return static_cast<int>(seconds);
  }
  const std::time_t at = curl_getdate(std::string(value).c_str(), nullptr);
  if (at < 0) return -1;
  const long long seconds = static_cast<long long>(at) - std::time(nullptr);
  return static_cast<int>(std::clamp<long long>(seconds, 0, kMaxRetryAfterSeconds));
}

// Header steps: status text, header block, cookies, location, content type
// and retry-after.
void read_headers(const std::string& block, const WebRequest& request, WebResponse* out) {
  std::string text = header_text(block);
  out->status_text = status_of(text);
  text = replace_pairs(text, false, {{"Set-Cookie", "Set-Cookie"}});
  out->returned_headers = text;
  std::string cookies;
  out->content_type.clear();
  out->retry_after_seconds = -1;
  for (const std::string& line : split_pieces(text, "\r\n")) {
    if (line.find("Set-Cookie") != std::string::npos) cookies += cookie_piece(line) + "; ";
    if (line.size() >= 10 &&
        equals_ignoring_ascii_case(std::string_view(line).substr(0, 10), "Location: ")) {
      out->location = line.substr(10);
    }
    if (auto value = field_value(line, "Content-Type")) out->content_type = *value;
    if (auto value = field_value(line, "Retry-After")) {
      out->retry_after_seconds = retry_after_seconds(*value);
    }
  }
  if (cookies.ends_with("; ")) cookies.resize(cookies.size() - 2);
  out->returned_cookies = cookies;
  if (request.cookies != nullptr) merge_cookies(*request.cookies, out->returned_cookies);
}

int configure(CurlHandle& curl, const WebRequest& request, Transfer* transfer,
              HeaderList* headers) {
  int error = set_request(curl, request, transfer);
  if (error == 0)
    error = set_timeouts(curl, request.timeout_seconds, request.total_timeout_seconds, transfer);
  if (error == 0) error = set_credentials(curl, request);
  if (error == 0) error = set_redirects(curl, request.disable_redirects);
  if (error == 0) error = set_headers(curl, request, headers);
  return error;
}

// A proxy variable of the environment, lower case first, as libcurl reads it.
const char* environment_value(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if ((value == nullptr || *value == '\0') && upper != nullptr) value = std::getenv(upper);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// Whether libcurl takes a proxy from the environment for `url`: the
// scheme's variable (http_proxy; https_proxy or HTTPS_PROXY), else
// all_proxy or ALL_PROXY, unless no_proxy (or NO_PROXY) names the host, a
// domain above it, or "*".
bool environment_proxy_for(const std::string& url) {
  const std::optional<AddressParts> parts = split_address(url);
  if (!parts) return false;
  const bool https = parts->scheme == "https";
  if (environment_value(https ? "https_proxy" : "http_proxy", https ? "HTTPS_PROXY" : nullptr) ==
          nullptr &&
      environment_value("all_proxy", "ALL_PROXY") == nullptr) {
    return false;
  }
  const char* no_proxy = environment_value("no_proxy", "NO_PROXY");
  if (no_proxy == nullptr) return true;
  const std::string host = parts->bare_host();
  for (const std::string& piece : split_pieces(no_proxy, ",")) {
    std::string_view entry = trim_ascii_white_space(piece);
    if (entry == "*") return false;
    while (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) continue;
    const std::string name = ascii_lower(entry);
    if (host == name || (host.size() > name.size() && host.ends_with("." + name))) return false;
  }
  return true;
}

bool uses_proxy(const WebRequest& request) {
  return !request.proxy.empty() ||
         (request.proxy_from_environment && environment_proxy_for(request.url));
}

// Tells a proxy's failures from the site's, which libcurl reports alike
// (CURLE_COULDNT_CONNECT for a proxy that refuses and for a site that
// refuses without one) or with the proxy's own codes.
void proxy_failure(CURL* curl, const WebRequest& request, Transfer* transfer) {
  const auto said = [&](std::string_view words, bool at_proxy) {
    transfer->proxy_words = std::string(words);
    transfer->at_proxy = at_proxy;
  };
  switch (transfer->result) {
    case CURLE_COULDNT_CONNECT:
      // With a proxy, the only connection libcurl makes is the proxy's.
      if (uses_proxy(request)) said("代理拒绝连接", true);
      return;
    case CURLE_COULDNT_RESOLVE_PROXY:
      said(curl_failure_words(CURLE_COULDNT_RESOLVE_PROXY), true);
      return;
    case CURLE_PROXY: {
      long code = CURLPX_OK;
      curl_easy_getinfo(curl, CURLINFO_PROXY_ERROR, &code);
      switch (code) {
        // The proxy could not reach the site: the site's failure.
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
          said(curl_failure_words(CURLE_COULDNT_CONNECT), false);
          return;
        case CURLPX_RESOLVE_HOST:
          said(curl_failure_words(CURLE_COULDNT_RESOLVE_HOST), false);
          return;
        case CURLPX_USER_REJECTED:
        case CURLPX_NO_AUTH:
        case CURLPX_RECV_AUTH:
          said("代理拒绝了登录：用户名或密码错误", true);
          return;
        default:
          said("代理出错", true);
          return;
      }
    }
    default:
      break;
  }
  // An HTTP proxy answers the tunnel's CONNECT itself.
  long connect_code = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  if (connect_code == 407) {
    said("代理拒绝了登录：用户名或密码错误", true);
  } else if (connect_code >= 300) {
    said("代理无法连接站点（HTTP " + std::to_string(connect_code) + "）", true);
  }
}

// Runs the configured transfer; returns its failure code or 0.
int perform(CurlHandle& curl, const WebRequest& request, Transfer* transfer) {
  transfer->note_activity();
  transfer->started = transfer->last_activity;
  CURLcode result = curl_easy_perform(curl.get());
  transfer->result = result;
  if (result != CURLE_OK) proxy_failure(curl.get(), request, transfer);
  curl_off_t uploaded = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_SIZE_UPLOAD_T, &uploaded);
  transfer->body_unsent = transfer->headers.empty() && sends_body(request) &&
                          static_cast<size_t>(uploaded) < request.post_data.size();
  // The handle must not keep pointers into this call's data.
  curl.set(CURLOPT_HTTPHEADER, nullptr);
  return transfer_error(result, *transfer);
}

// Each failure code's status text, and what it means in the user's words
// when nothing more telling is known ("" for the general words).
struct WebErrorWords {
  int code;
  std::string_view status;
  std::string_view reason;
};
constexpr WebErrorWords kWebErrorWords[] = {
    {kWebNoService, "700 当前系统不支持WinHttp服务!", "网络库无法初始化"},
    {kWebBadUrl, "701 解析URL地址失败!", "地址无效"},
    {kWebNoSession, "702 创建WinHttp会话失败!", ""},
    {kWebNoConnection, "703 创建WinHttp连接失败!", "无法连接"},
    {kWebNoRequest, "704 创建WinHttp请求失败!", ""},
    {kWebNoTimeouts, "705 设置超时时间失败!", ""},
    {kWebNoCredentials, "707 设置代理凭证失败!", ""},
    {kWebNoCookieSwitch, "708 禁止自动设置Cookies失败!", ""},
    {kWebNoRedirectSwitch, "709 重定向设置失败!", ""},
    {kWebBadHeaders, "710 设置协议头失败!", ""},
    {kWebSendFailed, "711 发送请求失败!", "请求发送失败"},
    {kWebNoResponse, "712 服务器未响应!", "站点没有回应"},
    {kWebReadFailed, "713 读取数据失败!", "连接中断"},
};

const WebErrorWords* web_error_words(int code) {
  for (const WebErrorWords& words : kWebErrorWords) {
    if (words.code == code) return &words;
  }
  return nullptr;
}

// A failure in the user's words: what went wrong on the way to the site.
std::string failure_reason(int error, const Transfer* transfer) {
  if (transfer != nullptr) {
    if (transfer->cancelled) return "已取消";
    if (transfer->over_cap) return "页面太大";
    if (transfer->stalled) return "超时";
    if (!transfer->proxy_words.empty()) return transfer->proxy_words;
    // The address itself was checked before: a scheme refused after a
    // Location was the redirect's.
    std::string_view words = curl_failure_words(transfer->result, transfer->has_location);
    if (!words.empty()) return std::string(words);
  }
  const WebErrorWords* words = web_error_words(error);
  return words != nullptr && !words->reason.empty() ? std::string(words->reason) : "请求无法建立";
}

std::string fail(int error, WebResponse* out, const Transfer* transfer = nullptr) {
  out->error_code = error;
  out->status_text = web_error_text(error);
  out->failure_reason = failure_reason(error, transfer);
  out->proxy_failed = transfer != nullptr && transfer->at_proxy;
  return "";
}

}  // namespace

std::string_view web_error_text(int code) {
  const WebErrorWords* words = web_error_words(code);
  return words != nullptr ? words->status : "";
}

std::string web_access(const WebRequest& request, WebResponse* response) {
  WebResponse scratch;
  WebResponse* out = response != nullptr ? response : &scratch;
  out->error_code = 0;
  out->proxy_failed = false;
  CurlHandle& curl = thread_handle();
  if (!curl.status()) return fail(kWebNoService, out);
  if (!usable_url(request.url)) return fail(kWebBadUrl, out);
  if (request.cancel != nullptr && request.cancel->load()) {
    fail(kWebNoResponse, out);
    out->failure_reason = "已取消";
    return "";
  }

  Transfer transfer;
  transfer.request = &request;
  transfer.follow = !request.disable_redirects;
  HeaderList headers;
  int error = configure(curl, request, &transfer, &headers);
  if (error == 0) error = perform(curl, request, &transfer);
  if (error != 0 && (error != kWebReadFailed || transfer.cancelled)) {
    return fail(error, out, &transfer);
  }
  if (error != 0) {
    out->error_code = error;
    out->status_text = web_error_text(error);
    out->failure_reason = failure_reason(error, &transfer);
  }
  if (transfer.headers.empty()) return "";
  read_headers(transfer.headers, request, out);
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  out->status_code = static_cast<int>(status);
  std::string page =
      decode_page(transfer.body, request.default_charset, content_type_charset(out->content_type));
  out->response_bytes = std::move(transfer.body);
  return page;
}

std::string header_value(std::string_view headers, std::string_view name) {
  for (const std::string& line : split_pieces(headers, "\r\n")) {
    if (auto value = field_value(line, name)) return std::string(*value);
  }
  return "";
}

}  // namespace korvane
