#include "swarm/swarm_checker.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/disabled_disk_io.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/socks5_stream.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "swarm/swarm_warnings.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "torrent/result_row.h"
#include "user/small_file.h"
#include "web/web_address.h"

namespace korvane {
namespace {

namespace lt = libtorrent;
using Clock = std::chrono::steady_clock;

// How long a check waits for a scrape after its metadata came.
constexpr Clock::duration kScrapeGrace = std::chrono::seconds(3);
// How often a check without metadata asks the DHT again.
constexpr Clock::duration kDhtAgain = std::chrono::seconds(5);
// How long an idle checker sleeps between looks at the session's alerts.
constexpr auto kIdleTick = std::chrono::seconds(1);
// How long the trackers of a removed torrent are given for its farewell.
constexpr Clock::duration kFarewell = std::chrono::milliseconds(300);
// How often the loop looks at time limits, new checks and a cancel.
constexpr auto kTick = std::chrono::milliseconds(50);
// The DHT state file is at most this large.
constexpr size_t kMaxDhtStateBytes = size_t{1} << 20;

// The proxy of the settings as libtorrent takes it.
struct ProxyParts {
  lt::settings_pack::proxy_type_t type = lt::settings_pack::none;
  std::string host, user, password;
  int port = 1080;
  bool usable = true;  // false for a proxy the swarm cannot use (https://)
};

// The proxy split as the searches' libcurl splits it (split_address), so
// that both send the same decoded user and password. A proxy that cannot be
// read is not used rather than gone around.
ProxyParts read_proxy(std::string_view proxy) {
  ProxyParts parts;
  if (proxy.empty()) return parts;
  const std::optional<AddressParts> address = split_address(proxy, "http");
  if (!address) {
    parts.usable = false;
    return parts;
  }
  const std::string& scheme = address->scheme;
  parts.user = address->user;
  parts.password = address->password;
  parts.host = address->bare_host();
  if (address->port != 0) parts.port = address->port;
  const bool login = !parts.user.empty();
  if (scheme == "http") {
    parts.type = login ? lt::settings_pack::http_pw : lt::settings_pack::http;
  } else if (scheme == "socks5" || scheme == "socks5h") {
    parts.type = login ? lt::settings_pack::socks5_pw : lt::settings_pack::socks5;
  } else if (scheme == "socks4" || scheme == "socks4a") {
    parts.type = lt::settings_pack::socks4;
  } else {
    // libtorrent speaks no TLS to a proxy: an https:// proxy is not used
    // rather than gone around.
    parts.usable = false;
  }
  return parts;
}

std::string joined_nodes(const std::vector<DhtNode>& nodes) {
  std::string text;
  for (const auto& [host, port] : nodes) {
    if (!text.empty()) text += ',';
    text += (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
            std::to_string(port);
  }
  return text;
}

// An http proxy carries no UDP: no DHT and no uTP then, rather than around
// the proxy.
bool proxy_carries_udp(const ProxyParts& proxy) {
  return proxy.type == lt::settings_pack::none || proxy.type == lt::settings_pack::socks5 ||
         proxy.type == lt::settings_pack::socks5_pw;
}

// Whether the session runs a DHT node.
bool dht_on(const SwarmSettings& settings, const ProxyParts& proxy) {
  return settings.dht && proxy_carries_udp(proxy) && proxy.usable;
}

lt::settings_pack session_settings(const SwarmSettings& settings, const ProxyParts& proxy) {
  lt::settings_pack pack;
  // The categories of the alerts that Session::handle() reads: status
  // (metadata_received), tracker (replies, scrapes, errors), dht
  // (dht_bootstrap), error (socks5) and connect (peer_disconnected).
  pack.set_int(lt::settings_pack::alert_mask,
               lt::alert_category::status | lt::alert_category::error |
                   lt::alert_category::tracker | lt::alert_category::dht |
                   lt::alert_category::connect);
  pack.set_str(lt::settings_pack::listen_interfaces, settings.listen_interfaces.empty()
                                                         ? "0.0.0.0:0,[::]:0"
                                                         : settings.listen_interfaces);
  // Nothing is mapped on a router or broadcast on the local network.
  pack.set_bool(lt::settings_pack::enable_upnp, false);
  pack.set_bool(lt::settings_pack::enable_natpmp, false);
  pack.set_bool(lt::settings_pack::enable_lsd, false);
  pack.set_bool(lt::settings_pack::enable_incoming_tcp, settings.listen);
  pack.set_bool(lt::settings_pack::enable_incoming_utp, settings.listen);
  pack.set_bool(lt::settings_pack::enable_outgoing_utp, proxy_carries_udp(proxy));
  pack.set_bool(lt::settings_pack::enable_dht, dht_on(settings, proxy));
  pack.set_bool(lt::settings_pack::dht_read_only, !settings.listen);
  pack.set_str(lt::settings_pack::dht_bootstrap_nodes, joined_nodes(settings.dht_bootstrap_nodes));
  pack.set_bool(lt::settings_pack::dht_restrict_routing_ips, settings.dht_restrict_ips);
  pack.set_bool(lt::settings_pack::dht_restrict_search_ips, settings.dht_restrict_ips);
  // Every tracker of a link is asked, not only the first that answers.
  pack.set_bool(lt::settings_pack::announce_to_all_trackers, true);
  pack.set_bool(lt::settings_pack::announce_to_all_tiers, true);
  // A check is short: its end is not held up by the trackers' farewells.
  pack.set_int(lt::settings_pack::stop_tracker_timeout, 1);
  pack.set_int(lt::settings_pack::peer_connect_timeout, 5);
  pack.set_int(lt::settings_pack::active_downloads, -1);
  pack.set_int(lt::settings_pack::active_seeds, -1);
  pack.set_int(lt::settings_pack::active_limit, -1);
  if (proxy.type != lt::settings_pack::none) {
    pack.set_int(lt::settings_pack::proxy_type, proxy.type);
    pack.set_str(lt::settings_pack::proxy_hostname, proxy.host);
    pack.set_int(lt::settings_pack::proxy_port, proxy.port);
    pack.set_str(lt::settings_pack::proxy_username, proxy.user);
    pack.set_str(lt::settings_pack::proxy_password, proxy.password);
    pack.set_bool(lt::settings_pack::proxy_hostnames, true);
    pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
  }
  return pack;
}

std::string hex_of(const lt::sha1_hash& hash) {
  return hex_text(std::string_view(hash.data(), hash.size()));
}

bool is_network_error(const lt::error_code& error) {
  namespace asio_error = boost::asio::error;
  return error == asio_error::host_not_found || error == asio_error::host_not_found_try_again ||
         error == asio_error::network_unreachable || error == asio_error::host_unreachable ||
         error == asio_error::network_down;
}

bool is_refusal(const lt::error_code& error) {
  return error == boost::asio::error::connection_refused ||
         error == boost::asio::error::connection_reset || error.category() == lt::socks_category();
}

// The metadata's part of a result.
void read_metadata(const lt::torrent_info& info, SwarmResult& result) {
  result.name = info.name();
  result.piece_bytes = info.piece_length();
  result.is_private = info.priv();
  const lt::file_storage& files = info.files();
  for (const lt::file_index_t index : files.file_range()) {
    if (files.pad_file_at(index)) continue;
    result.files.push_back({files.file_path(index, ""), files.file_size(index)});
    result.size_bytes += files.file_size(index);
  }
}

}  // namespace

class SwarmChecker::Session {
 public:
  Session(SwarmSettings settings, ResultCallback on_result)
      : settings_(std::move(settings)),
        on_result_(std::move(on_result)),
        proxy_(read_proxy(settings_.proxy)) {
    lt::session_params params;
    if (!settings_.dht_state_path.empty()) {
      std::string state;
      if (read_small_file(settings_.dht_state_path, kMaxDhtStateBytes, state)) {
        lt::error_code error;
        lt::bdecode_node node = lt::bdecode(state, error);
        if (!error) params = lt::read_session_params(node, lt::session::save_dht_state);
      }
    }
    params.settings = session_settings(settings_, proxy_);
    params.disk_io_constructor = lt::disabled_disk_io_constructor;
    session_ = std::make_unique<lt::session>(std::move(params));
    thread_ = std::thread([this] { run(); });
  }

