#include "search/search_engine.h"

#include <algorithm>

#include "text/text_utils.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

constexpr std::string_view kKeywordSlot = "{keyword}";
constexpr std::string_view kPageSlot = "{page}";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '~';
}

std::string percent_encode(std::string_view bytes, bool lower_hex) {
  const char* digits = lower_hex ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return out;
}

// The forms in which a result page may write the keyword in its own links.
std::vector<std::string> keyword_forms(std::string_view keyword) {
  const std::string gbk = utf8_to_gbk(keyword);
  return {std::string(keyword), percent_encode(gbk, false), percent_encode(gbk, true),
          percent_encode(keyword, false), percent_encode(keyword, true)};
}

std::string address(const SearchEngine& engine, const std::string& path, std::string_view keyword,
                    int n) {
  std::string url = engine.scheme + "://" + engine.host;
  url +=
      replace_all(replace_all(path, kKeywordSlot, encode_keyword(keyword, engine.keyword_encoding)),
                  kPageSlot, std::to_string(n));
  return url;
}

// A matched text: group `group` of match `match` (from 1), read back with its
// spaces; "" when there is no such match or the group took no part.
std::string capture(const MatchSpans& matches, const CleanedPage& page, int match, int group) {
  const MatchSpans::Span* span = matches.at(match - 1, group);
  if (span == nullptr || !span->set) return "";
  return restore_spaces(page, span->begin, span->end);
}

// The match of each row's field among `positions` (the starts of the field
// pattern's matches, in page order), given the starts of the rows' names:
// 0 where a row has none, else the match number.
std::vector<int> pair_by_position(const std::vector<size_t>& names,
                                  const std::vector<size_t>& positions, FieldPosition where) {
  std::vector<int> match(names.size(), 0);
  size_t j = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (where == FieldPosition::kAfter) {
      while (j < positions.size() && positions[j] < names[i]) ++j;
      const bool last = i + 1 == names.size();
      if (j < positions.size() && (last || positions[j] < names[i + 1])) {
        match[i] = static_cast<int>(j) + 1;
      }
    } else {
      int found = 0;
      while (j < positions.size() && positions[j] < names[i]) {
        if (i == 0 || positions[j] > names[i - 1]) found = static_cast<int>(j) + 1;
        ++j;
      }
      match[i] = found;
    }
  }
  return match;
}

std::vector<size_t> match_starts(const MatchSpans& matches) {
  std::vector<size_t> starts(static_cast<size_t>(matches.count()));
  for (int i = 0; i < matches.count(); ++i)
    starts[static_cast<size_t>(i)] = matches.at(i, 0)->begin;
  return starts;
}

}  // namespace

const SearchEngine* find_engine(const EngineCatalogue& engines, std::string_view choice) {
  for (size_t i = 0; i < engines.size(); ++i) {
    if (engines[i].label == choice || std::to_string(i + 1) == choice) return &engines[i];
  }
  return nullptr;
}

bool is_placeholder_host(std::string_view host) {
  std::string_view name = host.substr(0, host.find(':'));
  while (name.ends_with('.')) name.remove_suffix(1);
  constexpr std::string_view kReserved = ".invalid";
  return name.empty() || equals_ignoring_ascii_case(name, kReserved.substr(1)) ||
         (name.size() > kReserved.size() &&
          equals_ignoring_ascii_case(name.substr(name.size() - kReserved.size()), kReserved));
}

std::string encode_keyword(std::string_view keyword) {
  return encode_keyword(keyword, KeywordEncoding::kGbk);
}

std::string encode_keyword(std::string_view keyword, KeywordEncoding encoding) {
  if (encoding == KeywordEncoding::kUtf8) return percent_encode(keyword, false);
  return percent_encode(utf8_to_gbk(keyword), false);
}

std::string first_page_address(const SearchEngine& engine, std::string_view keyword) {
  return address(engine, engine.first_page_path.empty() ? engine.page_path : engine.first_page_path,
                 keyword, 1);
}

std::string page_address(const SearchEngine& engine, std::string_view keyword, int n) {
  return address(engine, engine.page_path, keyword, n);
}

