#include "torrent/swarm_result.h"

namespace korvane {

namespace {

// Each verdict's key in json and its words for the user.
struct VerdictWords {
  SwarmVerdict verdict;
  std::string_view key;
  std::string_view text;
};
constexpr VerdictWords kVerdictWords[] = {
    {SwarmVerdict::kSeeded, "seeded", "有人做种"},
    {SwarmVerdict::kNoSeeders, "no_seeders", "无人做种"},
    {SwarmVerdict::kNoMetadata, "no_metadata", "未取得元数据"},
};

const VerdictWords& verdict_words(SwarmVerdict verdict) {
  for (const VerdictWords& words : kVerdictWords) {
    if (words.verdict == verdict) return words;
  }
  static constexpr VerdictWords kNone{SwarmVerdict::kNoMetadata, "", ""};
  return kNone;
}

}  // namespace

std::string_view swarm_verdict_text(SwarmVerdict verdict) { return verdict_words(verdict).text; }

std::string_view swarm_verdict_key(SwarmVerdict verdict) { return verdict_words(verdict).key; }

std::string_view swarm_failure_text(SwarmFailure failure) {
  switch (failure) {
    case SwarmFailure::kNone:
      return "";
    case SwarmFailure::kNoPeers:
      return "无人响应";
    case SwarmFailure::kTimedOut:
      return "超时";
    case SwarmFailure::kNoNetwork:
      return "无网络";
    case SwarmFailure::kProxyRefused:
      return "代理拒绝连接";
    case SwarmFailure::kProxyUnusable:
      return "代理不可用";
    case SwarmFailure::kCancelled:
      return "已取消";
    case SwarmFailure::kBadLink:
      return "链接无效";
    case SwarmFailure::kNothingToAsk:
      return "没有可询问的 tracker（DHT 已关闭）";
  }
  return "";
}

std::string_view swarm_warning_key(SwarmWarningKind kind) {
  switch (kind) {
    case SwarmWarningKind::kSizeMismatch:
      return "size_mismatch";
    case SwarmWarningKind::kExecutable:
      return "executable";
    case SwarmWarningKind::kDoubleExtension:
      return "double_extension";
  }
  return "";
}

std::string swarm_verdict_line(const SwarmResult& result) {
  std::string line(swarm_verdict_text(result.verdict));
  if (!result.has_metadata() && result.failure != SwarmFailure::kNone) {
    line += "（" + std::string(swarm_failure_text(result.failure)) + "）";
  }
  return line;
}

}  // namespace korvane
