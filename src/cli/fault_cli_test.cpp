// korvane-search against a site on 127.0.0.1 that misbehaves on one page:
// every search ends by its own time-outs and caps, keeps the rows of the
// pages that came (and of a broken page, the rows that arrived before the
// break), and says what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_test_support.h"
#include "testing/raw_http_server.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

using test_servers::RawHttpServer;
using Connection = RawHttpServer::Connection;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kKeyword[] = "ubuntu";
// Not a speed goal: a page's stall time-out is 2 s and its deadline 4 s in
// these searches, while every fault below would hold a search without them
// for ten minutes or until the server stops. Ending within this bound shows
// that the search ended by its own limits.
constexpr auto kEnds = seconds(30);
// A trickle sends one byte this often: its padding alone takes ten minutes.
constexpr auto kTrickleStep = milliseconds(200);
constexpr size_t kTricklePadding = 3000;

struct Row {
  std::string name;
  std::string size;
  std::string hash;
};

// Row `i` (from 0) of result page `page`: each row of the site is its own.
Row row_of(int page, int i) {
  char hash[41];
  std::snprintf(hash, sizeof hash, "%032x%08x", page, i + 1);
  return {"Ubuntu 第" + std::to_string(page) + "页 光盘 " + std::to_string(i + 1),
          std::to_string(i + 1) + ".5 GB", hash};
}

// A result page in engine 1's layout, GBK-encoded, in pieces that a server
// can send apart: the head with the hit count, one piece per row, the tail.
struct Page {
  int number = 0;
  std::string head;
  std::vector<std::string> rows;
  std::string tail;

  // The head and the first `n` rows.
  std::string first_rows(size_t n) const {
    std::string text = head;
    for (size_t i = 0; i < n && i < rows.size(); ++i) text += rows[i];
    return text;
  }
  std::string bytes() const { return first_rows(rows.size()) + tail; }
};

Page result_page(int page, long long hits, int rows, const std::string& meta_charset = "gb2312") {
  Page p;
  p.number = page;
  p.head = utf8_to_gbk(
      "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
      meta_charset + "\" />\r\n<title>ubuntu 种子搜索</title>\r\n</head>\r\n<body>\r\n" +
      "<div class=\"tips\">共找到 " + std::to_string(hits) +
      " 条结果，用时 0.01 秒</div>\r\n<ul class=\"list\">\r\n");
  for (int i = 0; i < rows; ++i) {
    const Row row = row_of(page, i);
    p.rows.push_back(
        utf8_to_gbk("<li>\r\n<div class=\"dt\"><a title=\"" + row.name +
                    "\" target=\"_blank\" href=\"/info/" + row.hash + "\">" + row.name +
                    "</a></div>\r\n<div class=\"dd\">文件数:<span>3</span> "
                    "大小:<span>" +
                    row.size + "</span> 创建时间:<span>2024-05-01</span></div>\r\n</li>\r\n"));
  }
  p.tail = "</ul>\r\n</body>\r\n</html>\r\n";
  return p;
}

// The three pages of 25 hits, three rows each.
Page three_pages(int page) { return result_page(page, 25, page <= 3 ? 3 : 0); }

std::string ok_head(size_t length, const std::string& content_type = "text/html") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// What a server does on the request of a misbehaving page; the connection
// closes when it returns.
using Misbehaviour = std::function<void(Connection&, const Page&)>;

// A site of engine 1 that serves its pages (keeping connections open) but
// for `faulty_page`, where `fault` acts.
class FaultySite {
 public:
  FaultySite(int faulty_page, Misbehaviour fault, std::function<Page(int)> pages = three_pages)
      : faulty_page_(faulty_page),
        fault_(std::move(fault)),
        pages_(std::move(pages)),
        server_([this](Connection& c) { serve(c); }) {}

