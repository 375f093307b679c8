// The swarm on loopback for the tests and the benchmark: torrents made in a
// temporary folder, Debian's opentracker on 127.0.0.1 with a free port, a
// seeder (a libtorrent session listening on 127.0.0.1 only, with LSD, UPnP
// and NAT-PMP off, the DHT off unless given a loopback node) and a DHT node
// on loopback. Nothing here reaches an address off this machine.
#ifndef KORVANE_SWARM_SWARM_TEST_SUPPORT_H_
#define KORVANE_SWARM_SWARM_TEST_SUPPORT_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "swarm/swarm_settings.h"
#include "testing/child_process.h"
#include "testing/loopback_port.h"
#include "testing/temp_folder.h"
#include "torrent/swarm_result.h"

namespace korvane::testing {

namespace lt = libtorrent;

// The answer of a plain HTTP GET of `target` from 127.0.0.1:`port`, or "".
inline std::string loopback_get(int port, const std::string& target) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopback_address(port);
  std::string answer;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
    }
  }
  close(fd);
  return answer;
}

// A torrent made for the tests: its files written under a folder, and its
// metadata.
struct MadeTorrent {
  std::shared_ptr<const lt::torrent_info> info;
  std::string save_path;
  std::string hash;  // 40 lower-case hex digits
  std::vector<SwarmFile> files;

  // A magnet link with these trackers and peers ("127.0.0.1:PORT", x.pe=)
  // and no other source.
  std::string magnet(const std::vector<std::string>& trackers = {},
                     const std::vector<std::string>& peers = {}) const {
    std::string link = "magnet:?xt=urn:btih:" + hash;
    for (const std::string& peer : peers) link += "&x.pe=" + peer;
    for (const std::string& tracker : trackers) {
      link += "&tr=";
      for (const char c : tracker) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
          link += c;
        } else {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
          link += hex;
        }
      }
    }
    return link;
  }
};

// Writes `files` (paths inside the torrent's folder `name`, and sizes) with
// content that differs by `seed`, and makes a torrent of them with 16 KiB
// pieces.
inline MadeTorrent make_torrent(const std::filesystem::path& folder, const std::string& name,
                                const std::vector<std::pair<std::string, long long>>& files,
                                unsigned seed = 1) {
  MadeTorrent made;
  made.save_path = folder.string();
  for (const auto& [path, size] : files) {
    const std::filesystem::path file = folder / name / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (long long i = 0; i < size; ++i) out.put(static_cast<char>((i * 31 + seed * 7) & 0xff));
  }
  lt::file_storage storage;
  lt::add_files(storage, (folder / name).string());
  lt::create_torrent creator(storage, 16 * 1024);
  lt::set_piece_hashes(creator, folder.string());
  const std::vector<char> bytes = creator.generate_buf();
  made.info = std::make_shared<lt::torrent_info>(bytes, lt::from_span);
  const lt::sha1_hash hash = made.info->info_hashes().v1;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char byte : hash) {
    made.hash.push_back(kDigits[(static_cast<unsigned char>(byte) >> 4) & 15]);
    made.hash.push_back(kDigits[static_cast<unsigned char>(byte) & 15]);
  }
  const lt::file_storage& fs = made.info->files();
  for (const lt::file_index_t i : fs.file_range()) {
    if (!fs.pad_file_at(i)) made.files.push_back({fs.file_path(i, ""), fs.file_size(i)});
  }
  return made;
}

// Debian's opentracker on 127.0.0.1 (TCP and UDP on one free port), which
// tracks only the hashes it is given (the package builds it with a whitelist).
class LoopbackTracker {
 public:
  explicit LoopbackTracker(const std::vector<std::string>& hashes) {
    {
      std::ofstream list(folder_.path() / "whitelist");
      for (const std::string& hash : hashes) list << hash << '\n';
    }
    // Run by root, it reads the list as the user "nobody".
    std::filesystem::permissions(
        folder_.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
        std::filesystem::perm_options::add);
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = free_loopback_port();
      const std::string port = std::to_string(port_), dir = folder_.path().string();
      // It changes its root to -d, and reads the list from its working folder.
      if (!process_.start({"opentracker", "-i", "127.0.0.1", "-p", port, "-P", port, "-d", dir,
                           "-w", "whitelist"},
                          {}, folder_.path())) {
        throw std::runtime_error("opentracker cannot be started (make deps)");
      }
      // It ends at once when the port was taken meanwhile.
      if (process_.wait_until(
              [&] { return loopback_port_answers(port_) && reads_its_list(hashes); },
              std::chrono::seconds(5))) {
        return;
      }
      process_.stop();
    }
    throw std::runtime_error("opentracker did not start");
  }
  int port() const { return port_; }

  // The list is read by a thread of its own after the tracker listens: true
  // once a farewell ("stopped", which adds no peer) for the first hash is
  // taken rather than refused.
  bool reads_its_list(const std::vector<std::string>& hashes) const {
    if (hashes.empty()) return true;
    std::string escaped;
    for (size_t i = 0; i + 1 < hashes[0].size(); i += 2) escaped += "%" + hashes[0].substr(i, 2);
    const std::string answer = loopback_get(
        port_, "/announce?info_hash=" + escaped +
                   "&peer_id=-KV0000-000000000000&port=1&left=1&event=stopped&compact=1");
    return answer.find("200") != std::string::npos &&
           answer.find("failure reason") == std::string::npos;
  }

  std::string announce_url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/announce";
  }
  // libtorrent scrapes no HTTP tracker on this machine (its SSRF
  // mitigation lets only ".../announce" through): the checker is given
  // the UDP address, which it announces to and scrapes.
  std::string udp_url() const { return "udp://127.0.0.1:" + std::to_string(port_) + "/announce"; }

 private:
  TempFolder folder_{"korvane-swarm"};
  int port_ = 0;
  ChildProcess process_;
};

