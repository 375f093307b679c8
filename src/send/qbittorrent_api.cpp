// qBittorrent's Web API v2: a login (/api/v2/auth/login) whose session
// cookie, whatever its name, goes with the next requests; links added with
// /api/v2/torrents/add. A client that lets this address in without a login
// is asked without one when no user name is set.
#include "send/client_interfaces.h"
#include "text/text_utils.h"

namespace korvane::send {
namespace {

std::string form_value(std::string_view text) { return percent_encode(text, "-_.~"); }

// A POST (or a GET with an empty `form`) of `path` with the session's
// cookies.
Status request(const ClientSettings& client, std::string& cookies, std::string_view path,
               const std::string& form, WebResponse& response, bool credentials_checked) {
  WebRequest request;
  // The Web UI's root, perhaps under a path of a reverse proxy.
  std::string base = client_url(client, "");
  while (base.ends_with('/')) base.pop_back();
  request.url = base + std::string(path);
  if (!form.empty()) {
    request.method = HttpMethod::kPost;
    request.post_data = form;
  }
  request.cookies = &cookies;
  return client_exchange(client, request, response, credentials_checked);
}

Status log_in(const ClientSettings& client, std::string& cookies) {
  if (client.user.empty()) return Status::success();
  WebResponse response;
  const std::string form =
      "username=" + form_value(client.user) + "&password=" + form_value(client.password);
  if (Status s = request(client, cookies, "/api/v2/auth/login", form, response, false); !s) {
    return s;
  }
  if (response.status_code == 403) {
    return Status::error(who(client) +
                         " 拒绝了登录：这个 IP 地址因多次登录失败被暂时封禁（HTTP 403）");
  }
  if (response.status_code != 200) return not_the_interface(client, response);
  const std::string_view body = trim_ascii_white_space(response.response_bytes);
  if (body == "Fails.") return Status::error(who(client) + " 拒绝了登录：用户名或密码错误");
  if (body != "Ok." || cookies.empty()) {
    return not_the_interface(client, response);
  }
  return Status::success();
}

}  // namespace

Status qbittorrent_send(const ClientSettings& client, const MagnetItem& item) {
  std::string cookies;
  if (Status s = log_in(client, cookies); !s) return s;
  std::string form = "urls=" + form_value(item.magnet);
  if (!client.category.empty()) form += "&category=" + form_value(client.category);
  if (!client.save_path.empty()) form += "&savepath=" + form_value(client.save_path);
  WebResponse response;
  if (Status s = request(client, cookies, "/api/v2/torrents/add", form, response, true); !s) {
    return s;
  }
  const std::string_view body = trim_ascii_white_space(response.response_bytes);
  if (response.status_code == 200 && body == "Fails.") {
    return Status::error(who(client) + " 拒绝了链接（qBittorrent 回答 Fails.）");
  }
  if (response.status_code == 415) {
    return Status::error(who(client) + " 拒绝了链接：" + answer_text(body));
  }
  if (response.status_code != 200) return unexpected_answer(client, response);
  return Status::success();
}

Status qbittorrent_test(const ClientSettings& client) {
  std::string cookies;
  if (Status s = log_in(client, cookies); !s) return s;
  WebResponse response;
  if (Status s = request(client, cookies, "/api/v2/app/webapiVersion", "", response, true); !s) {
    return s;
  }
  if (response.status_code != 200) return unexpected_answer(client, response);
  return Status::success();
}

}  // namespace korvane::send