  ~Session() {
    cancel();
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      work_.notify_one();
    }
    thread_.join();
    // The trackers of the last checks are told that we left ("stopped", sent
    // when a check's torrent is removed) before the session ends, which
    // would cut those announces off.
    std::this_thread::sleep_until(last_removal_ + kFarewell);
    save_dht_state();
    // The trackers are told that we left for at most stop_tracker_timeout.
    lt::session_proxy ended = session_->abort();
    session_.reset();
  }

  size_t check(SwarmRequest request) {
    std::lock_guard lock(mutex_);
    const size_t id = next_id_++;
    queued_.push_back({id, std::move(request)});
    ++unreported_;
    work_.notify_one();
    return id;
  }

  void cancel() {
    std::lock_guard lock(mutex_);
    cancel_ = true;
    work_.notify_one();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    reported_.wait(lock, [this] { return unreported_ == 0; });
  }

  size_t checks_begun() const { return checks_begun_; }

 private:
  struct Queued {
    size_t id;
    SwarmRequest request;
  };

  // One torrent being checked; several requests of one hash share it.
  struct Check {
    std::vector<Queued> requests;
    lt::info_hash_t hashes;
    lt::torrent_handle handle;
    Clock::time_point started;
    SwarmResult result;
    bool metadata = false;
    Clock::time_point metadata_at;
    Clock::time_point dht_asked;
    bool scrape_asked = false;
    bool has_trackers = false;
    bool scraped = false;
    bool scrape_failed = false;
    int tracker_answers = 0;
    int network_failures = 0;
    bool proxy_refused = false;
  };

