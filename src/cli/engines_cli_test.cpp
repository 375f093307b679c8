// korvane-search with engines from definition files: user engines searched
// end to end, a built-in engine replaced, broken files named, and the
// --list-engines, --check-engines and --try-engine commands.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli/cli_test_support.h"
#include "testing/local_http_server.h"
#include "testing/raw_http_server.h"
#include "testing/slow_pattern.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A folder of definition files, removed at the end of the test.
class EngineFolder : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("korvane_engines_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string dir() const { return dir_.string(); }

  fs::path dir_;
};

// A site of a layout none of the built-in engines has: UTF-8 pages, the
// keyword as UTF-8 in the query, two hits a page, each item on one line.
struct UtfSite {
  UtfSite()
      : server([this](httplib::Server& s) {
          s.Get("/s", [this](const httplib::Request& req, httplib::Response& res) {
            {
              std::lock_guard lock(mutex);
              queries.push_back(req.target);
            }
            const int page = std::stoi(req.get_param_value("p"));
            std::string body =
                "<html><head><meta charset=\"utf-8\"></head><body>\n"
                "<p class=\"count\">共 3 条</p>\n";
            for (int i = page * 2 - 1; i <= std::min(page * 2, 3); ++i) {
              body += "<div class=\"r\"><a href=\"magnet:?xt=urn:btih:" + std::string(39, 'a') +
                      std::to_string(i) + "\">" + req.get_param_value("q") + " 第 " +
                      std::to_string(i) + " 集</a><i>" + std::to_string(i) + " GB</i></div>\n";
            }
            res.set_content(body + "</body></html>", "text/html");
          });
        }) {}

  std::mutex mutex;
  std::vector<std::string> queries;
  test_servers::LocalHttpServer server;
};

std::string utf_engine(const std::string& label, const std::string& host) {
  nlohmann::ordered_json engine = {
      {"label", label},
      {"host", host},
      {"page_path", "/s?q={keyword}&p={page}"},
      {"keyword_encoding", "utf-8"},
      {"charset", "utf-8"},
      {"count", {{"start", "<p class=\"count\">共 "}, {"end", " 条</p>"}, {"hits_per_page", 2}}},
      {"patterns", {{"item", R"re(<a href="magnet:\?xt=urn:btih:(\w+)">(.*?)</a><i>(.*?)</i>)re"}}},
      {"fields",
       {{"name", {{"pattern", "item"}, {"group", 2}}},
        {"size", {{"pattern", "item"}, {"group", 3}}},
        {"hash", {{"pattern", "item"}, {"group", 1}}}}}};
  return engine.dump(2);
}

