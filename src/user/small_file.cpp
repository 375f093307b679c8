#include "user/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "text/system_error_text.h"

namespace korvane {
namespace {

Status failure(const std::string& path, const std::string& what) {
  return Status::error(path + ": " + what);
}

std::string system_error() { return system_error_text(errno); }

template <typename Json>
Status read_json(const std::string& path, std::size_t max_bytes, Json* out) {
  *out = Json();
  std::string text;
  if (Status read = read_small_file(path, max_bytes, text); !read) return read;
  *out = Json::parse(text, nullptr, false);
  if (out->is_discarded()) return failure(path, "不是有效的 JSON");
  return Status::success();
}

}  // namespace

Status read_small_file(const std::string& path, std::size_t max_bytes, std::string& contents) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return Status::not_found(path + ": 文件不存在");
  if (fd < 0) return failure(path, "无法打开（" + system_error() + "）");
  struct stat info {};
  Status status;
  if (::fstat(fd, &info) != 0) {
    status = failure(path, "无法读取（" + system_error() + "）");
  } else if (!S_ISREG(info.st_mode)) {
    status = failure(path, "不是普通文件");
  } else if (static_cast<std::size_t>(info.st_size) > max_bytes) {
    status = failure(path, "文件太大（超过 " + std::to_string(max_bytes / 1024) + " KB）");
  } else {
    contents.clear();
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        status = failure(path, "读取失败（" + system_error() + "）");
        break;
      }
      if (got == 0) break;
      contents.append(buffer, static_cast<std::size_t>(got));
      if (contents.size() > max_bytes) {
        status = failure(path, "文件太大");
        break;
      }
    }
  }
  ::close(fd);
  return status;
}

Status read_small_json(const std::string& path, std::size_t max_bytes, nlohmann::json* out) {
  return read_json(path, max_bytes, out);
}

Status read_small_json(const std::string& path, std::size_t max_bytes,
                       nlohmann::ordered_json* out) {
  return read_json(path, max_bytes, out);
}

std::string link_target(const std::string& path) {
  std::filesystem::path target(path);
  // As the system follows links: at most 40 of them.
  for (int links = 0; links < 40; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error))) break;
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

Status write_file_atomically(const std::string& link_or_file, const std::string& contents,
                             unsigned mode) {
  // A link stays a link; the file it leads to gets the contents.
  const std::string path = link_target(link_or_file);
  const std::filesystem::path target(path);
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  if (error)
    return failure(target.parent_path().string(), "无法创建文件夹（" + error.message() + "）");
  // Threads of one program may write files of the same name at once.
  static std::atomic<unsigned> written_files{0};
  const std::string temporary =
      path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(written_files++);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) return failure(path, "无法写入（" + system_error() + "）");
  std::size_t done = 0;
  while (done < contents.size()) {
    const ssize_t put = ::write(fd, contents.data() + done, contents.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) break;
    done += static_cast<std::size_t>(put);
  }
  const bool written = done == contents.size() && ::fsync(fd) == 0;
  const std::string write_error = system_error();
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = written ? system_error() : write_error;
    ::unlink(temporary.c_str());
    return failure(path, "写入失败（" + why + "）");
  }
  return Status::success();
}

}  // namespace korvane
