#include "demo/demo_swarm.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>

#include "swarm/loopback_seeder.h"

namespace korvane {
namespace {

struct DemoFile {
  const char* path;  // inside the torrent's folder
  long long size;
};

struct DemoContent {
  const char* name;
  std::vector<DemoFile> files;
};

const std::vector<DemoContent>& demo_contents() {
  static const std::vector<DemoContent> contents = {
      {"演示 电影 1080p", {{"电影.mkv", 300000}, {"播放器.exe", 4000}, {"说明.txt", 300}}},
      {"演示 专辑",
       {{"01 序曲.flac", 60000},
        {"02 主题.flac", 40000},
        {"03 尾声.flac", 30000},
        {"封面.jpg", 5000}}},
      {"演示 文档", {{"说明.txt", 1200}, {"资料/表格.csv", 3000}}},
  };
  return contents;
}

// Writes `size` bytes that differ by `seed` to `path`; false on failure.
bool write_demo_file(const std::filesystem::path& path, long long size, uint32_t seed) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary);
  uint32_t state = seed * 2654435761u + 1;
  for (long long i = 0; i < size && out; ++i) {
    state = state * 1664525u + 1013904223u;
    out.put(static_cast<char>(state >> 24));
  }
  return static_cast<bool>(out.flush());
}

// A new folder under $TMPDIR (or /tmp), or "".
std::string make_folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvane-demo-swarm-XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

DemoSwarm::DemoSwarm(const std::string& tracker) : folder_(make_folder()) {
  if (folder_.empty()) return;
  uint32_t seed = 1;
  for (const DemoContent& content : demo_contents()) {
    for (const DemoFile& file : content.files) {
      if (!write_demo_file(std::filesystem::path(folder_) / content.name / file.path, file.size,
                           seed++)) {
        return;
      }
    }
  }
  seeder_ = std::make_unique<LoopbackSeeder>();
  std::vector<DemoTorrent> torrents;
  for (const DemoContent& content : demo_contents()) {
    std::string hash = seeder_->seed(folder_, content.name, tracker);
    if (hash.empty()) return;
    torrents.push_back({std::move(hash), tracker});
  }
  torrents_ = std::move(torrents);
}

DemoSwarm::~DemoSwarm() {
  seeder_.reset();
  std::error_code error;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

}  // namespace korvane
