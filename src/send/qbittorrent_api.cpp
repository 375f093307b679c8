// qBittorrent's Web API v2: one login (/api/v2/auth/login) a batch, at its
// first request, whose session cookie, whatever its name, goes with the
// batch's requests, and one logout (/api/v2/auth/logout) at its end; links
// added with /api/v2/torrents/add. A client that lets this address in
// without a login is asked without one when no user name is set.
#include "send/client_interfaces.h"
#include "text/text_utils.h"

namespace korvane::send {
namespace {

std::string form_value(std::string_view text) { return percent_encode(text, "-_.~"); }

// A POST of `form` (a GET when not `post`) to `path` with the session's
// cookies.
Status request(ClientSession& session, std::string_view path, const std::string& form,
               WebResponse& response, bool credentials_checked, bool post = true) {
  WebRequest request;
  // The Web UI's root, perhaps under a path of a reverse proxy.
  std::string base = client_url(session.client, "");
  while (base.ends_with('/')) base.pop_back();
  request.url = base + std::string(path);
  if (post) {
    request.method = HttpMethod::kPost;
    request.post_data = form;
  }
  request.cookies = &session.cookies;
  return client_exchange(session, request, response, credentials_checked);
}

// Logs in unless the session has; a refused login ends the session.
Status log_in(ClientSession& session) {
  const ClientSettings& client = session.client;
  if (client.user.empty() || session.logged_in) return Status::success();
  WebResponse response;
  const std::string form =
      "username=" + form_value(client.user) + "&password=" + form_value(client.password);
  if (Status s = request(session, "/api/v2/auth/login", form, response, false); !s) return s;
  if (response.status_code == 403) {
    session.ended = true;
    return Status::error(who(client) +
                         " 拒绝了登录：这个 IP 地址因多次登录失败被暂时封禁（HTTP 403）");
  }
  if (response.status_code != 200) return not_the_interface(session, response);
  const std::string_view body = trim_ascii_white_space(response.response_bytes);
  if (body == "Fails.") {
    session.ended = true;
    return Status::error(who(client) + " 拒绝了登录：用户名或密码错误");
  }
  if (body != "Ok." || session.cookies.empty()) return not_the_interface(session, response);
  session.logged_in = true;
  return Status::success();
}

}  // namespace

Status qbittorrent_send(ClientSession& session, const MagnetItem& item) {
  if (Status s = log_in(session); !s) return s;
  const ClientSettings& client = session.client;
  std::string form = "urls=" + form_value(item.magnet);
  if (!client.category.empty()) form += "&category=" + form_value(client.category);
  if (!client.save_path.empty()) form += "&savepath=" + form_value(client.save_path);
  WebResponse response;
  if (Status s = request(session, "/api/v2/torrents/add", form, response, true); !s) return s;
  const std::string_view body = trim_ascii_white_space(response.response_bytes);
  if (response.status_code == 200 && body == "Fails.") {
    return Status::error(who(client) + " 拒绝了链接（qBittorrent 回答 Fails.）");
  }
  if (response.status_code == 415) {
    return Status::error(who(client) + " 拒绝了链接：" + answer_text(body));
  }
  if (response.status_code != 200) return unexpected_answer(session, response);
  return Status::success();
}

Status qbittorrent_test(ClientSession& session) {
  if (Status s = log_in(session); !s) return s;
  WebResponse response;
  if (Status s = request(session, "/api/v2/app/webapiVersion", "", response, true, false); !s)
    return s;
  if (response.status_code != 200) return unexpected_answer(session, response);
  return Status::success();
}

void qbittorrent_end(ClientSession& session) {
  if (!session.logged_in || session.ended) return;
  session.logged_in = false;
  WebResponse response;
  (void)request(session, "/api/v2/auth/logout", "", response, false);
}

}  // namespace korvane::send
