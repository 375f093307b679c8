#include "serve/api_key.h"

#include <random>

#include "text/text_utils.h"
#include "user/user_settings.h"

namespace korvane {

std::string new_api_key() {
  std::random_device random;  // /dev/urandom or the CPU's source
  std::string bytes;
  while (bytes.size() < 16) {
    unsigned int bits = random();
    for (int i = 0; i < 4 && bytes.size() < 16; ++i, bits >>= 8) bytes += static_cast<char>(bits);
  }
  return hex_text(bytes);
}

Status server_api_key(const std::string& path, std::string& key) {
  key.clear();
  UserSettings settings;
  // A fault elsewhere in the file leaves a good key read.
  (void)read_settings(path, settings);
  if (!settings.serve_api_key.empty()) {
    key = settings.serve_api_key;
    return Status::success();
  }
  // Another program may be making one at this moment: the one stored first
  // is the key.
  return keep_setting_api_key(path, new_api_key(), key);
}

}  // namespace korvane
