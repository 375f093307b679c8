// Web addresses read off pages: links resolved as a browser resolves them.
#ifndef KORVANE_WEB_WEB_ADDRESS_H_
#define KORVANE_WEB_WEB_ADDRESS_H_

#include <string>
#include <string_view>

namespace korvane {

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
