#include "text/age_text.h"

namespace korvane {

std::string age_text(long long then, long long now) {
  const long long seconds = now - then;
  if (seconds < 60) return "刚刚";
  if (seconds < 3600) return std::to_string(seconds / 60) + " 分钟前";
  if (seconds < 86400) return std::to_string(seconds / 3600) + " 小时前";
  return std::to_string(seconds / 86400) + " 天前";
}

}  // namespace korvane
