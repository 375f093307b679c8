// Transmission's RPC: JSON posted to /transmission/rpc with Basic
// credentials. Every request carries the session id the daemon last gave;
// a 409 answer holds a new one (after the daemon restarted, say), and the
// request is sent once more with it.
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "send/client_interfaces.h"

namespace korvane::send {
namespace {

constexpr std::string_view kSessionHeader = "X-Transmission-Session-Id";

// The session id each daemon (by its RPC address) gave last.
std::mutex session_mutex;
std::map<std::string, std::string> session_ids;

std::string session_id(const std::string& url) {
  std::lock_guard lock(session_mutex);
  const auto found = session_ids.find(url);
  return found == session_ids.end() ? "" : found->second;
}

void keep_session_id(const std::string& url, const std::string& id) {
  std::lock_guard lock(session_mutex);
  session_ids[url] = id;
}

// Calls `method` with `arguments`: success when the answer's "result" is
// "success", else the daemon's own words.
Status call(const ClientSettings& client, const std::string& method,
            const nlohmann::json& arguments) {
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
    if (const std::string id = session_id(url); !id.empty()) {
      request.extra_headers += "\r\n" + std::string(kSessionHeader) + ": " + id;
    }
    response = WebResponse{};
    if (Status s = client_exchange(client, request, response); !s) return s;
    if (response.status_code != 409) break;
    const std::string id = header_value(response.returned_headers, kSessionHeader);
    if (id.empty()) break;
    keep_session_id(url, id);
  }
  if (response.status_code == 409) {
    return Status::error(who(client) +
                         " 一再拒绝会话标识（HTTP 409）：地址是否指向 Transmission？");
  }
  if (response.status_code != 200) return unexpected_answer(client, response);
  const nlohmann::json answer = nlohmann::json::parse(response.response_bytes, nullptr, false);
  if (!answer.is_object() || !answer.contains("result") || !answer["result"].is_string()) {
    return not_the_interface(client, response);
  }
  const std::string result = answer["result"].get<std::string>();
  if (result != "success") {
    return Status::error(who(client) + " 拒绝了请求：" + answer_text(result));
  }
  return Status::success();
}

}  // namespace

Status transmission_send(const ClientSettings& client, const MagnetItem& item) {
  nlohmann::json arguments = {{"filename", item.magnet}};
  if (!client.save_path.empty()) arguments["download-dir"] = client.save_path;
  return call(client, "torrent-add", arguments);
}

Status transmission_test(const ClientSettings& client) {
  return call(client, "session-get", nlohmann::json::object());
}

}  // namespace korvane::send