  std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  // How often page `page` was asked for.
  int requests_for(int page) const {
    int count = 0;
    for (const std::string& request : server_.requests()) count += page_of(request) == page;
    return count;
  }
  int highest_page_asked() const {
    int highest = 0;
    for (const std::string& request : server_.requests())
      highest = std::max(highest, page_of(request));
    return highest;
  }
  // How often page `page` was sent whole.
  int sent(int page) const {
    std::lock_guard lock(mutex_);
    auto it = sent_.find(page);
    return it == sent_.end() ? 0 : it->second;
  }

 private:
  static int page_of(const std::string& request) {
    const std::string line = test_servers::request_head_lines(request)[0];
    const size_t at = line.find("-s1d-");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 5);
  }

  void serve(Connection& c) {
    for (std::string request; !(request = c.read_request()).empty();) {
      const int page = page_of(request);
      const Page p = pages_(page);
      if (page == faulty_page_) return fault_(c, p);
      const std::string body = p.bytes();
      if (!c.send(ok_head(body.size()) + body)) return;
      std::lock_guard lock(mutex_);
      ++sent_[page];
    }
  }

  const int faulty_page_;
  const Misbehaviour fault_;
  const std::function<Page(int)> pages_;
  mutable std::mutex mutex_;
  std::map<int, int> sent_;
  RawHttpServer server_;  // last: its threads use the members above
};

// Sends `bytes` one at a time, kTrickleStep apart, until the peer is gone.
void trickle(Connection& c, const std::string& bytes) {
  for (char byte : bytes) {
    if (!c.send(std::string(1, byte))) return;
    std::this_thread::sleep_for(kTrickleStep);
  }
}

// `page` with `filler` repeated after its first row, to `total` bytes.
std::string padded_page(const Page& page, const std::string& filler, size_t total) {
  std::string body = page.first_rows(1);
  while (body.size() < total) body += filler;
  return body;
}

std::string chunk(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n";
}

const std::filesystem::path& file_page_path() {
  static const std::filesystem::path path = [] {
    auto p = test_config_home() / "redirected_page.html";
    std::ofstream(p, std::ios::binary) << result_page(2, 25, 3).bytes();
    return p;
  }();
  return path;
}

// The faults. Those that break a page mid-body send its first row first.
void stall(Connection& c, const Page&) { c.wait_until_closed(); }

void stall_after_first_row(Connection& c, const Page& p) {
  c.send(ok_head(p.bytes().size()) + p.first_rows(1));
  c.wait_until_closed();
}

void trickle_body(Connection& c, const Page& p) {
  const std::string rest =
      p.bytes().substr(p.first_rows(1).size()) + std::string(kTricklePadding, ' ');
  c.send(ok_head(p.first_rows(1).size() + rest.size()) + p.first_rows(1));
  trickle(c, rest);
}

// The status line at once, then short header lines, each complete well
// within the stall time-out.
void trickle_headers(Connection& c, const Page& p) {
  std::string lines;
  while (lines.size() < kTricklePadding) lines += "X: 1\r\n";
  c.send("HTTP/1.1 200 OK\r\n");
  trickle(c, lines + ok_head(p.bytes().size()).substr(17) + p.bytes());
}

void reset_after_first_row(Connection& c, const Page& p) {
  c.send(ok_head(p.bytes().size()) + p.first_rows(1));
  std::this_thread::sleep_for(milliseconds(300));  // the client reads what came
  const linger reset{1, 0};
  setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  c.close();
}

void shorter_than_announced(Connection& c, const Page& p) {
  c.send(ok_head(p.bytes().size() + 1000) + p.bytes());
}

void chunks_then(Connection& c, const Page& p, const std::string& bad_size) {
  c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(p.first_rows(1)) +
         bad_size + "\r\n" + p.bytes().substr(p.first_rows(1).size()) + "\r\n0\r\n\r\n");
}

// Whole answers after which the server closes say so, as HTTP asks: a
// client could otherwise send its next request just as the connection closes.
void server_error(Connection& c, const Page&) {
  c.send(
      "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\nContent-Length: 5\r\n\r\nerror");
}

void unavailable(Connection& c, const Page&) {
  c.send("HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 4\r\n\r\nbusy");
}

