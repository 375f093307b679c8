// What the dialog 引擎设置 needs of the window that opens it: the engine
// catalogue and the proxy the searches use, the settings file, whether this
// is korvane --demo, whether a search runs, how many rows of a search have
// their swarm checked and whether the checks ask the DHT. The main window
// implements it;
// the dialog's tests use a small one of their own. UI thread only.
#ifndef KORVANE_APP_SETTINGS_ENGINE_SETTINGS_WINDOW_H_
#define KORVANE_APP_SETTINGS_ENGINE_SETTINGS_WINDOW_H_

#include <string>

#include "engine/search_engine.h"

namespace korvane {

class EngineSettingsWindow {
 public:
  virtual ~EngineSettingsWindow() = default;

  virtual const EngineCatalogue& engines() const = 0;
  // Sets the host of engine `index` for the searches started from now on, a
  // host the user set (set_user_host: "" gives back the definition's host).
  // False (and nothing changes) while a search runs or for no such engine.
  virtual bool set_engine_host(int index, const std::string& host) = 0;
  virtual const std::string& proxy() const = 0;
  // The searches started from now on go through `proxy`.
  virtual void set_proxy(const std::string& proxy) = 0;
  // The settings file hosts and the proxy are saved to; "" saves nothing.
  virtual const std::string& settings_file() const = 0;
  // True under korvane --demo: the hosts are the demo sites' of this run.
  virtual bool demo() const = 0;
  virtual bool search_running() const = 0;
  // How many of the first rows of every search have their swarm checked
  // once it ends (0: none), and its change for the searches from now on.
  virtual long long swarm_rows() const { return 0; }
  virtual void set_swarm_rows(long long /*rows*/) {}
  // Whether the swarm checks ask the DHT, and its change for the checks
  // from now on.
  virtual bool swarm_dht() const { return true; }
  virtual void set_swarm_dht(bool /*dht*/) {}

 protected:
  EngineSettingsWindow() = default;
  EngineSettingsWindow(const EngineSettingsWindow&) = default;
  EngineSettingsWindow& operator=(const EngineSettingsWindow&) = default;
};

}  // namespace korvane

#endif  // KORVANE_APP_SETTINGS_ENGINE_SETTINGS_WINDOW_H_
