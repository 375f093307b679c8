// An engine: everything that differs between the sites searched, read from a
// definition file (engine_definition.h), and the pure routines that apply it:
// addresses of result pages, the number read from a first page, the number of
// pages to fetch, and the rows of a result page. Nothing here touches the
// network or shared state; every routine is safe on any thread, and an
// engine's compiled patterns are shared by all of them.
#ifndef KORVANE_ENGINE_SEARCH_ENGINE_H_
#define KORVANE_ENGINE_SEARCH_ENGINE_H_

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/page_cleaning.h"
#include "torrent/result_row.h"
#include "web/regex_object.h"
// is_placeholder_host, the rule of an engine's host that is not set up yet.
#include "web/web_address.h"

namespace korvane {

enum class PageCountRule {
  kHitsPerPage,  // the number read is a hit count: floor(hits / per page) + 1
                 // pages, or ceil(hits / per page) with count_rounds_up
  kLastPage,     // the number read is the last page's number, as {page} writes it
};

// Which of the count pattern's matches holds the number.
enum class CountPick {
  kFirst,
  kLast,
  kLargest,  // the largest number of them all: the last page of a pager
};

enum class KeywordEncoding {
  kGbk,   // the keyword's GBK (GB18030) bytes, percent-encoded
  kUtf8,  // its UTF-8 bytes, percent-encoded
};

// Where a field stands in the page relative to its row's name.
enum class FieldPosition {
  kAfter,   // at or after the name's match, before the next row's name
  kBefore,  // after the previous row's name, before this row's name
};

// Where a row's field comes from: pattern `pattern` (index into
// SearchEngine::patterns), capturing group `group` (from 1). A field of the
// name's own pattern comes from the same match as the name.
struct RowField {
  int pattern = 0;
  int group = 1;
  FieldPosition position = FieldPosition::kAfter;
  // The text as captured (with its spaces read back), not read as HTML.
  bool raw = false;
};

struct ExtraField {
  std::string name;  // the key it gets in ResultRow::extras
  RowField field;
};

// A page saved from the engine's site and what reading it must give.
struct EngineSample {
  std::string page;     // path as the definition writes it, relative to its file
  std::string keyword;  // the keyword the page was fetched for
  // The Content-Type the site sent the page with, for its charset; "" when
  // the page says its charset itself or the definition's charset holds.
  std::string content_type;
  std::optional<int> number;
  std::optional<int> rows;
  std::optional<ResultRow> first_row;
};

struct SearchEngine {
  std::string label;  // the name the user picks: "引擎1"
  std::string scheme = "http";
  std::string host;  // host name with an optional ":port"
  // Further hosts of the same site, tried in order after `host` when a first
  // page cannot be reached there.
  std::vector<std::string> mirrors;
  // The host the definition names, once the user has set `host`
  // (set_user_host); "" while `host` is the definition's own.
  std::string definition_host;

  // Paths with "{keyword}" and (page_path) "{page}" or "{offset}", written in
  // decimal. The n-th page of a search (n from 1) has {page} =
  // first_page_number + (n - 1) * page_step and {offset} = (n - 1) *
  // hits_per_page. The first page uses first_page_path when it is set, else
  // page_path.
  std::string page_path;
  std::string first_page_path;
  int first_page_number = 1;
  int page_step = 1;
  KeywordEncoding keyword_encoding = KeywordEncoding::kGbk;
  // The charset of a page that declares none.
  std::string charset = "gbk";

  // The number read from a first page lies between these. "{keyword}" in the
  // start marker stands for the keyword as the page writes it. Both are ""
  // when the number comes from count_pattern, or the engine reads none.
  std::string start_marker;
  std::string end_marker;
  // Else the number is group count_group of a match (count_pick) of this
  // pattern on the cleaned first page; -1 for none.
  int count_pattern = -1;
  int count_group = 1;
  CountPick count_pick = CountPick::kFirst;
  // A text of a first page that says there are no hits; "" when the site
  // has none.
  std::string no_hits_marker;
  PageCountRule page_count_rule = PageCountRule::kHitsPerPage;
  int hits_per_page = 10;  // also the rows of a full page, for {offset}
  bool count_rounds_up = false;

  // The link to the next page: group next_group of the first match of this
  // pattern on a cleaned page; -1 for none. Followed, one page after the
  // other and at most max_linked_pages pages, when a first page gives no
  // number.
  int next_pattern = -1;
  int next_group = 1;
  int max_linked_pages = 50;

  // Applied to a page, in order and regardless of ASCII case, before matching.
  std::vector<CleaningPair> cleaning_pairs;
  // Compiled once with the default options.
  std::vector<std::string> pattern_names;
  std::vector<CompiledPattern> patterns;
  // When >= 0, each match of this pattern is one row's text, and every
  // field is read from the first match of its pattern inside it.
  int row_pattern = -1;
  RowField name;
  RowField size;
  // Its text is the hash, or a whole magnet link of the site's.
  RowField hash;
  std::vector<ExtraField> extras;

