// The server's API key: made once, kept in the settings file.
#ifndef KORVANE_SERVE_API_KEY_H_
#define KORVANE_SERVE_API_KEY_H_

#include <string>

#include "text/status.h"

namespace korvane {

// 32 random lower-case hex digits from the system's random source.
std::string new_api_key();

// The key in the settings file at `path`, made and stored there first when
// it holds none; servers starting at once for the first time get the same
// key (keep_setting_api_key). A file that cannot be read or written is a
// failure, with `key` left empty.
Status server_api_key(const std::string& path, std::string& key);

}  // namespace korvane

#endif  // KORVANE_SERVE_API_KEY_H_