void redirect_to_itself(Connection& c, const Page& p) {
  c.send("HTTP/1.1 302 Found\r\nLocation: /list/ubuntu-s1d-" + std::to_string(p.number) +
         ".html\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

void redirect_to_file(Connection& c, const Page&) {
  c.send("HTTP/1.1 302 Found\r\nLocation: file://" + file_page_path().string() +
         "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
}

// A body past the 8 MiB cap: the first row, then a comment that never ends.
void nine_mib(Connection& c, const Page& p) {
  const std::string body = padded_page(p, "<!-- xxxxxxxxxxxxxxxxxxxxxxxxxx ", 9 << 20);
  c.send(ok_head(body.size()) + body);
}

// 30 MB of a name's pattern opened again and again and never closed: no
// line break ends it, so every opening reads on to the end of the page.
void unclosed_thirty_mb(Connection& c, const Page& p) {
  const std::string body = padded_page(p, utf8_to_gbk("<a title=\"未闭合的名称 "), 30 << 20);
  c.send(ok_head(body.size()) + body);
}

void bad_bytes_and_zeros(Connection& c, const Page& p) {
  const std::string noise[] = {std::string("\x80\xff\0\r\n", 5), std::string("\xfe\0\r\n", 4),
                               std::string("\0\xff\xa1\r\n", 5)};
  std::string body = p.head;
  for (size_t i = 0; i < p.rows.size(); ++i) body += noise[i % 3] + p.rows[i];
  body += std::string("\x81\0", 2) + p.tail;
  c.send(ok_head(body.size()) + body);
}

// GBK bytes under a page (and a header) that say UTF-8.
void gbk_declared_utf8(Connection& c, const Page&) {
  const std::string body = result_page(2, 25, 3, "utf-8").bytes();
  c.send(ok_head(body.size(), "text/html; charset=utf-8") + body);
}

struct FaultCase {
  const char* name;
  int page = 2;  // the misbehaving page; page 1 is also the first page, read before the others
  Misbehaviour fault;
  size_t rows_kept = 0;          // its rows still listed: those that arrived before the fault
  bool page_failed = true;       // counted as a failed page
  const char* reason = nullptr;  // for a first page that gives nothing: the reason said
  int asked = 1;  // requests for the page: one per fetch, 10 more for a redirect loop
  std::vector<std::string> options = {};  // given to korvane-search besides the usual ones
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::vector<Row> expected_rows(const FaultCase& c) {
  std::vector<Row> rows;
  for (int page = 1; page <= 3; ++page) {
    const int n = page == c.page ? static_cast<int>(c.rows_kept) : 3;
    for (int i = 0; i < n; ++i) rows.push_back(row_of(page, i));
  }
  return rows;
}

void expect_rows(const std::string& json_text, const std::vector<Row>& expected) {
  const nlohmann::json rows = nlohmann::json::parse(json_text, nullptr, false);
  ASSERT_TRUE(rows.is_array()) << json_text.substr(0, 500);
  ASSERT_EQ(rows.size(), expected.size()) << json_text;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rows[i]["name"], expected[i].name) << "row " << i;
    EXPECT_EQ(rows[i]["size"], expected[i].size) << "row " << i;
    EXPECT_EQ(rows[i]["magnet"], "magnet:?xt=urn:btih:" + expected[i].hash) << "row " << i;
  }
}

class FaultyPage : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultyPage, TheSearchEndsWithTheRowsThatCameAndSaysWhatHappened) {
  const FaultCase& c = GetParam();
  FaultySite site(c.page, c.fault);
  const auto start = Clock::now();
  std::vector<std::string> args = {"--host", "1=" + site.host(), "--timeout", "2", "-f", "json"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(kKeyword);
  const Outcome outcome = run_search(args);
  EXPECT_LT(Clock::now() - start, kEnds);
  EXPECT_FALSE(outcome.killed) << outcome.exit_code;

  EXPECT_EQ(site.requests_for(c.page), c.asked);

  if (c.reason != nullptr) {
    EXPECT_EQ(outcome.exit_code, 3) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    const std::string message = std::string("引擎1暂不可用，请稍后重试（") + c.reason + "：" +
                                site.host() + "）\n如无法解决请切换别的引擎搜索\n";
    EXPECT_TRUE(outcome.err.ends_with(message)) << outcome.err;
    return;
  }
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  const std::vector<Row> rows = expected_rows(c);
  expect_rows(outcome.out, rows);
  // The health table: every page done, the broken one failed.
  const std::string health = "\n引擎1\t可用\t3/3\t" + std::to_string(c.page_failed ? 1 : 0) + "\t" +
                             std::to_string(rows.size()) + "\t";
  EXPECT_NE(outcome.err.find(health), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    FaultCli, FaultyPage,
    ::testing::Values(
        FaultCase{.name = "first_page_stalls", .page = 1, .fault = stall, .reason = "超时"},
        FaultCase{.name = "first_page_headers_trickle",
                  .page = 1,
                  .fault = trickle_headers,
                  .reason = "超时"},
        FaultCase{.name = "first_page_is_503",
                  .page = 1,
                  .fault = unavailable,
                  .reason = "站点返回错误 503 Service Unavailable"},
        FaultCase{.name = "first_page_redirects_to_itself",
                  .page = 1,
                  .fault = redirect_to_itself,
                  .reason = "重定向太多",
                  .asked = 11},
        FaultCase{.name = "first_page_redirects_to_a_file",
                  .page = 1,
                  .fault = redirect_to_file,
                  .reason = "重定向到不支持的地址"},
        // The count arrived: the search goes on, and the broken page keeps its rows.
        FaultCase{.name = "first_page_shorter_than_announced",
                  .page = 1,
                  .fault = shorter_than_announced,
                  .rows_kept = 3,
                  .asked = 2},
        FaultCase{.name = "first_page_stalls_mid_body",
                  .page = 1,
                  .fault = stall_after_first_row,
                  .rows_kept = 1,
                  .asked = 2},
        FaultCase{.name = "page_stalls_before_answering", .fault = stall},
        FaultCase{.name = "page_stalls_mid_body", .fault = stall_after_first_row, .rows_kept = 1},
        FaultCase{.name = "body_trickles", .fault = trickle_body, .rows_kept = 1},
        FaultCase{.name = "headers_trickle", .fault = trickle_headers},
        FaultCase{
            .name = "connection_reset_mid_body", .fault = reset_after_first_row, .rows_kept = 1},
        FaultCase{
            .name = "body_shorter_than_announced", .fault = shorter_than_announced, .rows_kept = 3},
        FaultCase{.name = "chunk_size_not_hex",
                  .fault = [](Connection& c, const Page& p) { chunks_then(c, p, "zz"); },
                  .rows_kept = 1},
        FaultCase{.name = "chunk_size_overflows",
                  .fault = [](Connection& c,
                              const Page& p) { chunks_then(c, p, "fffffffffffffffffffffffff"); },
                  .rows_kept = 1},
        FaultCase{.name = "page_is_500", .fault = server_error},
        FaultCase{.name = "redirect_loop", .fault = redirect_to_itself, .asked = 11},
        FaultCase{.name = "redirect_to_a_file", .fault = redirect_to_file},
        FaultCase{.name = "body_of_nine_mib", .fault = nine_mib, .rows_kept = 1},
        FaultCase{.name = "body_past_a_lower_cap",
                  .fault =
                      [](Connection& c, const Page& p) {
                        const std::string body = padded_page(p, "<!-- xx ", 2 << 20);
                        c.send(ok_head(body.size()) + body);
                      },
                  .rows_kept = 1,
                  .options = {"--max-page", "1"}},
        FaultCase{
            .name = "unclosed_name_of_thirty_mb", .fault = unclosed_thirty_mb, .rows_kept = 1},
        FaultCase{.name = "bad_bytes_and_zero_bytes",
                  .fault = bad_bytes_and_zeros,
                  .rows_kept = 3,
                  .page_failed = false},
        FaultCase{.name = "gbk_declared_as_utf8",
                  .fault = gbk_declared_utf8,
                  .rows_kept = 3,
                  .page_failed = false}),
    [](const auto& info) { return std::string(info.param.name); });

// A first page without a count is the whole result: when it breaks off, the
// rows that came before the break are listed, and the page counts as failed.
TEST(FaultCli, AFirstPageWithoutACountKeepsTheRowsBeforeItBrokeOff) {
  FaultySite site(1, [](Connection& c, const Page& p) {
    Page bare = p;
    bare.head = utf8_to_gbk("<html>\r\n<body>\r\n<ul class=\"list\">\r\n");
    reset_after_first_row(c, bare);
  });
  const Outcome outcome =
      run_search({"--host", "1=" + site.host(), "--timeout", "2", "-f", "json", kKeyword});
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  expect_rows(outcome.out, {row_of(1, 0)});
  EXPECT_NE(outcome.err.find("\n引擎1\t可用\t1/1\t1\t1\t"), std::string::npos) << outcome.err;
  EXPECT_EQ(site.requests_for(1), 1);
}

// A hit count past 1000 pages fetches pages 1 to 1000 only, and says so.
TEST(FaultCli, AHugeHitCountFetchesTheFirstThousandPages) {
  // No page misbehaves: page 1 holds the count and three rows, every other
  // page is tiny and holds none.
  FaultySite site(0, stall, [](int page) {
    return page == 1 ? result_page(1, 2000000000, 3) : Page{page, "<html>", {}, "</html>"};
  });
  const auto start = Clock::now();
  const Outcome outcome =
      run_search({"--host", "1=" + site.host(), "--timeout", "2", "-f", "json", kKeyword});
  // Not a speed goal: 1000 tiny pages on loopback; this shows the search
  // ended instead of asking for 200000001 pages.
  EXPECT_LT(Clock::now() - start, seconds(60));
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  expect_rows(outcome.out, {row_of(1, 0), row_of(1, 1), row_of(1, 2)});
  EXPECT_NE(outcome.err.find("引擎1: 结果共 200000001 页，超过上限，只取前 1000 页\n"),
            std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.err.find("\n引擎1\t可用\t1000/1000\t0\t3\t"), std::string::npos) << outcome.err;
  EXPECT_EQ(site.highest_page_asked(), 1000);
  for (int page : {2, 500, 1000}) EXPECT_EQ(site.requests_for(page), 1) << page;
}

// SIGINT and SIGTERM while a page stalls: the search is cancelled at once,
// the rows of the pages that came are printed, the status names the signal.
TEST(FaultCli, ASignalDuringAStallPrintsTheRowsFound) {
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    FaultySite site(2, stall);
    const auto start = Clock::now();
    // The stall would last 600 s before its time-out.
    const Outcome outcome =
        run_search({"--host", "1=" + site.host(), "--timeout", "600", "-q", "-f", "json", kKeyword},
                   [&](pid_t pid) {
                     // Pages 1 (the probe's) and 3 sent, page 2 held (or the
                     // program gave up early).
                     const auto deadline = Clock::now() + kEnds;
                     while ((site.sent(1) < 1 || site.sent(3) < 1 || site.requests_for(2) < 1) &&
                            Clock::now() < deadline) {
                       std::this_thread::sleep_for(milliseconds(5));
                     }
                     std::this_thread::sleep_for(milliseconds(500));  // page 3's rows are read
                     kill(pid, signal);
                   });
    EXPECT_LT(Clock::now() - start, kEnds) << signal;
    EXPECT_FALSE(outcome.killed) << signal;
    EXPECT_EQ(outcome.exit_code, status) << outcome.err;
    expect_rows(outcome.out, {row_of(1, 0), row_of(1, 1), row_of(1, 2), row_of(3, 0), row_of(3, 1),
                              row_of(3, 2)});
  }
}

}  // namespace
}  // namespace korvane
