// The user's folders under the XDG base-directory rule: a variable that is
// unset, empty or not an absolute path is ignored and the folder's default
// under $HOME is used.
#ifndef KORVANE_USER_USER_FOLDERS_H_
#define KORVANE_USER_USER_FOLDERS_H_

#include <string>
#include <string_view>

namespace korvane {

enum class UserFolder {
  kConfig,  // $XDG_CONFIG_HOME, else ~/.config
  kState,   // $XDG_STATE_HOME, else ~/.local/state
  kData,    // $XDG_DATA_HOME, else ~/.local/share
  kCache,   // $XDG_CACHE_HOME, else ~/.cache
};

// The user's base folder of that kind; "" when its variable is not usable
// and HOME is unset or empty.
std::string user_base_folder(UserFolder folder);

// The program's own folder inside it (".../korvane"), or "".
std::string program_folder(UserFolder folder);

// A file in the program's folder (".../korvane/name"), or "".
std::string program_file(UserFolder folder, std::string_view name);

// $XDG_RUNTIME_DIR when it is an absolute path; "" otherwise (it has no
// default under $HOME).
std::string user_runtime_folder();

}  // namespace korvane

#endif  // KORVANE_USER_USER_FOLDERS_H_
