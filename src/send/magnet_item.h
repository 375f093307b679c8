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

// The item of `magnet` (whatever it holds): its hash normalised from the
// link, and `name`, or when that is empty the link's own "dn" decoded.
MagnetItem magnet_item(std::string_view magnet, std::string name = "");

}  // namespace korvane

#endif  // KORVANE_SEND_MAGNET_ITEM_H_
