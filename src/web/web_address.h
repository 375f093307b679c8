// Web addresses and hosts, all read by libcurl's URL parser: links resolved
// as a browser resolves them, and every "scheme://user:password@host:port/path"
// the programs are given (proxies, torrent clients, mirrors, the notice page,
// trackers) split into its parts in one way, so that a password reads the
// same wherever it is used. Every function here is pure and thread-safe.
#ifndef KORVANE_WEB_WEB_ADDRESS_H_
#define KORVANE_WEB_WEB_ADDRESS_H_

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The parts of "scheme://user:password@host:port/path?query".
struct AddressParts {
  // Lower case: the address's own, or the default scheme it was read with.
  std::string scheme;
  // The user and the password, percent-decoded once ("p%40ss" reads "p@ss");
  // "" when the address names none. A password is never printed.
  std::string user;
  std::string password;
  // True when the address carries a user part ("user@", "user:pw@", ":pw@").
  bool has_userinfo = false;
  // Lower case; an IPv6 address in its brackets ("[::1]").
  std::string host;
  // The port the address names; 0 when it names none.
  int port = 0;
  // As written (still percent-encoded); "/" when the address has none.
  std::string path = "/";
  // Without its "?"; "" when there is none.
  std::string query;

  // "host" or "host:port".
  std::string host_port() const;
  // The host without an IPv6 address's brackets ("::1"), as a socket takes it.
  std::string bare_host() const;
};

// The scheme `text` starts with ("socks5h" of "SOCKS5H://..."), lower case;
// "" when it names none.
std::string address_scheme(std::string_view text);

// Splits an address by libcurl's URL parser, any scheme allowed ("socks5h",
// "transmission", "udp"). An address without a scheme is read with
// `default_scheme`, and refused when that is "". nullopt for an address the
// parser refuses: no host ("http:///x"), a bad host or port (1 to 65535),
// blanks, or a raw "@", ":"
// or "%" in the user part (written %40, %3A and %25 there).
std::optional<AddressParts> split_address(std::string_view text,
                                          std::string_view default_scheme = "");

// `text` with its user part (and so any password or token) left out, for
// messages, lists and logs: "http://me:pw@host/x" reads "http://host/x". An
// address the parser refuses keeps only what follows its last "@".
std::string address_without_userinfo(std::string_view text);

// True when `text` is an address that carries a user part: a password, or a
// token written as the user (aria2).
bool address_has_userinfo(std::string_view text);

// `address` with its host and port replaced by `host_port` ("host[:port]");
// "" when either cannot be read.
std::string address_with_host(std::string_view address, std::string_view host_port);

// True for a host that stands for "not set up yet": a name under the
// reserved top-level name .invalid (any letter case, a final dot and a
// ":port" allowed), or an empty host. Such a host is never looked up.
bool is_placeholder_host(std::string_view host);

// `link` (absolute, "//host/...", "/path", "?query" or a relative path, as a
// page's href writes it) resolved against `base` (an absolute http:// or
// https:// address). Bytes a URL may not hold (spaces, non-ASCII) are
// percent-encoded; a "#fragment" is dropped. "" when the result is not an
// http or https address, or either text cannot be read. Thread-safe.
std::string resolve_link(std::string_view base, std::string_view link);

// "scheme://host[:port]" of an absolute address, the host in lower case;
// "" when it has none.
std::string address_origin(std::string_view address);

// "host:port" of an absolute address, the host in lower case and the port
// the scheme's own when the address names none ("example.org:443"); "" when
// it has no host. For telling the user where a request went.
std::string address_host_port(std::string_view address);

// A host as an engine or a client names it: a name of letters, digits, ".",
// "-" and "_", or [v6-address], each with an optional :port (1 to 65535).
bool is_valid_host(std::string_view text);

}  // namespace korvane

#endif  // KORVANE_WEB_WEB_ADDRESS_H_
