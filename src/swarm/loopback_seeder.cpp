#include "swarm/loopback_seeder.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>

#include <chrono>
#include <thread>
#include <vector>

#include "text/text_utils.h"

namespace korvane {
namespace {

namespace lt = libtorrent;

lt::settings_pack seeder_settings() {
  lt::settings_pack pack;
  pack.set_int(lt::settings_pack::alert_mask, 0);
  pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
  pack.set_bool(lt::settings_pack::enable_dht, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
  return pack;
}

}  // namespace

struct LoopbackSeeder::Session {
  lt::session session{lt::session_params(seeder_settings())};
};

LoopbackSeeder::LoopbackSeeder() : session_(std::make_unique<Session>()) {
  // The listen socket is opened on the session's own thread.
  for (int wait = 0; wait < 200 && port() == 0; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

LoopbackSeeder::~LoopbackSeeder() {
  // The session's end waits for the trackers' farewells, stop_tracker_timeout
  // at most.
  lt::session_proxy ended = session_->session.abort();
}

std::string LoopbackSeeder::seed(const std::string& parent, const std::string& name,
                                 const std::string& tracker) {
  lt::error_code error;
  lt::file_storage files;
  lt::add_files(files, parent + "/" + name);
  if (files.num_files() == 0) return "";
  lt::create_torrent creator(files, 16 * 1024);
  lt::set_piece_hashes(creator, parent, error);
  if (error) return "";
  const std::vector<char> bytes = creator.generate_buf();
  auto info = std::make_shared<lt::torrent_info>(bytes, error, lt::from_span);
  if (error) return "";
  const lt::sha1_hash hash = info->info_hashes().v1;
  lt::add_torrent_params params;
  params.ti = std::move(info);
  params.save_path = parent;
  params.trackers = {tracker};
  // The pieces were hashed from these very files a moment ago.
  params.flags |= lt::torrent_flags::seed_mode;
  params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
  session_->session.add_torrent(std::move(params), error);
  if (error) return "";
  return hex_text(std::string_view(hash.data(), hash.size()));
}

int LoopbackSeeder::port() const { return session_->session.listen_port(); }

}  // namespace korvane