// Settings of a session in the tests: on 127.0.0.1 only, nothing mapped or
// broadcast, the DHT on only when asked for, started from the given loopback
// nodes, with the one-node-per-address rules off (every node is on
// 127.0.0.1).
inline lt::settings_pack loopback_session_settings(bool dht, const std::vector<DhtNode>& nodes) {
  lt::settings_pack pack;
  pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_dht, dht);
  std::string text;
  for (const auto& [host, port] : nodes) {
    text += (text.empty() ? "" : ",") + host + ":" + std::to_string(port);
  }
  pack.set_str(lt::settings_pack::dht_bootstrap_nodes, text);
  pack.set_bool(lt::settings_pack::dht_restrict_routing_ips, false);
  pack.set_bool(lt::settings_pack::dht_restrict_search_ips, false);
  pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
  pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
  pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status | lt::alert_category::dht);
  return pack;
}

// A session listening on 127.0.0.1: a seeder of the torrents it is given
// (with the DHT when given loopback nodes to start from), or with `dht_node`
// and no torrent, the first node of a loopback DHT that others start from.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(const std::vector<DhtNode>& dht_nodes = {}, bool dht_node = false)
      : session_(lt::session_params(
            loopback_session_settings(dht_node || !dht_nodes.empty(), dht_nodes))) {
    for (int wait = 0; wait < 100 && session_.listen_port() == 0; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~LoopbackPeer() { session_.abort(); }

  int port() const { return session_.listen_port(); }
  DhtNode node() const { return {"127.0.0.1", port()}; }

  // Seeds `torrent` (announcing to `trackers`).
  void seed(const MadeTorrent& torrent, const std::vector<std::string>& trackers = {}) {
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(*torrent.info);
    params.save_path = torrent.save_path;
    params.trackers = trackers;
    params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
    handles_.push_back(session_.add_torrent(std::move(params)));
  }

  // Waits until every torrent seeds (its files checked); false after 10 s.
  bool wait_until_seeding() {
    for (int wait = 0; wait < 500; ++wait) {
      bool all = true;
      for (const lt::torrent_handle& handle : handles_) all = all && handle.status().is_seeding;
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // As a DHT node: waits until a peer has announced that it has `torrent`;
  // false after 10 s.
  bool wait_for_dht_announce(const MadeTorrent& torrent) {
    const lt::sha1_hash hash = torrent.info->info_hashes().v1;
    for (int wait = 0; wait < 100; ++wait) {
      session_.wait_for_alert(std::chrono::milliseconds(100));
      std::vector<lt::alert*> alerts;
      session_.pop_alerts(&alerts);
      for (lt::alert* alert : alerts) {
        if (auto* a = lt::alert_cast<lt::dht_announce_alert>(alert); a && a->info_hash == hash) {
          return true;
        }
      }
    }
    return false;
  }

 private:
  lt::session session_;
  std::vector<lt::torrent_handle> handles_;
};

// The checker's settings in the tests: listening on 127.0.0.1 only, the DHT
// off (or started from the given loopback nodes), never the public routers.
inline SwarmSettings loopback_swarm_settings(double timeout_seconds,
                                             const std::vector<DhtNode>& dht_nodes = {}) {
  SwarmSettings settings;
  settings.timeout_seconds = timeout_seconds;
  settings.listen_interfaces = "127.0.0.1:0";
  settings.dht = !dht_nodes.empty();
  settings.dht_bootstrap_nodes = dht_nodes;
  settings.dht_restrict_ips = false;
  settings.dht_state_path = "";
  return settings;
}

}  // namespace korvane::testing

#endif  // KORVANE_SWARM_SWARM_TEST_SUPPORT_H_
