// The torrent clients that magnet links can be handed to (src/send), as the
// settings file and the command line name them: plain data and its reading,
// free of any network code.
//
// A client is addressed in one of these forms (parse_client_address):
//   transmission://[USER[:PASS]@]HOST:PORT[/PATH]
//   qbittorrent://[USER[:PASS]@]HOST:PORT[/PATH]
//   aria2://[TOKEN@]HOST:PORT[/PATH]
// USER, PASS and TOKEN are percent-decoded. Settings hold the same parts in
// separate keys (user_settings.h, "clients").
//
// Thread-safety: every function here is pure and may run on any thread.
#ifndef KORVANE_USER_CLIENT_SETTINGS_H_
#define KORVANE_USER_CLIENT_SETTINGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"

namespace korvane {

// The environment variable a client's password (or aria2's token) may come
// from, so that it stays out of the command line and the shell's history.
// A command of the user's never sees it.
inline constexpr const char* kSendPasswordVariable = "KORVANE_SEND_PASSWORD";

// The remote-control interface a client speaks.
enum class ClientKind {
  kTransmission,  // Transmission's RPC (/transmission/rpc)
  kQbittorrent,   // qBittorrent's Web API v2
  kAria2,         // aria2's JSON-RPC (/jsonrpc)
  kCommand,       // a program of the user's, run with an argument list
};

struct ClientSettings {
  // The name the user calls the client by (settings); "" for one given by
  // its address on the command line.
  std::string name;
  ClientKind kind = ClientKind::kTransmission;
  // "HOST:PORT", or an http:// or https:// address with an optional path
  // (the interface's usual path is used when there is none). Unused by
  // kCommand.
  std::string address;
  std::string user;
  // The password, or aria2's secret token. Never printed: no message, list
  // or log shows it (client_summary leaves it out).
  std::string password;
  // qBittorrent only: the category of the torrents added ("" for none).
  std::string category;
  // Where the client saves the torrents ("" for the client's default):
  // Transmission's download-dir, qBittorrent's savepath, aria2's dir.
  std::string save_path;
  // kCommand: the program and its arguments. "{magnet}", "{name}" and
  // "{hash}" in any argument stand for the link, the torrent's name and its
  // 40-digit hash; nothing is read by a shell.
  std::vector<std::string> command;

  bool operator==(const ClientSettings&) const = default;
};

// "transmission", "qbittorrent", "aria2" or "command".
std::string_view client_kind_name(ClientKind kind);
// The kind of a name client_kind_name gives (any letter case); nullopt else.
std::optional<ClientKind> parse_client_kind(std::string_view name);

// True when `text` starts with "transmission://", "qbittorrent://" or
// "aria2://" (any letter case): the command line's form of a client.
bool looks_like_client_address(std::string_view text);

// Reads a client's address in the forms above into `client` (kind, address
// "HOST:PORT[/PATH]", user and password; the rest untouched). A fault names
// the address with its password left out.
Status parse_client_address(std::string_view text, ClientSettings& client);

// The client named `name` (exactly) among `clients`, or null.
const ClientSettings* find_client(const std::vector<ClientSettings>& clients,
                                  std::string_view name);

// `client` with the user and password written inside its http:// or
// https:// address ("http://me:pw@host") taken out of it, decoded, into
// `user` and `password` (aria2: the whole user part into `password`, its
// token), where those are still empty; the address keeps the rest. For a
// form that shows the address: the password then stays in its own hidden
// box.
ClientSettings credentials_out_of_address(ClientSettings client);

// "名称（类型，地址）" for messages and lists, never with the password.
std::string client_summary(const ClientSettings& client);

}  // namespace korvane

#endif  // KORVANE_USER_CLIENT_SETTINGS_H_
