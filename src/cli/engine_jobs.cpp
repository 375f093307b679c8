#include "cli/engine_jobs.h"

#include <iostream>
#include <vector>

#include "cli/exit_status.h"
#include "cli/standard_output.h"
#include "engine/engine_hosts.h"
#include "search/engine_check.h"
#include "text/printable.h"
#include "text/text_utils.h"
#include "torrent/output_format.h"
#include "user/small_file.h"
#include "web/web_access.h"

namespace korvane::cli {

int list_engines(const EngineCatalogue& engines) {
  for (size_t i = 0; i < engines.size(); ++i) {
    const SearchEngine& e = engines[i];
    std::cout << i + 1 << '\t' << printable(e.label) << '\t' << e.scheme << "://"
              << printable(e.host) << (is_placeholder_host(e.host) ? "（未设置）" : "")
              << printable(mirrors_text(e)) << '\t' << printable(e.source) << '\n';
  }
  return output_status(0);
}

int check_engines(const EngineCatalogue& engines) {
  int failed = 0;
  for (const SearchEngine& engine : engines) {
    if (engine.samples.empty()) {
      std::cout << printable(engine.label) << ": 没有样本页，未检查\n";
      continue;
    }
    std::vector<std::string> warnings;
    const std::vector<std::string> differences = check_engine_samples(engine, &warnings);
    if (differences.empty()) {
      std::cout << printable(engine.label) << ": 通过（" << engine.samples.size()
                << " 个样本页）\n";
    } else {
      ++failed;
      std::cout << printable(engine.label) << ": 未通过\n";
      for (const std::string& line : differences) std::cout << "  " << printable(line) << '\n';
    }
    for (const std::string& line : warnings) std::cout << "  警告: " << printable(line) << '\n';
  }
  return output_status(failed == 0 ? 0 : kExitFailure);
}

int try_engine(const SearchEngine& engine, const std::string& path, const std::string& keyword) {
  std::string bytes;
  if (Status status = read_small_file(path, kDefaultMaxBodyBytes, bytes); !status) {
    std::cerr << "korvane-search: " << status.message() << '\n';
    return kExitFailure;
  }
  // A saved page has lost the header that told its charset; one that
  // declares none and is well-formed UTF-8 was most likely sent as UTF-8.
  const FirstPageReading reading = read_first_page_bytes(
      engine, keyword, bytes, is_valid_utf8(bytes) ? "text/html; charset=utf-8" : "");
  std::cout << "引擎: " << printable(engine.label) << "（" << printable(engine.source) << "）\n";
  const bool follows_links = reading.count.number <= 0 && engine.next_pattern >= 0;
  if (reading.count.found) {
    std::cout << "读出的数: " << reading.count.number << '\n';
  } else if (engine.start_marker.empty() && engine.count_pattern < 0) {
    std::cout << "读出的数: 无（此引擎不读总数）\n";
  } else {
    std::cout << "读出的数: 没有找到计数\n";
    if (engine.start_marker.find("{keyword}") != std::string::npos && keyword.empty()) {
      std::cout << "  （计数标记含有 {keyword}：请在页面文件之后给出搜索词）\n";
    }
  }
  constexpr int kAddressesShown = 5;
  const std::vector<std::string> addresses =
      planned_addresses(engine, keyword, reading, kAddressesShown);
  if (follows_links) {
    std::cout << "将抓取的页数: 按“下一页”链接逐页抓取，最多 " << engine.max_linked_pages
              << " 页\n";
    std::cout << "  第 1 页: " << addresses[0] << '\n';
    if (addresses.size() > 1) {
      std::cout << "  下一页: " << addresses[1] << '\n';
    } else {
      std::cout << "  下一页: 没有找到" << (reading.next_link.empty() ? "" : "可用的") << "链接"
                << (reading.next_link.empty() ? "" : "（" + reading.next_link + "）") << '\n';
    }
  } else {
    std::cout << "将抓取的页数: " << reading.pages << '\n';
    for (size_t i = 0; i < addresses.size(); ++i) {
      std::cout << "  第 " << i + 1 << " 页: " << addresses[i] << '\n';
    }
    if (reading.pages > kAddressesShown) {
      std::cout << "  …… 第 " << reading.pages
                << " 页: " << page_address(engine, keyword, reading.pages) << '\n';
    }
  }
  std::cout << "解析出的行: " << reading.rows.size() << '\n';
  write_rows(std::cout, reading.rows, OutputFormat::kTsv, 0, false);
  if (!engine.extras.empty() && !reading.rows.empty()) {
    std::cout << "其他字段:\n";
    for (size_t i = 0; i < reading.rows.size(); ++i) {
      std::cout << "  第 " << i + 1 << " 行:";
      for (const auto& [key, value] : reading.rows[i].extras) {
        std::cout << ' ' << key << "=\"" << printable(value) << '"';
      }
      std::cout << '\n';
    }
  }
  const size_t rows = reading.rows.size();
  if (rows == 0) {
    std::cout << "警告: 表达式没有匹配到任何一行\n";
  } else if (reading.rows_without_size > 0 || reading.rows_without_hash > 0) {
    std::cout << "警告: 名称、大小和哈希没有对齐：" << reading.rows_without_size << " 行没有大小，"
              << reading.rows_without_hash << " 行没有哈希\n";
  }
  if (const std::string slow = slow_reading_warning(reading); !slow.empty()) {
    std::cout << "警告: " << slow << '\n';
  }
  return output_status(0);
}

}  // namespace korvane::cli
