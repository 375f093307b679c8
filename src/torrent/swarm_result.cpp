#include "torrent/swarm_result.h"

namespace korvane {

std::string_view swarm_verdict_text(SwarmVerdict verdict) {
  switch (verdict) {
    case SwarmVerdict::kSeeded:
      return "有人做种";
    case SwarmVerdict::kNoSeeders:
      return "无人做种";
    case SwarmVerdict::kNoMetadata:
      return "未取得元数据";
  }
  return "";
}

std::string_view swarm_verdict_key(SwarmVerdict verdict) {
  switch (verdict) {
    case SwarmVerdict::kSeeded:
      return "seeded";
    case SwarmVerdict::kNoSeeders:
      return "no_seeders";
    case SwarmVerdict::kNoMetadata:
      return "no_metadata";
  }
  return "";
}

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
