// What a check of a torrent's swarm found: its own metadata (name, files,
// sizes, piece size, private flag), how many peers seed and download it, and
// a verdict. A plain value with no BitTorrent library type in it, so that the
// window, the command line and the library can all keep and show it.
#ifndef KORVANE_TORRENT_SWARM_RESULT_H_
#define KORVANE_TORRENT_SWARM_RESULT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The numbers of these three kinds are kept in the local library: a new
// kind takes a new number and none is ever given another meaning.
enum class SwarmVerdict : uint8_t {
  kSeeded,      // 有人做种: metadata came and at least one seeder is known
  kNoSeeders,   // 无人做种: metadata came, but no seeder is known
  kNoMetadata,  // 未取得元数据: see SwarmResult::reason
};

// Why no metadata came.
enum class SwarmFailure : uint8_t {
  kNone,
  kNoPeers,        // 无人响应: no peer was found, or none that was answered
  kTimedOut,       // 超时: peers answered, the metadata did not come in time
  kNoNetwork,      // 无网络: no tracker could be reached and the DHT found no node
  kProxyRefused,   // 代理拒绝连接: the proxy refused or could not be reached
  kProxyUnusable,  // 代理不可用: a proxy the swarm cannot go through (https://)
  kCancelled,      // 已取消: the check was stopped
  kBadLink,        // 链接无效: no info-hash could be read from the link
  kNothingToAsk,   // 没有可询问的 tracker（DHT 已关闭）: no tracker, no peer, no DHT
};

enum class SwarmWarningKind : uint8_t {
  kSizeMismatch,     // the torrent's size differs from the site's by more than 10 %
  kExecutable,       // a program or shortcut among video or audio files
  kDoubleExtension,  // a file such as "movie.mp4.exe"
};

struct SwarmWarning {
  SwarmWarningKind kind;
  std::string text;  // in Chinese, for the user
  bool operator==(const SwarmWarning&) const = default;
};

struct SwarmFile {
  std::string path;  // inside the torrent, "/" between folders, the torrent's folder first
  long long size_bytes = 0;
  bool operator==(const SwarmFile&) const = default;
};

struct SwarmResult {
  std::string hash{};    // 40 lower-case hex digits; "" for a link without a hash
  std::string magnet{};  // the link as it was asked for
  // From the metadata; empty or zero without it.
  std::string name{};
  long long size_bytes = 0;
  std::vector<SwarmFile> files{};  // padding files left out
  int piece_bytes = 0;
  bool is_private = false;
  // From a tracker's scrape (ourselves not counted), else the peers seen;
  // -1 when unknown.
  int seeders = -1;
  int leechers = -1;
  double seconds = 0;        // how long the check took
  long long checked_at = 0;  // when it ended, seconds since 1970 (UTC)
  SwarmVerdict verdict = SwarmVerdict::kNoMetadata;
  SwarmFailure failure = SwarmFailure::kNone;  // with kNoMetadata
  std::vector<SwarmWarning> warnings{};

  bool has_metadata() const { return verdict != SwarmVerdict::kNoMetadata; }
  bool operator==(const SwarmResult&) const = default;
};

// 有人做种, 无人做种 or 未取得元数据.
std::string_view swarm_verdict_text(SwarmVerdict verdict);
// "seeded", "no_seeders" or "no_metadata", for machine-read output.
std::string_view swarm_verdict_key(SwarmVerdict verdict);
// The reason in Chinese (无人响应, 超时, 无网络, 代理拒绝连接 …); "" for kNone.
std::string_view swarm_failure_text(SwarmFailure failure);
// "size_mismatch", "executable" or "double_extension".
std::string_view swarm_warning_key(SwarmWarningKind kind);

// The verdict as the user reads it: "有人做种", or "未取得元数据（超时）".
std::string swarm_verdict_line(const SwarmResult& result);

}  // namespace korvane

#endif  // KORVANE_TORRENT_SWARM_RESULT_H_
