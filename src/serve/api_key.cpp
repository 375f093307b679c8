#include "serve/api_key.h"

#include <random>

#include "user/user_settings.h"

namespace korvane {

std::string new_api_key() {
  std::random_device random;  // /dev/urandom or the CPU's source
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  while (key.size() < 32) {
    unsigned int bits = random();
    for (int i = 0; i < 8 && key.size() < 32; ++i, bits >>= 4) key += kDigits[bits & 0xF];
  }
  return key;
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
  const std::string made = new_api_key();
  if (Status s = save_setting_api_key(path, made); !s) return s;
  key = made;
  return Status::success();
}

}  // namespace korvane
