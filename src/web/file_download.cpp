/*
 * Downloads one address into a string or a file through libcurl. transfer makes a CurlHandle, and
 * configure points its callbacks at a Sink before the transfer runs. On its first call on_body
 * checks the final status and announced length. It then enforces max_bytes, writes each block and
 * publishes the running count. on_progress aborts the transfer once the cancel flag is set, and
 * reason_of turns the sink's flags or the curl code into a message. FileDownload runs
 * download_to_file on its own thread; cancel sets the flag and joins.
 */
#include "web/file_download.h"

#include <algorithm>
#include <cstdio>

#include "web/curl_failure_words.h"
#include "web/curl_handle.h"

namespace korvane {
namespace {

// Where the body goes: a text, or a file.
struct Sink {
  const DownloadRequest* request = nullptr;
  CURL* curl = nullptr;
  // Only one of text and file is set by each entry point, and on_body writes to the file when one
  // is set.
  std::string* text = nullptr;
  std::FILE* file = nullptr;
  const std::function<void(std::int64_t)>* on_total = nullptr;
  std::atomic<std::int64_t>* bytes_done = nullptr;
  // Bytes accepted so far. on_body keeps this at or below max_bytes.
  std::size_t received = 0;
  bool started = false;
  long status_code = 0;  // an answer other than 2xx, once seen
  bool too_big = false;
  bool write_failed = false;
};

bool is_success(long code) { return code >= 200 && code < 300; }

// The first call sees the final answer's headers: its status and length.
bool begin_body(Sink& sink) {
  sink.started = true;
  long code = 0;
  // After redirects are followed, this is the final answer's code.
  curl_easy_getinfo(sink.curl, CURLINFO_RESPONSE_CODE, &code);
  if (!is_success(code)) {
    sink.status_code = code;
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // An unknown length reads as -1, so a body without a length header is never refused here and is
  // bounded only by on_body's count.
  if (length > static_cast<curl_off_t>(sink.request->max_bytes)) {
    sink.too_big = true;
    return false;
  }
  if (length >= 0 && sink.on_total != nullptr && *sink.on_total) (*sink.on_total)(length);
  return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const size_t bytes = size * count;
  // Returning 0 makes libcurl abort the transfer. The sink's flags then carry the real reason for
  // reason_of.
  if (!sink.started && !begin_body(sink)) return 0;
  // Written as a subtraction so the sum cannot overflow. With max 10, 8 received and a block of 3,
  // 3 > 2 refuses it.
  if (bytes > sink.request->max_bytes - sink.received) {
    sink.too_big = true;
    return 0;
  }
  if (sink.file != nullptr) {
    if (std::fwrite(data, 1, bytes, sink.file) != bytes) {
      sink.write_failed = true;
      return 0;
    }
  } else {
    sink.text->append(data, bytes);
  }
  sink.received += bytes;
  // An atomic store lets another thread read progress while the transfer runs.
  if (sink.bytes_done != nullptr) sink.bytes_done->store(static_cast<std::int64_t>(sink.received));
  return bytes;
}

// An empty body (no call of on_body) is still an answer to look at.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto& sink = *static_cast<Sink*>(user);
  // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, worded "已取消".
  return sink.request->cancel != nullptr && sink.request->cancel->load() ? 1 : 0;
}

std::string reason_of(CURLcode code, const Sink& sink) {
  // The HTTP status is told before the size limit, the size limit before a write failure, and
  // libcurl's own code only when none of them was set.
  if (sink.status_code != 0) return "服务器回答 HTTP " + std::to_string(sink.status_code);
  if (sink.too_big) {
    // The limit is shown in whole MiB, rounded down.
    return "文件超过 " + std::to_string(sink.request->max_bytes >> 20) + " MiB 的上限";
  }
  if (sink.write_failed) return "无法写入文件";
  long redirects = 0;
  // Any redirect turns an unsupported-protocol failure into the redirect wording.
  curl_easy_getinfo(sink.curl, CURLINFO_REDIRECT_COUNT, &redirects);
  return curl_failure_text(code, redirects > 0);
}

// Sets every option of the download on `curl`; the first one refused is the
// failure.
Status configure(CurlHandle& curl, const DownloadRequest& request, Sink& sink) {
  // A setting of zero or below falls back to 10 s without progress and 5 s to connect.
  const long stall = request.stall_seconds > 0 ? request.stall_seconds : 10;
  const long connect = request.connect_timeout_seconds > 0 ? request.connect_timeout_seconds : 5;
  // Redirects may lead only to https. Less than 1 byte/s for `stall` seconds ends the transfer. A
  // total of 0 means no overall limit. NOPROGRESS 0 is needed for on_progress to be called at all.
  curl.set(CURLOPT_URL, request.url.c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_FOLLOWLOCATION, 1L)
      .set(CURLOPT_MAXREDIRS, 5L)
      .set(CURLOPT_REDIR_PROTOCOLS_STR, "https")
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_QUICK_EXIT, 1L)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_CONNECTTIMEOUT, connect)
      .set(CURLOPT_LOW_SPEED_LIMIT, 1L)
      .set(CURLOPT_LOW_SPEED_TIME, stall)
      .set(CURLOPT_TIMEOUT, static_cast<long>(std::max(request.total_seconds, 0)))
      .set(CURLOPT_USERAGENT, "korvane")
      .set(CURLOPT_WRITEFUNCTION, on_body)
      .set(CURLOPT_WRITEDATA, &sink)
      .set(CURLOPT_XFERINFOFUNCTION, on_progress)
      .set(CURLOPT_XFERINFODATA, &sink)
      .set(CURLOPT_NOPROGRESS, 0L);
  if (!request.proxy.empty()) curl.set(CURLOPT_PROXY, request.proxy.c_str());
  if (!request.trusted_certificates.empty()) {
    // CURL_BLOB_COPY has libcurl copy the certificates, so the local blob may go out of scope. The
    // const_cast only fits curl_blob's non-const data pointer.
    curl_blob blob{const_cast<char*>(request.trusted_certificates.data()),
                   request.trusted_certificates.size(), CURL_BLOB_COPY};
    curl.set(CURLOPT_CAINFO_BLOB, &blob);
  }
  return curl.status();
}