  void run() {
    for (;;) {
      std::deque<Queued> fresh;
      bool cancelled;
      {
        std::unique_lock lock(mutex_);
        if (ending_ && checks_.empty() && waiting_.empty() && queued_.empty()) return;
        // With nothing to check, the thread sleeps until there is (the
        // session's few alerts meanwhile are taken below).
        if (checks_.empty() && waiting_.empty()) {
          work_.wait_for(lock, kIdleTick,
                         [this] { return !queued_.empty() || cancel_ || ending_; });
        }
        fresh.swap(queued_);
        cancelled = cancel_;
        cancel_ = false;
      }
      for (Queued& q : fresh) waiting_.push_back(std::move(q));
      if (cancelled) {
        cancel_everything();
        continue;
      }
      start_checks();
      session_->wait_for_alert(checks_.empty() ? Clock::duration::zero() : kTick);
      std::vector<lt::alert*> alerts;
      session_->pop_alerts(&alerts);
      for (lt::alert* alert : alerts) handle(alert);
      finish_due();
    }
  }

  void start_checks() {
    while (!waiting_.empty() &&
           static_cast<int>(checks_.size()) < std::max(settings_.concurrency, 1)) {
      Queued q = std::move(waiting_.front());
      waiting_.pop_front();
      if (!start(q)) {
        // Its torrent is still being removed after an earlier check: the
        // next turn tries again.
        waiting_.push_front(std::move(q));
        return;
      }
    }
  }

  // Starts the check of `q`, or reports it at once; false when it has to
  // wait for an earlier check of its torrent to leave the session.
  bool start(Queued& q) {
    const Clock::time_point now = Clock::now();
    SwarmResult result;
    result.magnet = q.request.magnet;
    std::string link(trim_ascii_white_space(q.request.magnet));
    if (is_info_hash(link)) link = std::string(kMagnetPrefix) + normalize_info_hash(link);
    lt::error_code error;
    lt::add_torrent_params params = lt::parse_magnet_uri(link, error);
    if (error || !proxy_.usable) {
      result.failure = error ? SwarmFailure::kBadLink : SwarmFailure::kProxyUnusable;
      if (params.info_hashes.has_v1()) result.hash = hex_of(params.info_hashes.v1);
      report(q, result, now);
      return true;
    }
    if (params.info_hashes.has_v1()) result.hash = hex_of(params.info_hashes.v1);
    // A second request for a torrent being checked waits for its result.
    for (auto& [handle_key, check] : checks_) {
      if (check.hashes == params.info_hashes) {
        check.requests.push_back(std::move(q));
        return true;
      }
    }
    for (const std::string& tracker : settings_.extra_trackers) {
      if (std::find(params.trackers.begin(), params.trackers.end(), tracker) ==
          params.trackers.end()) {
        params.trackers.push_back(tracker);
        params.tracker_tiers.resize(params.trackers.size() - 1, 0);
        params.tracker_tiers.push_back(0);
      }
    }
    // Never a piece asked for or given: upload mode with no piece to give,
    // and a disk that writes nothing.
    params.flags |= lt::torrent_flags::upload_mode;
    params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed |
                      lt::torrent_flags::need_save_resume);
    params.save_path = ".";
    const lt::info_hash_t hashes = params.info_hashes;
    const bool has_trackers = !params.trackers.empty();
    // No tracker, no peer of the link's own and no DHT: no one to ask.
    if (!has_trackers && params.peers.empty() && !dht_on(settings_, proxy_)) {
      result.failure = SwarmFailure::kNothingToAsk;
      report(q, result, now);
      return true;
    }
    lt::torrent_handle handle = session_->add_torrent(std::move(params), error);
    if (error == lt::errors::duplicate_torrent) return false;
    if (error) {
      result.failure = SwarmFailure::kBadLink;
      report(q, result, now);
      return true;
    }
    Check check;
    check.requests.push_back(std::move(q));
    check.hashes = hashes;
    check.handle = handle;
    check.has_trackers = has_trackers;
    check.started = now;
    check.dht_asked = now;
    check.result = std::move(result);
    checks_.emplace(handle, std::move(check));
    ++checks_begun_;
    return true;
  }

