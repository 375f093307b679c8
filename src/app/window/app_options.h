// The command line of korvane. Its usage and its error messages are Chinese,
// like the window.
#ifndef KORVANE_APP_APP_OPTIONS_H_
#define KORVANE_APP_APP_OPTIONS_H_

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_hosts.h"

namespace korvane {

struct AppOptions {
  bool demo = false;     // --demo: start the demo sites and search them
  bool help = false;     // -h, --help
  bool version = false;  // --version
  // --no-notice: no notice check at start; --notice-url URL: the notice
  // page's address, stronger than the settings file's.
  bool no_notice = false;
  std::optional<std::string> notice_url;
  // --no-library: the searches' rows are not added to the local library.
  bool no_library = false;
  // --host N=HOST[:PORT] (N a number or a label), repeatable; read against the engines once they
  // are loaded (read_host_options).
  QStringList host_values;
  // --engines-dir DIR, repeatable: more definition folders, in order.
  std::vector<std::string> engine_dirs;
  // --proxy URL: the searches' proxy, stronger than the settings file's ("" for none).
  std::optional<std::string> proxy;
};

// Reads `arguments` (the program name first). Qt's own options (-platform
// NAME, -style NAME, -reverse ...; one or two dashes) are passed over, so the
// command line can be read before the application exists. False with `error`
// set for an unknown option, an option without its value, a stray argument,
// a proxy that libcurl would not take or a notice address that is no web
// address.
bool parse_app_options(const QStringList& arguments, AppOptions& options, QString& error);

// Reads the --host values into `hosts`; N is an engine of `engines`, by its
// number or label. False with `error` set for the first malformed value.
bool read_host_options(const QStringList& values, const EngineCatalogue& engines,
                       HostOverrides& hosts, QString& error);

// The usage text for --help.
QString app_usage();

}  // namespace korvane

#endif  // KORVANE_APP_APP_OPTIONS_H_
