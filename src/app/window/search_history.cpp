#include "app/window/search_history.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "user/small_file.h"
#include "user/user_folders.h"

namespace korvane {
namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;
constexpr const char* kKeywordsKey = "keywords";

void note(const std::string& message) { std::fprintf(stderr, "korvane: %s\n", message.c_str()); }

}  // namespace

std::string default_history_file() { return program_file(UserFolder::kState, "history.json"); }

SearchHistory::SearchHistory(std::string path) : path_(std::move(path)) { load(); }

void SearchHistory::load() {
  if (path_.empty()) return;
  nlohmann::json json;
  if (Status read = read_small_json(path_, kMaxFileBytes, &json); !read && !json.is_discarded()) {
    // A missing file is an empty history.
    if (!read.is_not_found()) note("搜索历史无法读取，已忽略：" + read.message());
    return;
  }
  // A file that is no JSON reads as discarded, which is no object either.
  const bool usable =
      json.is_object() && json.contains(kKeywordsKey) && json[kKeywordsKey].is_array();
  if (!usable) {
    note(path_ + ": 搜索历史已损坏，已忽略，下次搜索时重写");
    return;
  }
  // Newest first: a keyword's first place is its newest; later ones are repeats.
  for (const nlohmann::json& keyword : json[kKeywordsKey]) {
    if (keywords_.size() >= kMaxKeywords) break;
    if (!keyword.is_string()) continue;
    const QString text = QString::fromStdString(keyword.get<std::string>()).trimmed();
    if (!text.isEmpty() && !keywords_.contains(text)) keywords_.push_back(text);
  }
}

void SearchHistory::add(const QString& keyword) {
  const QString trimmed = keyword.trimmed();
  if (trimmed.isEmpty()) return;
  keywords_.removeAll(trimmed);
  keywords_.prepend(trimmed);
  while (keywords_.size() > kMaxKeywords) keywords_.removeLast();
  save();
}

void SearchHistory::clear() {
  keywords_.clear();
  save();
}

void SearchHistory::save() const {
  if (path_.empty()) return;
  nlohmann::json keywords = nlohmann::json::array();
  for (const QString& keyword : keywords_) keywords.push_back(keyword.toStdString());
  const nlohmann::json json = {{kKeywordsKey, std::move(keywords)}};
  const std::string text =
      json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (Status written = write_file_atomically(path_, text); !written) {
    note("搜索历史无法保存：" + written.message());
  }
}

}  // namespace korvane