  Check* find(const lt::torrent_handle& handle) {
    const auto it = checks_.find(handle);
    return it == checks_.end() ? nullptr : &it->second;
  }

  void handle(lt::alert* alert) {
    if (lt::alert_cast<lt::dht_bootstrap_alert>(alert) != nullptr) {
      // Checks that began before the DHT knew a node ask it now.
      for (auto& [handle, check] : checks_) {
        if (!check.metadata) handle.force_dht_announce();
      }
    } else if (auto* a = lt::alert_cast<lt::metadata_received_alert>(alert)) {
      if (Check* check = find(a->handle)) {
        if (const auto info = a->handle.torrent_file()) {
          read_metadata(*info, check->result);
          check->metadata = true;
          check->metadata_at = Clock::now();
        }
      }
    } else if (auto* a = lt::alert_cast<lt::tracker_reply_alert>(alert)) {
      if (Check* check = find(a->handle)) {
        ++check->tracker_answers;
        // The tracker that answered our announce counts us among its
        // downloaders; its scrape is taken with that in mind.
        if (!check->scrape_asked) {
          check->scrape_asked = true;
          a->handle.scrape_tracker();
        }
      }
    } else if (auto* a = lt::alert_cast<lt::scrape_reply_alert>(alert)) {
      if (Check* check = find(a->handle); check && !check->scraped) {
        check->scraped = true;
        check->result.seeders = std::max(a->complete, 0);
        check->result.leechers = std::max(a->incomplete - 1, 0);
      }
    } else if (auto* a = lt::alert_cast<lt::scrape_failed_alert>(alert)) {
      // The counts of the announce's answer stand in (finish()).
      if (Check* check = find(a->handle)) check->scrape_failed = true;
    } else if (auto* a = lt::alert_cast<lt::tracker_error_alert>(alert)) {
      if (Check* check = find(a->handle)) {
        if (is_network_error(a->error)) ++check->network_failures;
        if (proxy_.type != lt::settings_pack::none &&
            (is_refusal(a->error) || is_network_error(a->error))) {
          check->proxy_refused = true;
        }
      }
    } else if (auto* a = lt::alert_cast<lt::socks5_alert>(alert)) {
      // The SOCKS5 proxy of the DHT and the UDP trackers failed (also before
      // any check began): every check goes through it.
      if (is_refusal(a->error) || is_network_error(a->error)) proxy_failed_ = true;
    } else if (auto* a = lt::alert_cast<lt::peer_disconnected_alert>(alert)) {
      // A peer connection that the proxy refused (a link with peers and no
      // tracker learns of the refusal here alone).
      if (Check* check = find(a->handle); check && proxy_.type != lt::settings_pack::none &&
                                          a->op == lt::operation_t::connect &&
                                          is_refusal(a->error)) {
        check->proxy_refused = true;
      }
    }
  }

