// The torrent clients on loopback for the tests: transmission-daemon,
// qbittorrent-nox and aria2c as Debian ships them, each in a temporary
// profile folder, listening on 127.0.0.1 with a free port, with the DHT,
// peer exchange, local peer discovery, UPnP and NAT-PMP off. Each is waited
// for until it answers, and stopped and reaped at the end. The readers of
// each client's own torrent list talk to it directly, not through src/send.
#ifndef KORVANE_SEND_SEND_TEST_SUPPORT_H_
#define KORVANE_SEND_SEND_TEST_SUPPORT_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "testing/child_process.h"
#include "testing/loopback_port.h"
#include "testing/raw_http_server.h"
#include "testing/temp_folder.h"
#include "text/text_utils.h"
#include "user/client_settings.h"
#include "web/web_access.h"

namespace korvane::testing {

// Starts `argv` in `process` and waits (at most 30 seconds) until `port`
// on 127.0.0.1 answers; false, with the log kept, when it did not.
inline bool start_listening(ChildProcess& process, std::vector<std::string> argv,
                            const std::filesystem::path& log, int port) {
  return process.start(std::move(argv), log) &&
         process.wait_until([port] { return loopback_port_answers(port); });
}

// A JSON POST to `url` on loopback; the answer's body, with `headers` sent
// and the response kept in `response`.
inline std::string post_json(const std::string& url, const nlohmann::json& body,
                             WebResponse& response, const std::string& headers = "",
                             const std::string& user = "", const std::string& password = "") {
  WebRequest request;
  request.url = url;
  request.method = HttpMethod::kPost;
  request.post_data = body.dump();
  request.extra_headers =
      "Content-Type: application/json" + (headers.empty() ? "" : "\r\n" + headers);
  request.user_name = user;
  request.password = password;
  request.timeout_seconds = 10;
  response = WebResponse{};
  web_access(request, &response);
  return response.response_bytes;
}

// transmission-daemon with RPC credentials, in the foreground.
class TransmissionDaemon {
 public:
  TransmissionDaemon(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {
    std::filesystem::create_directories(folder_.path() / "config");
    std::filesystem::create_directories(folder_.path() / "downloads");
    std::ofstream(folder_.path() / "config" / "settings.json") << nlohmann::json{
        {"pex-enabled", false},
        {"dht-enabled", false},
        {"lpd-enabled", false},
        {"utp-enabled", false},
        {"port-forwarding-enabled", false},
        {"bind-address-ipv4", "127.0.0.1"},
        {"bind-address-ipv6", "::1"},
        {"rpc-whitelist-enabled", true},
        {"rpc-whitelist", "127.0.0.1"},
        {"start-added-torrents", false}}.dump();
  }

  bool start() {
    const std::string dir = folder_.path().string();
    return start_listening(process_,
                           {"transmission-daemon",
                            "-f",
                            "-g",
                            dir + "/config",
                            "-r",
                            "127.0.0.1",
                            "-p",
                            std::to_string(port_),
                            "--no-dht",
                            "--no-lpd",
                            "--no-portmap",
                            "-t",
                            "-u",
                            user_,
                            "-v",
                            password_,
                            "-P",
                            std::to_string(peer_port_),
                            "-w",
                            dir + "/downloads",
                            "--no-incomplete-dir"},
                           folder_.path() / "daemon.log", port_);
  }
  void stop() { process_.stop(); }

  ClientSettings settings() const {
    ClientSettings client;
    client.name = "transmission";
    client.kind = ClientKind::kTransmission;
    client.address = "127.0.0.1:" + std::to_string(port_);
    client.user = user_;
    client.password = password_;
    return client;
  }

  // The hashes of the daemon's torrents (torrent-get).
  std::vector<std::string> hashes() {
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/transmission/rpc";
    const nlohmann::json body = {{"method", "torrent-get"},
                                 {"arguments", {{"fields", {"hashString"}}}}};
    WebResponse response;
    post_json(url, body, response, "", user_, password_);
    const std::string id = header_value(response.returned_headers, "X-Transmission-Session-Id");
    const nlohmann::json answer = nlohmann::json::parse(
        post_json(url, body, response, "X-Transmission-Session-Id: " + id, user_, password_),
        nullptr, false);
    std::vector<std::string> hashes;
    if (!answer.is_object() || !answer.contains("arguments")) return hashes;
    for (const auto& torrent : answer["arguments"]["torrents"]) {
      hashes.push_back(torrent["hashString"].get<std::string>());
    }
    return hashes;
  }

 private:
  TempFolder folder_{"korvane-send"};
  std::string user_, password_;
  int port_ = free_loopback_port();
  int peer_port_ = free_loopback_port();
  ChildProcess process_;
};

// qbittorrent-nox with a Web UI user and password (its PBKDF2-SHA512 hash in
// the profile), local logins checked too.
class QbittorrentDaemon {
 public:
  QbittorrentDaemon(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {
    const std::filesystem::path config = folder_.path() / "qBittorrent" / "config";
    std::filesystem::create_directories(config);
    std::ofstream(config / "qBittorrent.conf")
        << "[LegalNotice]\nAccepted=true\n\n"
        << "[Meta]\nMigrationVersion=4\n\n"
        << "[BitTorrent]\nSession\\DHTEnabled=false\nSession\\PeXEnabled=false\n"
        << "Session\\LSDEnabled=false\nSession\\Port=" << peer_port_ << "\n"
        << "Session\\InterfaceAddress=127.0.0.1\nSession\\DefaultSavePath="
        << (folder_.path() / "downloads").string() << "\n\n"
        << "[Network]\nPortForwardingEnabled=false\n\n"
        << "[Preferences]\nWebUI\\Address=127.0.0.1\nWebUI\\Port=" << port_ << "\n"
        << "WebUI\\Username=" << user_ << "\nWebUI\\Password_PBKDF2=" << password_hash(password_)
        << "\nWebUI\\LocalHostAuth=true\nWebUI\\UseUPnP=false\n"
        << "General\\Locale=en\n";
  }

  bool start() {
    return start_listening(process_,
                           {"qbittorrent-nox", "--profile=" + folder_.path().string(),
                            "--webui-port=" + std::to_string(port_)},
                           folder_.path() / "daemon.log", port_);
  }

  ClientSettings settings() const {
    ClientSettings client;
    client.name = "qbittorrent";
    client.kind = ClientKind::kQbittorrent;
    client.address = "127.0.0.1:" + std::to_string(port_);
    client.user = user_;
    client.password = password_;
    return client;
  }

  // The daemon's torrents (/api/v2/torrents/info), after a login of its own.
  nlohmann::json torrents() {
    std::string cookies;
    WebRequest login;
    login.url = base() + "/api/v2/auth/login";
    login.method = HttpMethod::kPost;
    login.post_data = "username=" + percent_encode(user_, "-_.~") +
                      "&password=" + percent_encode(password_, "-_.~");
    login.cookies = &cookies;
    web_access(login);
    WebRequest info;
    info.url = base() + "/api/v2/torrents/info";
    info.cookies = &cookies;
    WebResponse response;
    web_access(info, &response);
    return nlohmann::json::parse(response.response_bytes, nullptr, false);
  }

 private:
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // "@ByteArray(salt:hash)", both base64, as qBittorrent keeps the password.
  static std::string password_hash(const std::string& password) {
    unsigned char salt[16], hash[64];
    RAND_bytes(salt, sizeof salt);
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, sizeof salt, 100000,
                      EVP_sha512(), sizeof hash, hash);
    auto base64 = [](const unsigned char* bytes, int size) {
      std::string out(4 * ((size + 2) / 3) + 1, '\0');
      out.resize(static_cast<size_t>(
          EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, size)));
      return out;
    };
    return "@ByteArray(" + base64(salt, sizeof salt) + ":" + base64(hash, sizeof hash) + ")";
  }

