// Downloads over libcurl for the program's own files: the notice page into
// memory, the update's program file onto disk. Unlike web_access() they
// decode nothing, treat every answer but 2xx as a failure, follow redirects
// only to https, stop a body past a cap and can trust certificates given as
// PEM text besides the system's.
//
// Thread-safety: the free functions may run on any number of threads at
// once; a FileDownload is driven by one owning thread (start, cancel,
// destruction) while bytes_done() may be read from any thread.
#ifndef KORVANE_WEB_FILE_DOWNLOAD_H_
#define KORVANE_WEB_FILE_DOWNLOAD_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "text/status.h"

namespace korvane {

struct DownloadRequest {
  // An http:// or https:// address.
  std::string url{};
  // The proxy as libcurl takes it ("socks5://host:port", "host:port"); ""
  // takes it from the environment (http_proxy, https_proxy, no_proxy ...).
  std::string proxy{};
  // Seconds to make the connection (TLS included), and seconds without a
  // byte received before the download counts as stalled.
  int connect_timeout_seconds = 5;
  int stall_seconds = 10;
  // Seconds the whole download may take; 0 for no limit.
  int total_seconds = 0;
  // A larger body fails.
  std::size_t max_bytes = std::size_t{256} << 20;
  // Certificates (PEM) trusted instead of the system's; "" for the system's.
  std::string trusted_certificates{};
  // Not owned; when it becomes true the download ends within about a second.
  const std::atomic<bool>* cancel = nullptr;
};

// Reads the body at `request.url` into `body`. A failure names what went
// wrong in the user's words; `body` then holds what arrived.
Status fetch_to_memory(const DownloadRequest& request, std::string& body);

// Downloads the body at `request.url` into the file `path` (made anew).
// `on_total` (may be empty) is called once the total length is known, on
// the calling thread; `bytes_done` (may be null) follows the bytes written.
// On failure the file is removed.
Status download_to_file(const DownloadRequest& request, const std::string& path,
                        const std::function<void(std::int64_t total)>& on_total = {},
                        std::atomic<std::int64_t>* bytes_done = nullptr);

// A download into a file on a thread of its own, reporting as a download
// service does: kTotalKnown with the total length in bytes, then kFinished
// with the outcome (OK, or why it failed; the file is then gone). The
// callback runs on the download's thread.
class FileDownload {
 public:
  enum class Event { kTotalKnown = 3, kFinished = 4 };
  using Callback = std::function<void(Event event, std::int64_t total, const Status& outcome)>;

  FileDownload() = default;
  // Cancels a running download and waits for its thread.
  ~FileDownload();
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  // Starts downloading `request.url` into `path`; its cancel flag is
  // replaced by this object's. A running download is cancelled first.
  void start(DownloadRequest request, std::string path, Callback callback);
  // Ends a running download (kFinished then reports the cancellation) and
  // waits for its thread.
  void cancel();
  // The bytes received so far.
  std::int64_t bytes_done() const { return bytes_done_.load(); }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<std::int64_t> bytes_done_{0};
  std::thread thread_;
};

}  // namespace korvane

#endif  // KORVANE_WEB_FILE_DOWNLOAD_H_