  // Ends the checks whose metadata and scrape are in, whose metadata came a
  // while ago without a scrape, or whose time is up.
  void finish_due() {
    const Clock::time_point now = Clock::now();
    const auto limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(settings_.timeout_seconds));
    for (auto it = checks_.begin(); it != checks_.end();) {
      Check& check = it->second;
      const bool timed_out = now - check.started >= limit;
      const bool done =
          check.metadata && (check.scraped || check.scrape_failed || !check.has_trackers ||
                             now - check.metadata_at >= kScrapeGrace);
      if (done || timed_out) {
        finish(check, now, SwarmFailure::kNone);
        it = checks_.erase(it);
        continue;
      }
      // The DHT is asked again now and then while no metadata came.
      if (settings_.dht && !check.metadata && now - check.dht_asked >= kDhtAgain) {
        check.dht_asked = now;
        check.handle.force_dht_announce();
      }
      ++it;
    }
  }

  void cancel_everything() {
    const Clock::time_point now = Clock::now();
    for (auto& [handle, check] : checks_) finish(check, now, SwarmFailure::kCancelled);
    checks_.clear();
    SwarmResult cancelled;
    cancelled.failure = SwarmFailure::kCancelled;
    for (Queued& q : waiting_) {
      cancelled.magnet = q.request.magnet;
      report(q, cancelled, now);
    }
    waiting_.clear();
  }

  void finish(Check& check, Clock::time_point now, SwarmFailure cause) {
    SwarmResult& result = check.result;
    const lt::torrent_status status = check.handle.status();
    if (!check.scraped) {
      // No scrape: the counts of an announce's answer, else the peers seen.
      if (status.num_complete >= 0) {
        result.seeders = status.num_complete;
        result.leechers = status.num_incomplete < 0 ? -1 : std::max(status.num_incomplete - 1, 0);
      } else if (check.metadata || status.list_peers > 0) {
        result.seeders = status.list_seeds;
        result.leechers = status.list_peers - status.list_seeds;
      }
    }
    if (check.metadata) {
      result.verdict = result.seeders > 0 ? SwarmVerdict::kSeeded : SwarmVerdict::kNoSeeders;
    } else if (cause != SwarmFailure::kNone) {
      result.failure = cause;
    } else if (check.proxy_refused || proxy_failed_) {
      result.failure = SwarmFailure::kProxyRefused;
    } else if (status.num_peers > 0) {
      // Peers answered, but the metadata did not come in time.
      result.failure = SwarmFailure::kTimedOut;
    } else if (check.network_failures > 0 && check.tracker_answers == 0) {
      result.failure = SwarmFailure::kNoNetwork;
    } else {
      result.failure = SwarmFailure::kNoPeers;
    }
    session_->remove_torrent(check.handle);
    last_removal_ = Clock::now();
    for (Queued& q : check.requests) {
      result.magnet = q.request.magnet;
      report(q, result, check.started, now);
    }
  }

  void report(Queued& q, SwarmResult result, Clock::time_point started) {
    report(q, std::move(result), started, Clock::now());
  }

  void report(Queued& q, SwarmResult result, Clock::time_point started, Clock::time_point now) {
    result.seconds = std::chrono::duration<double>(now - started).count();
    result.checked_at = static_cast<long long>(std::time(nullptr));
    result.warnings = swarm_warnings(result, q.request.site_size);
    if (on_result_) on_result_(q.id, result);
    std::lock_guard lock(mutex_);
    if (--unreported_ == 0) reported_.notify_all();
  }

  void save_dht_state() {
    if (settings_.dht_state_path.empty() || !settings_.dht) return;
    const lt::session_params state = session_->session_state(lt::session::save_dht_state);
    const std::vector<char> bytes =
        lt::write_session_params_buf(state, lt::session::save_dht_state);
    // A state that cannot be kept only makes the next start slower.
    (void)write_file_atomically(settings_.dht_state_path, std::string(bytes.begin(), bytes.end()));
  }

  const SwarmSettings settings_;
  const ResultCallback on_result_;
  const ProxyParts proxy_;
  std::unique_ptr<lt::session> session_;

  // Touched by the loop's thread only.
  std::deque<Queued> waiting_;
  std::map<lt::torrent_handle, Check> checks_;
  bool proxy_failed_ = false;
  Clock::time_point last_removal_;

  std::mutex mutex_;
  std::condition_variable reported_;
  std::condition_variable work_;  // a check queued, a cancel, the end
  std::deque<Queued> queued_;
  size_t next_id_ = 0;
  size_t unreported_ = 0;
  bool cancel_ = false;
  bool ending_ = false;
  std::atomic<size_t> checks_begun_{0};

  std::thread thread_;
};

SwarmChecker::SwarmChecker(SwarmSettings settings, ResultCallback on_result)
    : session_(std::make_unique<Session>(std::move(settings), std::move(on_result))) {}

SwarmChecker::~SwarmChecker() = default;

size_t SwarmChecker::check(SwarmRequest request) { return session_->check(std::move(request)); }

void SwarmChecker::cancel() { session_->cancel(); }

void SwarmChecker::wait() { session_->wait(); }

size_t SwarmChecker::checks_begun() const { return session_->checks_begun(); }

std::vector<SwarmResult> check_swarms(const SwarmSettings& settings,
                                      const std::vector<SwarmRequest>& requests) {
  std::vector<SwarmResult> results(requests.size());
  SwarmChecker checker(settings,
                       [&results](size_t id, const SwarmResult& result) { results[id] = result; });
  for (const SwarmRequest& request : requests) checker.check(request);
  checker.wait();
  return results;
}

}  // namespace korvane
