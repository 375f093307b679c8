#include "engine/search_engine.h"

#include <algorithm>
#include <functional>

#include "text/text_utils.h"
#include "torrent/magnet_link.h"
#include "web/html_text.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

constexpr std::string_view kKeywordSlot = "{keyword}";
constexpr std::string_view kPageSlot = "{page}";
constexpr std::string_view kOffsetSlot = "{offset}";

// Bytes a keyword keeps as they are in an address, besides letters and digits.
constexpr std::string_view kKeywordKept = "-_~";

// The forms in which a result page may write the keyword in its own links.
std::vector<std::string> keyword_forms(std::string_view keyword) {
  const std::string gbk = utf8_to_gbk(keyword);
  return {std::string(keyword), percent_encode(gbk, kKeywordKept),
          percent_encode(gbk, kKeywordKept, true), percent_encode(keyword, kKeywordKept),
          percent_encode(keyword, kKeywordKept, true)};
}

// The n-th page's address (n from 1).
std::string address(const SearchEngine& engine, const std::string& path, std::string_view keyword,
                    int n) {
  const long long page =
      engine.first_page_number + static_cast<long long>(n - 1) * engine.page_step;
  const long long offset = static_cast<long long>(n - 1) * engine.hits_per_page;
  std::string url = engine.scheme + "://" + engine.host;
  url += replace_all(
      replace_all(replace_all(path, kKeywordSlot, encode_keyword(keyword, engine.keyword_encoding)),
                  kPageSlot, std::to_string(page)),
      kOffsetSlot, std::to_string(offset));
  return url;
}