HitCount find_hit_count(const SearchEngine& engine, std::string_view keyword,
                        std::string_view page) {
  auto read = [&](const std::string& start) -> HitCount {
    // text_between gives "" both for missing markers and for markers with
    // nothing between them; the markers themselves tell which.
    const std::string number = text_between(page, start, engine.end_marker);
    if (!number.empty()) return {true, read_integer(number)};
    const size_t begin = page.find(replace_all(start, kQuoteMarker, "\""));
    if (begin == std::string_view::npos) return {};
    const std::string end = replace_all(engine.end_marker, kQuoteMarker, "\"");
    return {page.find(end, begin) != std::string_view::npos, 0};
  };
  HitCount found;
  if (engine.start_marker.find(kKeywordSlot) == std::string::npos) {
    found = read(engine.start_marker);
  } else {
    for (const std::string& form : keyword_forms(keyword)) {
      HitCount count = read(replace_all(engine.start_marker, kKeywordSlot, form));
      if (count.number != 0) return count;
      found.found = found.found || count.found;
    }
  }
  if (found.number == 0 && !engine.no_hits_marker.empty() &&
      page.find(engine.no_hits_marker) != std::string_view::npos) {
    found.found = true;
  }
  return found;
}

int read_hit_count(const SearchEngine& engine, std::string_view keyword, std::string_view page) {
  return find_hit_count(engine, keyword, page).number;
}

int pages_for_hits(const SearchEngine& engine, int number_read) {
  if (number_read <= 0) return 0;
  if (engine.page_count_rule == PageCountRule::kLastPage) return number_read;
  return number_read / std::max(engine.hits_per_page, 1) + 1;
}

ResultTable parse_result_page(const SearchEngine& engine, std::string page, PageText known) {
  if (engine.patterns.empty()) return {};
  const CleanedPage cleaned = clean_page(std::move(page), engine.cleaning_pairs);

  // Not valid UTF-8: no pattern matches. Checked here once, skipping ASCII a
  // word at a time, instead of byte by byte in the first match call. A
  // well-formed `from` found in well-formed text starts and ends on character
  // boundaries, so putting a well-formed `to` in its place keeps the text
  // well-formed.
  const bool still_well_formed =
      known == PageText::kWellFormedUtf8 &&
      std::all_of(engine.cleaning_pairs.begin(), engine.cleaning_pairs.end(),
                  [](const CleaningPair& pair) {
                    return is_valid_utf8(pair.first) && is_valid_utf8(pair.second);
                  });
  if (!still_well_formed && !is_valid_utf8(cleaned.text)) return {};

  // The spans point into cleaned.text, which stays put until the rows are made.
  std::vector<MatchSpans> matches(engine.patterns.size());
  for (size_t i = 0; i < matches.size(); ++i) {
    find_matches(engine.patterns[i], cleaned.text, /*global=*/true, &matches[i],
                 /*utf_checked=*/true);
  }

  const MatchSpans& names = matches[engine.name.pattern];
  const int count = names.count();
  if (count == 0) return {};
  const std::vector<size_t> name_starts = match_starts(names);

  // For each field of another pattern than the name's: which of its matches
  // belongs to which row.
  // A field of the name's own pattern is read from the row's own match, and
  // needs no such list (an empty one stands for it).
  std::vector<std::vector<size_t>> starts(matches.size());
  auto field_matches = [&](const RowField& field) -> std::vector<int> {
    if (field.pattern == engine.name.pattern) return {};
    std::vector<size_t>& field_starts = starts[field.pattern];
    if (field_starts.empty()) field_starts = match_starts(matches[field.pattern]);
    return pair_by_position(name_starts, field_starts, field.position);
  };
  auto field_text = [&](const RowField& field, const std::vector<int>& matched, int row) {
    const int match = field.pattern == engine.name.pattern ? row + 1 : matched[row];
    return match == 0 ? std::string()
                      : capture(matches[field.pattern], cleaned, match, field.group);
  };

  const std::vector<int> sizes = field_matches(engine.size);
  const std::vector<int> hashes = field_matches(engine.hash);
  std::vector<std::vector<int>> extras;
  for (const ExtraField& extra : engine.extras) extras.push_back(field_matches(extra.field));

  ResultTable rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    ResultRow row;
    row.name = capture(names, cleaned, i + 1, engine.name.group);
    row.size = field_text(engine.size, sizes, i);
    row.magnet.reserve(kMagnetPrefix.size() + 40);
    row.magnet = kMagnetPrefix;
    row.magnet += field_text(engine.hash, hashes, i);
    for (size_t e = 0; e < engine.extras.size(); ++e) {
      row.extras.emplace_back(engine.extras[e].name,
                              field_text(engine.extras[e].field, extras[e], i));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace korvane
