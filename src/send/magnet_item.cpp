#include "send/magnet_item.h"

#include "text/printable.h"
#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"

namespace korvane {

MagnetItem magnet_item(std::string_view magnet, std::string name) {
  MagnetItem item;
  item.magnet = std::string(magnet);
  item.name = name.empty() ? printable(magnet_display_name(magnet)) : std::move(name);
  item.hash = normalize_info_hash(magnet_hash_text(magnet));
  return item;
}

}  // namespace korvane