// A matched text: group `group` of match `match` (from 1), read back with its
// spaces; "" when there is no such match or the group took no part.
// `shift` is where the subject the spans point into begins in the page.
std::string capture(const MatchSpans& matches, const CleanedPage& page, int match, int group,
                    size_t shift = 0) {
  const MatchSpans::Span* span = matches.at(match - 1, group);
  if (span == nullptr || !span->set) return "";
  return restore_spaces(page, shift + span->begin, shift + span->end);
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

// The rows' field texts as captured, before they are read: one vector of
// texts per row, in the order name, size, hash, extras.
using CapturedRows = std::vector<std::vector<std::string>>;

std::vector<const RowField*> row_fields(const SearchEngine& engine) {
  std::vector<const RowField*> fields = {&engine.name, &engine.size, &engine.hash};
  for (const ExtraField& extra : engine.extras) fields.push_back(&extra.field);
  return fields;
}

// Rows paired by position: each row is one match of the name's pattern, and
// each other field the match of its pattern that stands beside it.
CapturedRows capture_by_position(const SearchEngine& engine, const CleanedPage& cleaned,
                                 const std::vector<MatchSpans>& matches) {
  const MatchSpans& names = matches[engine.name.pattern];
  const int count = names.count();
  if (count == 0) return {};
  const std::vector<size_t> name_starts = match_starts(names);
  // A field of the name's own pattern is read from the row's own match, and
  // needs no list of which match belongs to which row.
  std::vector<std::vector<size_t>> starts(matches.size());
  const std::vector<const RowField*> fields = row_fields(engine);
  std::vector<std::vector<int>> paired(fields.size());
  for (size_t f = 0; f < fields.size(); ++f) {
    const RowField& field = *fields[f];
    if (field.pattern == engine.name.pattern) continue;
    std::vector<size_t>& field_starts = starts[field.pattern];
    if (field_starts.empty()) field_starts = match_starts(matches[field.pattern]);
    paired[f] = pair_by_position(name_starts, field_starts, field.position);
  }
  CapturedRows rows(static_cast<size_t>(count), std::vector<std::string>(fields.size()));
  for (int i = 0; i < count; ++i) {
    for (size_t f = 0; f < fields.size(); ++f) {
      const RowField& field = *fields[f];
      const int match = field.pattern == engine.name.pattern ? i + 1 : paired[f][i];
      if (match != 0) rows[i][f] = capture(matches[field.pattern], cleaned, match, field.group);
    }
  }
  return rows;
}

// Rows read by blocks: each match of the row pattern is one row, and each
// field the first match of its pattern inside the block. A block in which
// the name's pattern does not match is no row. `*cut` is set when a field's
// pattern hit its match limit in a block, or `budget` was spent before the
// last block; a block begun is read within `budget_now()`.
CapturedRows capture_by_block(const SearchEngine& engine, const CleanedPage& cleaned,
                              const MatchSpans& blocks, const MatchBudget& budget,
                              const std::function<const MatchBudget*()>& budget_now, bool* cut) {
  const std::vector<const RowField*> fields = row_fields(engine);
  std::vector<MatchSpans> found(engine.patterns.size());
  std::vector<bool> searched(engine.patterns.size());
  CapturedRows rows;
  rows.reserve(static_cast<size_t>(blocks.count()));
  for (int b = 0; b < blocks.count(); ++b) {
    if (budget.spent()) {
      *cut = true;
      break;
    }
    const MatchSpans::Span& block = *blocks.at(b, 0);
    // A match starts and ends on character boundaries: the block is
    // well-formed as the page is.
    const std::string_view text =
        std::string_view(cleaned.text).substr(block.begin, block.end - block.begin);
    std::fill(searched.begin(), searched.end(), false);
    auto field_match = [&](const RowField& field) -> const MatchSpans& {
      if (!searched[field.pattern]) {
        find_matches(engine.patterns[field.pattern], text, /*global=*/false, &found[field.pattern],
                     /*utf_checked=*/true, budget_now());
        searched[field.pattern] = true;
        *cut = *cut || found[field.pattern].limit_reached;
      }
      return found[field.pattern];
    };
    if (field_match(engine.name).count() == 0) continue;
    std::vector<std::string> row(fields.size());
    for (size_t f = 0; f < fields.size(); ++f) {
      row[f] = capture(field_match(*fields[f]), cleaned, 1, fields[f]->group, block.begin);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

ResultTable make_rows(const SearchEngine& engine, CapturedRows captured) {
  const std::vector<const RowField*> fields = row_fields(engine);
  ResultTable rows;
  rows.reserve(captured.size());
  for (std::vector<std::string>& texts : captured) {
    ResultRow row;
    row.name = field_text(engine.name, texts[0]);
    row.size = field_text(engine.size, texts[1]);
    row.magnet = row_magnet(field_text(engine.hash, texts[2]));
    for (size_t e = 0; e < engine.extras.size(); ++e) {
      row.extras.emplace_back(engine.extras[e].name,
                              field_text(engine.extras[e].field, texts[3 + e]));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The count pattern's number on a cleaned page.
std::optional<int> pattern_count(const SearchEngine& engine, const CleanedPage& cleaned,
                                 const MatchSpans& matches) {
  std::optional<int> picked;
  for (int i = 1; i <= matches.count(); ++i) {
    const MatchSpans::Span* span = matches.at(i - 1, engine.count_group);
    if (span == nullptr || !span->set) continue;
    const int number = read_grouped_integer(capture(matches, cleaned, i, engine.count_group));
    switch (engine.count_pick) {
      case CountPick::kFirst:
        return number;
      case CountPick::kLast:
        picked = number;
        break;
      case CountPick::kLargest:
        picked = std::max(picked.value_or(number), number);
        break;
    }
  }
  return picked;
}

}  // namespace

std::string field_text(const RowField& field, std::string_view captured) {
  return field.raw ? std::string(captured) : html_to_text(captured);
}

std::string row_magnet(std::string_view hash_text) {
  if (looks_like_magnet_link(hash_text)) {
    std::string link = site_magnet_link(hash_text);
    return link.empty() ? std::string(kMagnetPrefix) : link;
  }
  std::string link;
  link.reserve(kMagnetPrefix.size() + hash_text.size());
  link = kMagnetPrefix;
  link += hash_text;
  return link;
}

const SearchEngine* find_engine(const EngineCatalogue& engines, std::string_view choice) {
  for (size_t i = 0; i < engines.size(); ++i) {
    if (engines[i].label == choice || std::to_string(i + 1) == choice) return &engines[i];
  }
  return nullptr;
}

bool names_every_engine(std::string_view choice) {
  return choice == "all" || choice == "全部" || choice == "全部引擎";
}

bool is_reserved_label(std::string_view label) {
  if (label.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return names_every_engine(label) || label == "本地库";
}

std::string encode_keyword(std::string_view keyword) {
  return encode_keyword(keyword, KeywordEncoding::kGbk);
}

std::string encode_keyword(std::string_view keyword, KeywordEncoding encoding) {
  if (encoding == KeywordEncoding::kUtf8) return percent_encode(keyword, kKeywordKept);
  return percent_encode(utf8_to_gbk(keyword), kKeywordKept);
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
    if (!number.empty()) return {true, read_grouped_integer(number)};
    const size_t begin = page.find(replace_all(start, kQuoteMarker, "\""));
    if (begin == std::string_view::npos) return {};
    const std::string end = replace_all(engine.end_marker, kQuoteMarker, "\"");
    return {page.find(end, begin) != std::string_view::npos, 0};
  };
  HitCount found;
  if (engine.start_marker.empty()) {
    // No markers: the number comes from the count pattern, if any.
  } else if (engine.start_marker.find(kKeywordSlot) == std::string::npos) {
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
  if (engine.page_count_rule == PageCountRule::kLastPage) {
    // The last page as {page} writes it: from first_page_number in steps.
    if (number_read < engine.first_page_number) return 0;
    return (number_read - engine.first_page_number) / std::max(engine.page_step, 1) + 1;
  }
  const int per_page = std::max(engine.hits_per_page, 1);
  if (engine.count_rounds_up) return number_read / per_page + (number_read % per_page != 0);
  return number_read / per_page + 1;
}

ResultTable parse_result_page(const SearchEngine& engine, std::string page, PageText known) {
  return read_result_page(engine, std::move(page), known).rows;
}

std::chrono::milliseconds page_read_time(size_t bytes) {
  constexpr auto kBase = std::chrono::seconds(4);
  constexpr auto kPerMebibyte = std::chrono::seconds(1);
  return kBase + kPerMebibyte * static_cast<long long>(bytes >> 20);
}

namespace {

// The reading of read_result_page within `budget`, into `result`.
// Once the budget is spent, every pattern still to run over the whole page
// (the fields beside the names read, the count, the next link) runs within
// a grace of a quarter of the page's time, shared by them all: the rows read
// keep their fields, and a first page its count. A cancel ends the grace too.
void read_page_within(const SearchEngine& engine, std::string page, PageText known,
                      const MatchBudget& budget, std::chrono::milliseconds time,
                      ResultPage& result) {
  std::optional<MatchBudget> grace;
  auto budget_now = [&]() -> const MatchBudget* {
    if (!budget.spent()) return &budget;
    if (!grace) {
      grace = MatchBudget{std::chrono::steady_clock::now() + time / 4, budget.cancel,
                          budget.max_matches};
    }
    return &*grace;
  };
  const CleanedPage cleaned = clean_page(std::move(page), engine.cleaning_pairs, &budget);
  if (cleaned.stopped) {
    result.cut = true;
    return;
  }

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
  if (!still_well_formed && !is_valid_utf8(cleaned.text)) return;

  // The spans point into cleaned.text, which stays put until the rows are
  // made. In a page of row blocks only the block pattern runs over the
  // whole page; the fields' patterns run inside each block.
  std::vector<MatchSpans> matches(engine.patterns.size());
  auto run_over_page = [&](int pattern, bool global) {
    find_matches(engine.patterns[pattern], cleaned.text, global, &matches[pattern],
                 /*utf_checked=*/true, budget_now());
    result.cut = result.cut || matches[pattern].limit_reached;
  };
  if (engine.row_pattern >= 0) {
    run_over_page(engine.row_pattern, true);
    result.rows = make_rows(engine, capture_by_block(engine, cleaned, matches[engine.row_pattern],
                                                     budget, budget_now, &result.cut));
  } else {
    std::vector<bool> used(engine.patterns.size());
    for (const RowField* field : row_fields(engine)) used[field->pattern] = true;
    for (size_t i = 0; i < matches.size(); ++i) {
      if (used[i]) run_over_page(static_cast<int>(i), true);
    }
    result.rows = make_rows(engine, capture_by_position(engine, cleaned, matches));
  }
  if (engine.count_pattern >= 0) {
    MatchSpans counts;
    find_matches(engine.patterns[engine.count_pattern], cleaned.text, true, &counts, true,
                 budget_now());
    result.count = pattern_count(engine, cleaned, counts);
    result.cut = result.cut || counts.limit_reached;
  }
  if (engine.next_pattern >= 0) {
    MatchSpans next;
    find_matches(engine.patterns[engine.next_pattern], cleaned.text, false, &next, true,
                 budget_now());
    result.next_link = html_to_text(capture(next, cleaned, 1, engine.next_group));
    result.cut = result.cut || next.limit_reached;
  }
}

}  // namespace

ResultPage read_result_page(const SearchEngine& engine, std::string page, PageText known,
                            const PageBudget& page_budget) {
  ResultPage result;
  if (engine.patterns.empty()) return result;
  const auto started = std::chrono::steady_clock::now();
  result.budget = page_budget.time.count() > 0 ? page_budget.time : page_read_time(page.size());
  const MatchBudget budget{started + result.budget, page_budget.cancel, kMaxRowsPerPage};
  read_page_within(engine, std::move(page), known, budget, result.budget, result);
  result.took = std::chrono::steady_clock::now() - started;
  result.out_of_budget = result.cut && budget.spent();
  return result;
}

FirstPage read_probe_page(const SearchEngine& engine, std::string_view keyword, std::string page,
                          PageText known, const PageBudget& budget) {
  FirstPage first;
  first.count = find_hit_count(engine, keyword, page);
  first.page = read_result_page(engine, std::move(page), known, budget);
  if (first.count.number == 0 && first.page.count) {
    first.count.found = true;
    first.count.number = *first.page.count;
  }
  return first;
}

}  // namespace korvane
