// Parsing speed of result pages, per engine, on a page saved from its site
// and on a page of about 1 MB (the saved page repeated): our
// parse_result_page against the same cleaning and patterns run with
// std::regex, and against Python's re (scripts/bench/parse_pages.py); and
// decoding a GBK page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "engine/engine_catalogue.h"
#include "engine/page_cleaning.h"
#include "engine/search_engine.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

constexpr size_t kBigPageBytes = size_t{1} << 20;

std::string fixture(int engine) {
  std::ifstream in(std::string(KORVANE_SOURCE_DIR) + "/engines/samples/engine" +
                       std::to_string(engine) + "_page.html",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Page kind 0: the saved page as decoded; 1: that page repeated up to 1 MB.
std::string test_page(int engine, int kind) {
  const std::string page = decode_page(fixture(engine));
  if (kind == 0) return page;
  std::string out;
  while (out.size() < kBigPageBytes) out += page;
  return out;
}

const char* kind_label(int kind) { return kind == 0 ? "site page" : "1 MB page"; }

void BM_ParseResultPage(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  const std::string page = test_page(engine, static_cast<int>(state.range(1)));
  size_t rows = 0;
  for (auto _ : state) {
    // The page comes from decode_page, as a fetched page does.
    rows = parse_result_page(builtin_engines()[engine - 1], page, PageText::kWellFormedUtf8).size();
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(kind_label(static_cast<int>(state.range(1))));
}
// Each parse is measured three times and the median is taken: the machine
// these run on is shared.
BENCHMARK(BM_ParseResultPage)->ArgsProduct({{1, 2, 3}, {0, 1}})->Repetitions(3);

// The engine's patterns compiled by std::regex with the options ours use:
// letter case ignored, ^ and $ at every line, "." never a line break.
std::vector<std::regex> std_patterns(const SearchEngine& engine) {
  std::vector<std::regex> out;
  for (const CompiledPattern& pattern : engine.patterns) {
    out.emplace_back(pattern.pattern(), std::regex::ECMAScript | std::regex::icase |
                                            std::regex::multiline | std::regex::optimize);
  }
  return out;
}

// The rows of a page as parse_result_page reads them, with std::regex: the
// same cleaning, every pattern over the whole page, each field paired with
// its row's name by position. Spaces that cleaning removed are not put back,
// a little less work than ours does.
ResultTable parse_with_std_regex(const SearchEngine& engine,
                                 const std::vector<std::regex>& patterns, std::string page) {
  const CleanedPage cleaned = clean_page(std::move(page), engine.cleaning_pairs);
  const std::string& text = cleaned.text;
  std::vector<std::vector<std::smatch>> matches(patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i) {
    for (auto it = std::sregex_iterator(text.begin(), text.end(), patterns[i]);
         it != std::sregex_iterator(); ++it) {
      matches[i].push_back(*it);
    }
  }
  const std::vector<std::smatch>& names = matches[engine.name.pattern];
  std::vector<size_t> name_starts;
  for (const std::smatch& m : names) name_starts.push_back(m.position(0));
  auto field = [&](const RowField& f, size_t row) -> std::string {
    const std::vector<std::smatch>& found = matches[f.pattern];
    if (f.pattern == engine.name.pattern) return found[row][f.group].str();
    const size_t start = name_starts[row];
    auto at = std::lower_bound(
        found.begin(), found.end(), start,
        [](const std::smatch& m, size_t pos) { return static_cast<size_t>(m.position(0)) < pos; });
    if (f.position == FieldPosition::kBefore) {
      const size_t begin = row == 0 ? 0 : name_starts[row - 1] + 1;
      if (at == found.begin()) return "";
      --at;
      return static_cast<size_t>(at->position(0)) >= begin ? (*at)[f.group].str() : "";
    }
    const size_t end = row + 1 < name_starts.size() ? name_starts[row + 1] : text.size();
    return at != found.end() && static_cast<size_t>(at->position(0)) < end ? (*at)[f.group].str()
                                                                           : "";
  };
  ResultTable rows;
  for (size_t i = 0; i < names.size(); ++i) {
    ResultRow row;
    row.name = field(engine.name, i);
    row.size = field(engine.size, i);
    row.magnet = "magnet:?xt=urn:btih:" + field(engine.hash, i);
    for (const ExtraField& extra : engine.extras) {
      row.extras.emplace_back(extra.name, field(extra.field, i));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_ParseStdRegex(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  const SearchEngine& definition = builtin_engines()[engine - 1];
  const std::vector<std::regex> patterns = std_patterns(definition);
  const std::string page = test_page(engine, static_cast<int>(state.range(1)));
  size_t rows = 0;
  for (auto _ : state) {
    rows = parse_with_std_regex(definition, patterns, page).size();
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(kind_label(static_cast<int>(state.range(1))));
}
BENCHMARK(BM_ParseStdRegex)->ArgsProduct({{1, 2, 3}, {0, 1}})->Repetitions(3);

// scripts/bench/parse_pages.py on the same page, written to a file as UTF-8;
// the time is the script's own measure of the CPU time of one parse
// (start-up left out), to be set against the CPU time of ours.
void BM_ParsePython(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  const std::string page = test_page(engine, static_cast<int>(state.range(1)));
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("korvane_parse_bench_" + std::to_string(engine) + ".txt");
  std::ofstream(file, std::ios::binary) << page;
  const std::string source = KORVANE_SOURCE_DIR;
  const std::string command = "/usr/bin/python3 -B " + source + "/scripts/bench/parse_pages.py " +
                              source + "/engines/engine" + std::to_string(engine) + ".json " +
                              file.string() + " 0.5";
  double rows = 0;
  for (auto _ : state) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[512];
      while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
      pclose(pipe);
    }
    const auto result = nlohmann::json::parse(output, nullptr, false);
    if (!result.is_object()) {
      state.SkipWithError(("python3 failed: " + command).c_str());
      break;
    }
    state.SetIterationTime(result["seconds_per_parse"].get<double>());
    rows = result["rows"].get<double>();
  }
  std::filesystem::remove(file);
  state.counters["rows"] = rows;
  state.SetLabel(kind_label(static_cast<int>(state.range(1))));
}
BENCHMARK(BM_ParsePython)
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

void BM_DecodeGbkPage(benchmark::State& state) {
  std::string body;
  for (int i = 0; i < 1000; ++i) body += fixture(1);
  for (auto _ : state) benchmark::DoNotOptimize(decode_page(body));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeGbkPage);

}  // namespace
}  // namespace korvane
