#include "send/magnet_item.h"

#include "text/printable.h"
#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"

namespace korvane {

MagnetItem magnet_item(std::string_view magnet, std::string name) {
  MagnetItem item;
  const std::string link = user_magnet_link(magnet);
  item.magnet = link.empty() ? std::string(magnet) : named_magnet_link(link, name);
  item.name = name.empty() ? printable(magnet_display_name(item.magnet)) : std::move(name);
  item.hash = normalize_info_hash(magnet_hash_text(item.magnet));
  return item;
}

}  // namespace korvane