Status transfer(const DownloadRequest& request, Sink& sink) {
  CurlHandle curl;
  if (!curl.status()) return curl.status();
  sink.request = &request;
  sink.curl = curl.get();
  // sink.curl must be set before the transfer runs, because begin_body and reason_of query it.
  if (Status status = configure(curl, request, sink); !status) return status;
  CURLcode code = curl_easy_perform(curl.get());
  // An answer without a body never reached on_body: its status still counts.
  if (code == CURLE_OK && !sink.started) {
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Without this, a bodiless error answer such as 404 would count as success.
    if (!is_success(status)) sink.status_code = status;
  }
  if (code == CURLE_OK && sink.status_code == 0) return Status::success();
  return Status::error(reason_of(code, sink));
}

}  // namespace

Status fetch_to_memory(const DownloadRequest& request, std::string& body) {
  // The body is cleared so it holds only this transfer's bytes, even when the transfer fails.
  body.clear();
  Sink sink;
  sink.text = &body;
  return transfer(request, sink);
}

Status download_to_file(const DownloadRequest& request, const std::string& path,
                        const std::function<void(std::int64_t)>& on_total,
                        std::atomic<std::int64_t>* bytes_done) {
  // "wb" truncates an existing file.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return Status::error("无法创建文件 " + path);
  Sink sink;
  sink.file = file;
  sink.on_total = &on_total;
  sink.bytes_done = bytes_done;
  Status status = transfer(request, sink);
  // A failed close can still lose data, so it turns a success into a failure. An earlier failure
  // keeps its own reason.
  if (std::fclose(file) != 0 && status) status = Status::error("无法写入文件 " + path);
  // A failed download leaves no partial file behind.
  if (!status) std::remove(path.c_str());
  return status;
}

// Cancelling here joins the thread, which uses cancel_ and bytes_done_, before those members are
// destroyed.
FileDownload::~FileDownload() { cancel(); }

void FileDownload::start(DownloadRequest request, std::string path, Callback callback) {
  // A running download is stopped and joined first, so the flag and counter can be reset without a
  // thread still using them.
  cancel();
  cancel_ = false;
  bytes_done_ = 0;
  // The request points at this object's flag, which on_progress polls.
  request.cancel = &cancel_;
  thread_ = std::thread(
      [this, request = std::move(request), path = std::move(path), callback = std::move(callback)] {
        const auto on_total = [&](std::int64_t total) {
          if (callback) callback(Event::kTotalKnown, total, Status::success());
        };
        const Status outcome = download_to_file(request, path, on_total, &bytes_done_);
        // The callback runs on the worker thread, after the file has been closed.
        if (callback) callback(Event::kFinished, 0, outcome);
      });
}

void FileDownload::cancel() {
  if (!thread_.joinable()) return;
  // The flag is seen at the transfer's next progress call. join then waits until the finishing
  // callback has run.
  cancel_ = true;
  thread_.join();
}

}  // namespace korvane