  // The definition file it came from, and its samples.
  std::string source;
  // One of the program's own engines (builtin_engines()), its files compiled
  // in; false for an engine of a definition file.
  bool builtin = false;
  std::vector<EngineSample> samples;
};

using EngineCatalogue = std::vector<SearchEngine>;

// The engine chosen by its label ("引擎2") or its number ("2"); nullptr when
// none fits.
const SearchEngine* find_engine(const EngineCatalogue& engines, std::string_view choice);

// Whether `choice` picks every engine: "all", "全部" or "全部引擎".
bool names_every_engine(std::string_view choice);
// Whether no engine may carry `label`, as a choice would read it otherwise:
// every engine, the local library ("本地库"), or an engine's number.
bool is_reserved_label(std::string_view label);

// The keyword as it goes into an address, percent-encoded so that no
// character of it can change the request's path or query. The first form is
// its GBK bytes.
std::string encode_keyword(std::string_view keyword);
std::string encode_keyword(std::string_view keyword, KeywordEncoding encoding);

// The address of the first page, and of the n-th page (n from 1).
std::string first_page_address(const SearchEngine& engine, std::string_view keyword);
std::string page_address(const SearchEngine& engine, std::string_view keyword, int n);

// What the count markers of a first page hold.
struct HitCount {
  bool found = false;  // both markers, or the no-hits text, were found
  int number = 0;      // the number between them; 0 without digits
};
HitCount find_hit_count(const SearchEngine& engine, std::string_view keyword,
                        std::string_view page);

// The number between the engine's count markers in a first page (thousands
// separators read whole); 0 when the markers or the digits are missing. An
// engine without markers finds only its no-hits text here.
int read_hit_count(const SearchEngine& engine, std::string_view keyword, std::string_view page);

// The number of result pages to fetch for the number read (0 for none).
int pages_for_hits(const SearchEngine& engine, int number_read);

// What the caller knows of a page's bytes.
enum class PageText {
  kUnchecked,       // anything: checked for UTF-8 before matching
  kWellFormedUtf8,  // well-formed UTF-8, as decode_page always gives
};

// The rows of a result page, in the order of the name matches; none for a
// page that does not fit the engine's layout or is not UTF-8. Matching runs
// on the cleaned page; each text is read back with the white space cleaning
// took out of it. The page is cleaned in place: pass it with std::move when
// it is not needed afterwards, so that a large page is held once. A page
// known to be well-formed is not checked again when the engine's cleaning
// pairs are well-formed too (cleaning cannot then break a character).
ResultTable parse_result_page(const SearchEngine& engine, std::string page,
                              PageText known = PageText::kUnchecked);

// What the reading of one page may spend. A pattern may stay under the match
// limit in every call and still cost milliseconds per match; the page's
// cleaning and all its match calls together get a time of their own, checked
// before each pass and each call. Time rather than steps: PCRE2 tells how
// many steps a call used only when it runs out, and with the JIT one call
// never runs long, so a clock read between calls bounds the page closely.
// Once the time is spent, the patterns still to run over the whole page get
// a quarter of it more between them, so that the rows read keep their fields
// and a first page its count.
struct PageBudget {
  // How long the page's reading may take; zero for page_read_time of the
  // page's size.
  std::chrono::milliseconds time{0};
  // The search's cancel flag: once true, no further pass or call starts.
  const std::atomic<bool>* cancel = nullptr;
};

// The most rows (or matches of any pattern run over the whole page) one page
// gives: result pages hold tens. The rest of a page that holds more counts
// as cut, so that a page made of rows cannot take memory by the gigabyte.
inline constexpr std::size_t kMaxRowsPerPage = 10000;

// The time a page of `bytes` gets by default: a few seconds, and more for a
// large page, far above what a fitting pattern needs (milliseconds).
std::chrono::milliseconds page_read_time(size_t bytes);

// A result page read whole: its rows (as parse_result_page gives them), the
// number of its count pattern and the link to its next page.
struct ResultPage {
  ResultTable rows;
  // The count pattern's number, when the engine has one and it matched.
  std::optional<int> count;
  // The next page's link as the page writes it, read as HTML ("&amp;" is
  // "&"); "" when there is none or the engine has no next pattern.
  std::string next_link;
  // A pattern hit its match limit on the page, or the page's budget ran out
  // (or was cancelled): the rows (or the count, or the link) are those found
  // before that point, and some may be missing.
  bool cut = false;
  // The budget's time ran out or its cancel came before the reading ended.
  bool out_of_budget = false;
  // How long the reading took, and the time it was given.
  std::chrono::steady_clock::duration took{};
  std::chrono::milliseconds budget{0};
};
ResultPage read_result_page(const SearchEngine& engine, std::string page,
                            PageText known = PageText::kUnchecked, const PageBudget& budget = {});

// A first page: the number read (by the count markers on the page as it came,
// else by the count pattern) and the page read.
struct FirstPage {
  HitCount count;
  ResultPage page;
};
FirstPage read_probe_page(const SearchEngine& engine, std::string_view keyword, std::string page,
                          PageText known = PageText::kUnchecked, const PageBudget& budget = {});

// The text of field `field` as a row gets it from `captured` (the capture
// with its spaces read back): read as HTML unless the field is raw.
std::string field_text(const RowField& field, std::string_view captured);

// The row's link for the text of its hash field: the site's own magnet link
// made well-formed (site_magnet_link), or "magnet:?xt=urn:btih:" and the
// text for a bare hash. A broken magnet link gives the prefix alone.
std::string row_magnet(std::string_view hash_text);

}  // namespace korvane

#endif  // KORVANE_ENGINE_SEARCH_ENGINE_H_
