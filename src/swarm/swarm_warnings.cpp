#include "swarm/swarm_warnings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "text/size_text.h"
#include "text/text_utils.h"

namespace korvane {
namespace {

constexpr double kSizeTolerance = 0.10;
constexpr size_t kNamedFiles = 3;

// Programs and shortcuts that run when opened on Windows.
constexpr std::array<std::string_view, 21> kProgramExtensions = {
    "exe", "scr", "bat", "cmd", "com", "pif", "lnk", "vbs", "vbe", "js", "jse",
    "wsf", "wsh", "msi", "ps1", "hta", "cpl", "jar", "url", "reg", "msc"};

constexpr std::array<std::string_view, 24> kVideoAudioExtensions = {
    "mp4",  "mkv", "avi", "wmv", "mov", "flv",  "rmvb", "rm",  "ts",  "m2ts", "mpg", "mpeg",
    "webm", "m4v", "vob", "iso", "mp3", "flac", "wav",  "aac", "ape", "m4a",  "ogg", "wma"};

// What a file pretends to be before a program's extension.
constexpr std::array<std::string_view, 16> kHarmlessExtensions = {
    "txt", "pdf", "doc", "docx", "jpg", "jpeg", "png", "gif",
    "bmp", "rar", "zip", "7z",   "srt", "ass",  "nfo", "htm"};

// Words of a video release's name.
constexpr std::array<std::string_view, 14> kVideoWords = {
    "1080p",  "720p",   "2160p", "480p",   "4k",   "bluray", "blu-ray",
    "web-dl", "webrip", "hdtv",  "dvdrip", "x264", "x265",   "hevc"};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The last component of a path without the blanks and dots Windows drops at
// its end, in lower-case ASCII.
std::string file_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = ascii_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name;
}

// The extension after the last dot ("" without one), and the name before it
// without its trailing blanks.
std::string_view extension(std::string_view name, std::string_view* stem = nullptr) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  if (stem != nullptr) {
    *stem = name.substr(0, dot);
    while (!stem->empty() && stem->back() == ' ') stem->remove_suffix(1);
  }
  return name.substr(dot + 1);
}

bool is_program(std::string_view name) { return listed(kProgramExtensions, extension(name)); }

bool is_media(std::string_view name) { return listed(kVideoAudioExtensions, extension(name)); }

bool has_double_extension(std::string_view name) {
  std::string_view stem;
  if (!listed(kProgramExtensions, extension(name, &stem))) return false;
  const std::string_view inner = extension(stem);
  return listed(kHarmlessExtensions, inner) || listed(kVideoAudioExtensions, inner);
}

bool looks_like_video(std::string_view torrent_name) {
  const std::string name = file_name(torrent_name);
  if (is_media(name)) return true;
  return std::any_of(kVideoWords.begin(), kVideoWords.end(),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

// "a.exe、b.lnk" or "a.exe、b.lnk、c.scr 等 5 个".
std::string named_files(const std::vector<std::string_view>& paths) {
  std::string text;
  for (size_t i = 0; i < paths.size() && i < kNamedFiles; ++i) {
    text += (i ? "、" : "") + std::string(paths[i]);
  }
  if (paths.size() > kNamedFiles) text += " 等 " + std::to_string(paths.size()) + " 个";
  return text;
}

std::optional<SwarmWarning> size_warning(const SwarmResult& result, std::string_view site_size) {
  const std::optional<double> site = size_in_bytes(site_size);
  if (!site || *site <= 0) return std::nullopt;
  const double torrent = static_cast<double>(result.size_bytes);
  if (std::abs(torrent - *site) <= kSizeTolerance * *site) return std::nullopt;
  return SwarmWarning{SwarmWarningKind::kSizeMismatch, "大小不符：站点写 " +
                                                           std::string(site_size) + "，种子实为 " +
                                                           readable_size(result.size_bytes)};
}

}  // namespace

std::vector<SwarmWarning> swarm_warnings(const SwarmResult& result, std::string_view site_size) {
  std::vector<SwarmWarning> warnings;
  if (!result.has_metadata()) return warnings;
  if (std::optional<SwarmWarning> size = size_warning(result, site_size)) {
    warnings.push_back(std::move(*size));
  }
  std::vector<std::string_view> doubled, programs;
  bool media = looks_like_video(result.name);
  for (const SwarmFile& file : result.files) {
    const std::string name = file_name(file.path);
    if (has_double_extension(name)) {
      doubled.push_back(file.path);
    } else if (is_program(name)) {
      programs.push_back(file.path);
    } else if (is_media(name)) {
      media = true;
    }
  }
  if (!doubled.empty()) {
    warnings.push_back(
        {SwarmWarningKind::kDoubleExtension, "文件有双重扩展名：" + named_files(doubled)});
  }
  if (media && !programs.empty()) {
    warnings.push_back(
        {SwarmWarningKind::kExecutable, "视频或音频种子里有可执行文件：" + named_files(programs)});
  }
  return warnings;
}

}  // namespace korvane
