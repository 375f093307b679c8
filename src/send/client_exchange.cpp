// The requests the interfaces share: the address, the exchange over
// web_access and the failures in the user's words.
#include "send/client_interfaces.h"
#include "text/printable.h"
#include "text/text_utils.h"
#include "web/web_address.h"

namespace korvane::send {

std::string client_url(const ClientSettings& client, std::string_view default_path) {
  std::string url = client.address;
  if (!url.starts_with("http://") && !url.starts_with("https://")) url = "http://" + url;
  const std::optional<AddressParts> parts = split_address(url);
  const bool no_path = parts && parts->path == "/" && parts->query.empty();
  if (url.ends_with('/') && default_path.starts_with('/')) url.pop_back();
  if (no_path) url += default_path;
  return url;
}

std::string who(const ClientSettings& client) { return client_summary(client); }

std::string answer_text(std::string_view body) {
  std::string text = printable(trim_ascii_white_space(body));
  if (text.size() > 200) text = text.substr(0, 200) + "…";
  return text.empty() ? "（空）" : text;
}

Status cancelled_failure() { return Status::error("发送已取消"); }

namespace {

// The failure of a request that did not get a whole answer.
Status transfer_failure(const ClientSettings& client, const WebResponse& response) {
  switch (response.error_code) {
    case kWebReadFailed:
      return Status::error(who(client) + " 的回答不完整（" + response.failure_reason + "）");
    case kWebBadUrl:
      return Status::error(who(client) + " 的地址无效");
    case kWebNoConnection:
      return Status::error("无法连接 " + who(client) + "：" + response.failure_reason +
                           "。客户端是否在运行？地址和端口是否正确？");
    case kWebNoResponse:
      return Status::error(who(client) + " 没有回应（" + response.failure_reason +
                           "）：地址是否指向这个客户端？");
    default:
      return Status::error(
          "与 " + who(client) + " 通信失败：" +
          (response.failure_reason.empty() ? response.status_text : response.failure_reason));
  }
}

}  // namespace

Status client_exchange(ClientSession& session, WebRequest& request, WebResponse& response,
                       bool credentials_checked) {
  const ClientSettings& client = session.client;
  if (session.cancelled()) {
    session.ended = true;
    return cancelled_failure();
  }
  request.timeout_seconds = kClientTimeoutSeconds;
  request.total_timeout_seconds = 4 * kClientTimeoutSeconds;
  request.disable_redirects = true;
  request.proxy.clear();
  request.proxy_from_environment = false;
  request.max_body_bytes = std::size_t{16} << 20;
  request.cancel = session.cancel;
  (void)web_access(request, &response);
  if (response.error_code != 0) {
    // Whatever kept this request from its answer keeps the next ones too.
    session.ended = true;
    return session.cancelled() ? cancelled_failure() : transfer_failure(client, response);
  }
  if (credentials_checked && response.status_code == 401) {
    session.ended = true;
    return Status::error(who(client) + " 拒绝了登录：用户名或密码错误（HTTP 401）");
  }
  if (credentials_checked && response.status_code == 403) {
    // Transmission says 403 to an address outside its whitelist, qBittorrent
    // to a request without a valid login.
    session.ended = true;
    return Status::error(who(client) +
                         " 拒绝了访问（HTTP 403）：用户名或密码错误，或本机的地址不被允许：" +
                         answer_text(response.response_bytes));
  }
  return Status::success();
}

Status unexpected_answer(ClientSession& session, const WebResponse& response) {
  if (response.status_code == 404) return not_the_interface(session, response);
  return Status::error(who(session.client) + " 回答了 HTTP " + printable(response.status_text) +
                       "：" + answer_text(response.response_bytes));
}

Status not_the_interface(ClientSession& session, const WebResponse& response) {
  session.ended = true;
  return Status::error(who(session.client) + " 的地址有误：那里回答的不是 " +
                       std::string(client_kind_name(session.client.kind)) + " 的接口（HTTP " +
                       printable(response.status_text) + "）");
}

}  // namespace korvane::send