  TempFolder folder_{"korvane-send"};
  std::string user_, password_;
  int port_ = free_loopback_port();
  int peer_port_ = free_loopback_port();
  ChildProcess process_;
};

// aria2c with JSON-RPC on loopback and a secret token, its peer port bound
// to 127.0.0.1 too; links are added paused.
class Aria2Daemon {
 public:
  explicit Aria2Daemon(std::string token) : token_(std::move(token)) {}

  bool start() {
    return start_listening(
        process_,
        {"aria2c", "--no-conf", "--enable-rpc", "--rpc-listen-all=false",
         "--rpc-listen-port=" + std::to_string(port_), "--rpc-secret=" + token_,
         "--enable-dht=false", "--enable-dht6=false", "--enable-peer-exchange=false",
         "--bt-enable-lpd=false", "--pause=true", "--disable-ipv6=true", "--interface=127.0.0.1",
         "--listen-port=" + std::to_string(peer_port_), "--dir=" + folder_.path().string()},
        folder_.path() / "daemon.log", port_);
  }

  ClientSettings settings() const {
    ClientSettings client;
    client.name = "aria2";
    client.kind = ClientKind::kAria2;
    client.address = "127.0.0.1:" + std::to_string(port_);
    client.password = token_;
    return client;
  }
  int port() const { return port_; }

