// Transmission's RPC: JSON posted to /transmission/rpc with Basic
// credentials. Every request of a batch carries the session id the daemon
// last gave it; a 409 answer (the batch's first request, or the daemon
// restarted) holds a new one, and the request is sent once more with it.
#include <nlohmann/json.hpp>

#include "send/client_interfaces.h"

namespace korvane::send {
namespace {

constexpr std::string_view kSessionHeader = "X-Transmission-Session-Id";

// Calls `method` with `arguments`: success when the answer's "result" is
// "success", else the daemon's own words.
Status call(ClientSession& session, const std::string& method, const nlohmann::json& arguments) {
  const ClientSettings& client = session.client;
  const std::string url = client_url(client, "/transmission/rpc");
  const std::string body = nlohmann::json{{"method", method}, {"arguments", arguments}}.dump();
  WebResponse response;
  for (int attempt = 0; attempt < 2; ++attempt) {
    WebRequest request;
    request.url = url;
    request.method = HttpMethod::kPost;
    request.post_data = body;
    request.user_name = client.user;
    request.password = client.password;
    request.extra_headers = "Content-Type: application/json";
    if (!session.session_id.empty()) {
      request.extra_headers += "\r\n" + std::string(kSessionHeader) + ": " + session.session_id;
    }
    response = WebResponse{};
    if (Status s = client_exchange(session, request, response); !s) return s;
    if (response.status_code != 409) break;
    const std::string id = header_value(response.returned_headers, kSessionHeader);
    if (id.empty()) break;
    session.session_id = id;
  }
  if (response.status_code == 409) {
    session.ended = true;
    return Status::error(who(client) +
                         " 一再拒绝会话标识（HTTP 409）：地址是否指向 Transmission？");
  }
  if (response.status_code != 200) return unexpected_answer(session, response);
  const nlohmann::json answer = nlohmann::json::parse(response.response_bytes, nullptr, false);
  if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_string()) {
    return not_the_interface(session, response);
  }
  const std::string result = answer["result"].get<std::string>();
  if (result != "success") {
    return Status::error(who(client) + " 拒绝了请求：" + answer_text(result));
  }
  return Status::success();
}

}  // namespace

Status transmission_send(ClientSession& session, const MagnetItem& item) {
  nlohmann::json arguments = {{"filename", item.magnet}};
  if (!session.client.save_path.empty()) arguments["download-dir"] = session.client.save_path;
  return call(session, "torrent-add", arguments);
}

Status transmission_test(ClientSession& session) {
  return call(session, "session-get", nlohmann::json::object());
}

}  // namespace korvane::send
