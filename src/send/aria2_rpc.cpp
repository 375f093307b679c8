// aria2's JSON-RPC at /jsonrpc: the secret token as the first parameter
// ("token:..."), the link as the only URI of aria2.addUri. Nothing is kept
// between the requests of a batch.
#include <nlohmann/json.hpp>

#include "send/client_interfaces.h"

namespace korvane::send {
namespace {

// Calls `method` with the token and `params`; aria2's own error text when it
// answers with an error.
Status call(ClientSession& session, const std::string& method, nlohmann::json params) {
  const ClientSettings& client = session.client;
  nlohmann::json all = nlohmann::json::array();
  if (!client.password.empty()) all.push_back("token:" + client.password);
  for (nlohmann::json& param : params) all.push_back(std::move(param));
  WebRequest request;
  request.url = client_url(client, "/jsonrpc");
  request.method = HttpMethod::kPost;
  request.post_data = nlohmann::json{
      {"jsonrpc", "2.0"},
      {"id", "korvane"},
      {"method", method},
      {"params", all}}.dump();
  request.extra_headers = "Content-Type: application/json";
  WebResponse response;
  if (Status s = client_exchange(session, request, response); !s) return s;
  const nlohmann::json answer = nlohmann::json::parse(response.response_bytes, nullptr, false);
  if (answer.is_object() && answer.contains("error") && answer["error"].is_object()) {
    const nlohmann::json& error = answer["error"];
    const std::string message = error.contains("message") && error["message"].is_string()
                                    ? error["message"].get<std::string>()
                                    : "";
    if (message == "Unauthorized") {
      session.ended = true;
      return Status::error(who(client) + " 拒绝了请求：令牌（token）错误");
    }
    return Status::error(who(client) + " 拒绝了请求：" + answer_text(message));
  }
  if (!answer.is_object() || !answer.contains("result")) {
    return not_the_interface(session, response);
  }
  return Status::success();
}

}  // namespace

Status aria2_send(ClientSession& session, const MagnetItem& item) {
  nlohmann::json options = nlohmann::json::object();
  if (!session.client.save_path.empty()) options["dir"] = session.client.save_path;
  return call(session, "aria2.addUri",
              nlohmann::json::array({nlohmann::json::array({item.magnet}), options}));
}

Status aria2_test(ClientSession& session) {
  return call(session, "aria2.getVersion", nlohmann::json::array());
}

}  // namespace korvane::send