  // The info-hashes of the downloads aria2 holds, active or waiting.
  std::vector<std::string> hashes() {
    std::vector<std::string> hashes;
    for (const char* method : {"aria2.tellActive", "aria2.tellWaiting"}) {
      nlohmann::json params = {"token:" + token_};
      if (std::string(method) == "aria2.tellWaiting") {
        params.push_back(0);
        params.push_back(100);
      }
      WebResponse response;
      const nlohmann::json answer = nlohmann::json::parse(
          post_json("http://127.0.0.1:" + std::to_string(port_) + "/jsonrpc",
                    {{"jsonrpc", "2.0"}, {"id", "t"}, {"method", method}, {"params", params}},
                    response),
          nullptr, false);
      if (!answer.is_object() || !answer.contains("result")) continue;
      for (const auto& download : answer["result"]) {
        if (download.contains("infoHash"))
          hashes.push_back(download["infoHash"].get<std::string>());
      }
    }
    return hashes;
  }

 private:
  TempFolder folder_{"korvane-send"};
  std::string token_;
  int port_ = free_loopback_port();
  int peer_port_ = free_loopback_port();
  ChildProcess process_;
};

// A loopback relay in front of a client's Web interface: each request it
// gets goes to 127.0.0.1:`port` on a connection of its own, and the answer
// (its head and a body of its Content-Length) comes back, so that a test
// sees every request the client was sent, in order. Only the Host line is
// changed.
class RequestRelay {
 public:
  explicit RequestRelay(int port)
      : server_([port](test_servers::RawHttpServer::Connection& connection) {
          for (std::string request; !(request = connection.read_request()).empty();) {
            if (!connection.send(forward(request, port))) return;
          }
        }) {}

  // "127.0.0.1:PORT", as a client's address.
  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  // The request line of every request relayed so far ("POST /x HTTP/1.1").
  std::vector<std::string> request_lines() const {
    std::vector<std::string> lines;
    for (const std::string& request : server_.requests()) {
      lines.push_back(request.substr(0, request.find("\r\n")));
    }
    return lines;
  }

 private:
  // The request with its Host line naming the client's own port (qBittorrent
  // refuses another), sent, and its answer.
  static std::string forward(std::string request, int port) {
    const size_t host = request.find("\r\nHost: ");
    if (host != std::string::npos) {
      const size_t end = request.find("\r\n", host + 2);
      request.replace(host, end - host, "\r\nHost: 127.0.0.1:" + std::to_string(port));
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
      size_t wanted = std::string::npos;
      char buffer[16384];
      while (wanted == std::string::npos || answer.size() < wanted) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        answer.append(buffer, static_cast<size_t>(got));
        const size_t head_end = answer.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
          const std::string length =
              test_servers::header_value(answer.substr(0, head_end + 4), "Content-Length");
          wanted = head_end + 4 + (length.empty() ? 0 : std::stoul(length));
        }
      }
    }
    ::close(fd);
    return answer;
  }

  test_servers::RawHttpServer server_;
};

}  // namespace korvane::testing

#endif  // KORVANE_SEND_SEND_TEST_SUPPORT_H_