TEST_F(EngineFolder, AUserEngineIsSearchedEndToEnd) {
  UtfSite site;
  write("site.json", utf_engine("站点X", site.server.host()));
  Outcome list = run_search({"--engines-dir", dir(), "--list-engines"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_NE(list.out.find("5\t站点X\thttp://" + site.server.host() + "\t" + dir() + "/site.json"),
            std::string::npos)
      << list.out;

  Outcome outcome = run_search({"--engines-dir", dir(), "-e", "站点X", "-f", "json", "电影"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  nlohmann::json rows = nlohmann::json::parse(outcome.out);
  // Pages arrive in any order; each row is whole.
  std::set<std::string> found;
  for (const auto& row : rows) {
    const std::string name = row["name"];
    const std::string n = name.substr(name.size() - std::string("1 集").size(), 1);
    EXPECT_EQ(row["size"], n + " GB");
    EXPECT_EQ(row["magnet"], "magnet:?xt=urn:btih:" + std::string(39, 'a') + n);
    found.insert(name);
  }
  EXPECT_EQ(found, (std::set<std::string>{"电影 第 1 集", "电影 第 2 集", "电影 第 3 集"}));
  // The probe, which is page 1, then page 2; the keyword went out as UTF-8.
  ASSERT_EQ(site.queries.size(), 2u);
  EXPECT_EQ(site.queries[0], "/s?q=%E7%94%B5%E5%BD%B1&p=1");
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An engine whose host refuses: the mirror answers, the health table names
// it, and the state folder remembers it for the next search, which starts
// there. A damaged memory is named once and costs no search; the demo never
// reads it.
TEST_F(EngineFolder, AMirrorAnswersForARefusedHostAndIsRemembered) {
  UtfSite site;
  const std::string mirror = site.server.host();
  nlohmann::ordered_json engine = nlohmann::ordered_json::parse(
      utf_engine("站点M", "127.0.0.1:" + std::to_string(test_servers::closed_port())));
  engine["mirrors"] = {mirror};
  write("mirrored.json", engine.dump());
  const fs::path memory = test_config_home() / "state" / "korvane" / "hosts.json";
  fs::create_directories(memory.parent_path());
  std::ofstream(memory) << "{damaged";

  Outcome list = run_search({"--engines-dir", dir(), "--list-engines"});
  EXPECT_NE(list.out.find("（镜像 " + mirror + "）\t"), std::string::npos) << list.out;

  Outcome demo = run_search({"--demo", "-f", "tsv", "电影"});
  ASSERT_EQ(demo.exit_code, 0) << demo.err;
  EXPECT_EQ(demo.err.find("hosts.json"), std::string::npos) << demo.err;

  Outcome first = run_search({"--engines-dir", dir(), "-e", "站点M", "-f", "tsv", "电影"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 4) << first.out;
  EXPECT_EQ(count_of(first.err, memory.string()), 1u) << first.err;
  EXPECT_NE(first.err.find("可用，经由 " + mirror), std::string::npos) << first.err;
  const nlohmann::json remembered = nlohmann::json::parse(std::ifstream(memory));
  EXPECT_EQ(remembered, nlohmann::json({{"hosts", {{"站点M", mirror}}}}));

  // The remembered mirror is the first host tried now: no other host named.
  Outcome next = run_search({"--engines-dir", dir(), "-e", "站点M", "-f", "tsv", "电影"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(next.err.find("经由"), std::string::npos) << next.err;
  EXPECT_EQ(site.queries.size(), 4u);  // two pages a search, every one from the mirror
  fs::remove_all(memory.parent_path());
}

TEST_F(EngineFolder, HostIsGivenByAnEnginesLabelOrNumber) {
  UtfSite site;
  write("site.json",
        utf_engine("站点H", "127.0.0.1:" + std::to_string(test_servers::closed_port())));
  for (const std::string engine : {"站点H", "5"}) {
    Outcome outcome =
        run_search({"--engines-dir", dir(), "--host", engine + "=" + site.server.host(), "-e",
                    "站点H", "-f", "tsv", "电影"});
    ASSERT_EQ(outcome.exit_code, 0) << engine << ": " << outcome.err;
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 4) << outcome.out;
  }
  Outcome unknown = run_search({"--engines-dir", dir(), "--host", "站点Z=example.org", "电影"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("1 到 5 或引擎的名称"), std::string::npos) << unknown.err;
}

// The same user engine, found in the user's own config folder.
TEST_F(EngineFolder, UserEnginesComeFromTheConfigFolder) {
  UtfSite site;
  const fs::path engines = test_config_home() / "korvane" / "engines";
  fs::create_directories(engines);
  std::ofstream(engines / "b.json") << utf_engine("站点B", site.server.host());
  std::ofstream(engines / "a.json") << utf_engine("站点A", site.server.host());
  Outcome list = run_search({"--list-engines"});
  fs::remove_all(test_config_home() / "korvane");
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // After the built-ins, in file-name order.
  EXPECT_NE(list.out.find("5\t站点A"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("6\t站点B"), std::string::npos) << list.out;
}

TEST_F(EngineFolder, AFileWithABuiltInLabelReplacesThatEngine) {
  UtfSite site;
  write("mine.json", utf_engine("引擎2", site.server.host()));
  Outcome list = run_search({"--engines-dir", dir(), "--list-engines"});
  EXPECT_NE(list.out.find("2\t引擎2\thttp://" + site.server.host()), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("\n5\t"), std::string::npos) << list.out;

  Outcome outcome = run_search({"--engines-dir", dir(), "-e", "2", "-f", "tsv", "abc"});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  // A header line, then the three rows.
  EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 4) << outcome.out;
  EXPECT_NE(outcome.out.find("abc 第 2 集\t2 GB"), std::string::npos) << outcome.out;
}

TEST_F(EngineFolder, EachBrokenFileIsNamedAndTheOthersStillLoad) {
  const std::string good = utf_engine("好引擎", "127.0.0.1:1");
  auto with = [&](const std::string& key, const nlohmann::ordered_json& value) {
    nlohmann::ordered_json engine = nlohmann::ordered_json::parse(good);
    engine["label"] = "坏引擎";
    engine[key] = value;
    return engine.dump();
  };
  auto without = [&](const std::string& key) {
    nlohmann::ordered_json engine = nlohmann::ordered_json::parse(good);
    engine["label"] = "坏引擎";
    engine.erase(key);
    return engine.dump();
  };
  struct {
    const char* what;
    std::string text;
    std::vector<std::string> says;
  } cases[] = {
      {"bad JSON", R"({"label": "x", )", {"不是有效的 JSON"}},
      {"binary garbage", std::string("\x00\xff\xfe{[", 5), {"不是有效的 JSON"}},
      {"a number too large for any type", R"({"label": "x", "count": 1e999})", {"不是有效的 JSON"}},
      {"not an object", "[1, 2, 3]", {"JSON 对象"}},
      {"missing field", without("page_path"), {"字段 page_path", "缺少此字段"}},
      {"wrong type", with("host", 5), {"字段 host", "应为文本"}},
      {"a host that does not parse", with("host", "http://example.org/x"), {"字段 host"}},
      {"pattern that does not compile",
       with("patterns", {{"item", "(abc"}}),
       {"字段 patterns.item", "无法编译", "missing closing parenthesis", "第 4 字节"}},
      {"group 4 of a two-group pattern",
       with("patterns", {{"item", "<a>(.*?)</a>(.*?)<b>"}}),
       {"字段 fields.size.group", "只有 2 个分组", "第 3 组"}},
      {"template without {page}",
       with("page_path", "/s?q={keyword}"),
       {"字段 page_path", "{page}"}},
      {"unknown placeholder", with("page_path", "/s/{keyword}/{page}/{pg}"), {"{pg}"}},
      {"unknown key", with("colour", "red"), {"字段 colour", "不认识的字段"}},
      {"cleaning that would grow the page",
       with("cleaning", nlohmann::ordered_json::array(
                            {nlohmann::ordered_json::array({"a", std::string(1000, 'b')})})),
       {"字段 cleaning[0][1]"}},
      {"unknown charset", with("charset", "klingon"), {"字段 charset"}},
      {"bad page-count rule",
       with("count", {{"start", "a"}, {"end", "b"}, {"rule", "pages"}}),
       {"字段 count.rule", "\"hits\""}},
      // Texts a terminal would obey, or show in another order, and labels a
      // choice reads as something else.
      {"a label writing the clipboard",
       with("label", "x\x1b]52;c;ZWNobyBoaQ==\x07"),
       {"字段 label", "控制字符"}},
      {"a label with colours", with("label", "\x1b[31m红"), {"字段 label", "控制字符"}},
      {"a label reversing its text", with("label", "bidi \u202Egpj.exe"), {"字段 label", "双向"}},
      {"a description with an escape",
       with("description", "ok\n\x1b[2J"),
       {"字段 description", "控制字符"}},
      {"the label all", with("label", "all"), {"字段 label", "已有别的意思"}},
      {"a number as label", with("label", "2"), {"字段 label", "已有别的意思"}},
      {"the library's name", with("label", "本地库"), {"字段 label", "已有别的意思"}},
      {"a comma in the label", with("label", "甲,乙"), {"字段 label", "逗号"}},
      {"an escape in a refused host", with("host", "a\x1b[2Jb"), {"字段 host"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write("a_good.json", good);
    write("b_bad.json", c.text);
    Outcome list = run_search({"--engines-dir", dir(), "--list-engines"});
    EXPECT_EQ(list.exit_code, 0) << c.what;
    // The other engines are all there.
    for (const char* engine : {"1\t引擎1", "2\t引擎2", "3\t引擎3", "4\t引擎4", "5\t好引擎"}) {
      EXPECT_NE(list.out.find(engine), std::string::npos) << c.what << "\n" << list.out;
    }
    EXPECT_EQ(list.out.find("坏引擎"), std::string::npos) << c.what;
    // One message, naming the file, the field and the fault.
    EXPECT_EQ(std::count(list.err.begin(), list.err.end(), '\n'), 1) << c.what << "\n" << list.err;
    EXPECT_NE(list.err.find(dir() + "/b_bad.json"), std::string::npos) << c.what << list.err;
    EXPECT_EQ(list.err.find('\x1b'), std::string::npos) << c.what;
    EXPECT_EQ(list.err.find("\u202E"), std::string::npos) << c.what;
    for (const std::string& part : c.says) {
      EXPECT_NE(list.err.find(part), std::string::npos) << c.what << ": " << part << "\n"
                                                        << list.err;
    }
  }
}

TEST_F(EngineFolder, CheckEnginesPassesOnTheBuiltInsAndNamesADifference) {
  Outcome builtins = run_search({"--check-engines"});
  EXPECT_EQ(builtins.exit_code, 0) << builtins.out << builtins.err;
  EXPECT_EQ(std::count(builtins.out.begin(), builtins.out.end(), '\n'), 4) << builtins.out;
  EXPECT_NE(builtins.out.find("引擎3: 通过"), std::string::npos) << builtins.out;

  // A copy of engine 1 whose sample no longer fits what it says it gives.
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/engine1.json");
  nlohmann::ordered_json engine = nlohmann::ordered_json::parse(in);
  engine["samples"][0]["number"] = 26;
  engine["samples"][0]["first_row"]["size"] = "3.5GB";
  write("engine1.json", engine.dump(2));
  fs::create_directories(dir_ / "samples");
  write("samples/engine1_page.html", fixture("engine1_page.html"));
  Outcome changed = run_search({"--engines-dir", dir(), "--check-engines"});
  EXPECT_EQ(changed.exit_code, 1);
  EXPECT_NE(changed.out.find("引擎1: 未通过"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("读出的数应为 26，实为 25"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("第一行大小应为 \"3.5GB\"，实为 \"3.5 GB\""), std::string::npos)
      << changed.out;
  EXPECT_NE(changed.out.find("引擎2: 通过"), std::string::npos) << changed.out;

  // A sample page that is missing is a failure too.
  fs::remove(dir_ / "samples" / "engine1_page.html");
  Outcome missing = run_search({"--engines-dir", dir(), "--check-engines"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.out.find("engine1_page.html"), std::string::npos) << missing.out;
}

TEST_F(EngineFolder, TryEngineReadsASavedPage) {
  const std::string page = std::string(KORVANE_SOURCE_DIR) + "/engines/samples/engine1_page.html";
  Outcome outcome = run_search({"--try-engine", "1", page});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("读出的数: 25\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("将抓取的页数: 3\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("解析出的行: 3\n"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("Ubuntu 22.04 Desktop 光盘\t3.5 GB\tmagnet:?xt=urn:btih:"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.out.find("警告"), std::string::npos) << outcome.out;

  // Engine 3's count marker holds the keyword: given after the page.
  const std::string page3 = std::string(KORVANE_SOURCE_DIR) + "/engines/samples/engine3_page.html";
  EXPECT_NE(run_search({"--try-engine", "3", page3, "ubuntu"}).out.find("读出的数: 7\n"),
            std::string::npos);
  EXPECT_NE(run_search({"--try-engine", "3", page3}).out.find("请在页面文件之后给出搜索词"),
            std::string::npos);

  // Fields that do not line up, and a page nothing matches, are warned of.
  std::string bytes = fixture("engine1_page.html");
  const std::string size_label = utf8_to_gbk("大小:");
  bytes.erase(bytes.find(size_label), size_label.size());
  write("no_size.html", bytes);
  EXPECT_NE(run_search({"--try-engine", "1", dir() + "/no_size.html"}).out.find("1 行没有大小"),
            std::string::npos);
  write("empty.html", "<html></html>");
  EXPECT_NE(run_search({"--try-engine", "2", dir() + "/empty.html"}).out.find("没有匹配到任何一行"),
            std::string::npos);
  Outcome absent = run_search({"--try-engine", "1", dir() + "/absent.html"});
  EXPECT_EQ(absent.exit_code, 1);
  EXPECT_NE(absent.err.find("absent.html"), std::string::npos);
}

// The engine of slow_pattern.h as "站点S" on `host`, with a sample page.
std::string slow_engine(const std::string& host) {
  nlohmann::ordered_json engine =
      nlohmann::ordered_json::parse(test_servers::slow_pattern_definition("站点S", host));
  engine["samples"] = {{{"page", "samples/slow.html"}, {"keyword", "x"}, {"rows", 82}}};
  return engine.dump(2);
}

// Page `n` of its site; page 2 holds about six MiB of slow rows: read whole,
// hours of matching, and ten seconds before the page's own time runs out.
std::string slow_site_page(int n) { return test_servers::slow_pattern_site_page(n, 6 << 20 >> 5); }

// A definition whose pattern is slow on its own sample is warned of by
// --check-engines and --try-engine (it still passes: its rows are right).
TEST_F(EngineFolder, ASlowPatternIsWarnedOfOnItsSample) {
  write("slow.json", slow_engine("site.example"));
  fs::create_directories(dir_ / "samples");
  // About 0.8 s of matching on an idle machine: above the warning's sixteenth
  // of the page's 4 s and under the 4 s on a machine three times as busy.
  write("samples/slow.html", "共 25 条\n" + test_servers::slow_pattern_rows(0, 2, 80));
  Outcome check = run_search({"--engines-dir", dir(), "--check-engines"});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("站点S: 通过（1 个样本页）\n  警告: samples/slow.html: 表达式很慢："),
            std::string::npos)
      << check.out;
  EXPECT_EQ(count_of(check.out, "警告"), 1u) << check.out;

  Outcome tried = run_search(
      {"--engines-dir", dir(), "--try-engine", "站点S", dir() + "/samples/slow.html", "x"});
  EXPECT_EQ(tried.exit_code, 0) << tried.err;
  EXPECT_NE(tried.out.find("解析出的行: 82\n"), std::string::npos) << tried.out;
  EXPECT_NE(tried.out.find("\n警告: 表达式很慢：读这一页用了 "), std::string::npos) << tried.out;
}

// Ctrl+C or SIGTERM while a slow page is being read ends the search at once,
// not when the page's reading ends; the rows of the page read before it are
// printed.
TEST_F(EngineFolder, ASignalEndsASearchInTheMiddleOfASlowPage) {
  using Clock = std::chrono::steady_clock;
  std::atomic<int> slow_sent{0};
  test_servers::LocalHttpServer server([&](httplib::Server& s) {
    s.Get(R"(/s/x/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.set_content(slow_site_page(n), "text/html; charset=utf-8");
      if (n == 2) ++slow_sent;
    });
  });
  write("slow.json", slow_engine(server.host()));
  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    slow_sent = 0;
    Clock::time_point signalled;
    const Outcome outcome =
        run_search({"--engines-dir", dir(), "-e", "站点S", "-q", "-f", "tsv", "x"}, [&](pid_t pid) {
          const auto deadline = Clock::now() + std::chrono::seconds(60);
          while (slow_sent == 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // page 2 is being read
          signalled = Clock::now();
          kill(pid, signal);
        });
    // Not a speed goal: page 2 alone would hold the search ten seconds.
    EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(4)) << signal;
    EXPECT_FALSE(outcome.killed) << signal;
    EXPECT_EQ(outcome.exit_code, status) << outcome.err;
    for (const char* first_page_hash : {"00002710", "00002711"}) {
      EXPECT_NE(outcome.out.find(std::string(32, '0') + first_page_hash), std::string::npos)
          << signal << outcome.out.substr(0, 2000);
    }
  }
}

TEST_F(EngineFolder, APlaceholderHostSaysHowToSetItUp) {
  Outcome outcome = run_search({"-e", "2", "abc"});
  EXPECT_EQ(outcome.exit_code, 4);  // not "no hits": no site was asked
  EXPECT_NE(outcome.err.find("引擎2 还没有设置站点地址"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("--demo"), std::string::npos) << outcome.err;
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace korvane
