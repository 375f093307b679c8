// What is handed to a torrent client: a magnet link with the name and hash
// a command of the user's may ask for, and the time a client is given.
#ifndef KORVANE_SEND_MAGNET_ITEM_H_
#define KORVANE_SEND_MAGNET_ITEM_H_

#include <string>
#include <string_view>

namespace korvane {

// Seconds allowed to connect to a client and between its bytes.
inline constexpr int kClientTimeoutSeconds = 15;
// Seconds a command of the user's may run before it is killed.
inline constexpr int kCommandSeconds = 60;

// What is sent: the link, and the name and hash a command may ask for.
struct MagnetItem {
  std::string magnet;
  std::string name;  // "" when unknown
  std::string hash;  // 40 lower-case hex digits, or "" when unknown
};

// The item of `magnet` (whatever it holds): the link made well-formed
// (user_magnet_link: a pasted link with a valid hash is encoded, never
// refused for its name) and given `name` as its "dn" when it has none, so
// that the client lists the torrent by name before its metadata comes; its
// hash normalised from the link; and `name`, or when that is empty the
// link's own "dn" decoded. A text with no valid hash stays as it is (and is
// refused when sent).
MagnetItem magnet_item(std::string_view magnet, std::string name = "");

}  // namespace korvane

#endif  // KORVANE_SEND_MAGNET_ITEM_H_
