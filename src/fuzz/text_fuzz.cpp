// The small readers of outside text: markers, replacements, numbers, sizes,
// filters, hashes, keywords in addresses, HTML fields, site and pasted magnet
// links and next-page links.
#include <cstdint>
#include <string>

#include "engine/engine_catalogue.h"
#include "engine/page_cleaning.h"
#include "fuzz/fuzz_input.h"
#include "text/size_text.h"
#include "text/text_fold.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "torrent/magnet_link.h"
#include "torrent/row_filter.h"
#include "web/html_text.h"
#include "web/web_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::FuzzInput input(data, size);
  const std::string_view a = input.next();
  const std::string_view b = input.next();
  const std::string_view c = input.rest();
  korvane::text_between(c, a, b);
  korvane::replace_pairs(c, false, {{a, b}, {b, a}});
  korvane::replace_pairs(c, true, {{a, ""}});
  korvane::read_integer(a);
  korvane::read_grouped_integer(a);
  korvane::html_to_text(c);
  const std::string link = korvane::site_magnet_link(c);
  if (!link.empty() && !korvane::is_well_formed_magnet(link)) __builtin_trap();
  korvane::merge_magnet_trackers(link, b);
  // A pasted link, and a name put into it, stay well-formed.
  const std::string pasted = korvane::user_magnet_link(c);
  if (!pasted.empty() && !korvane::is_well_formed_magnet(pasted)) __builtin_trap();
  if (!pasted.empty() && !korvane::is_well_formed_magnet(korvane::named_magnet_link(pasted, a))) {
    __builtin_trap();
  }
  korvane::is_well_formed_magnet(c);
  korvane::resolve_link("http://site.example/s?q=x&offset=10", a);
  korvane::size_in_bytes(a);
  korvane::fold_for_matching(c);
  korvane::normalize_info_hash(a);
  korvane::RowFilter filter = korvane::RowFilter::parse(a);
  filter.include_word(b);
  filter.exclude_word(c);
  filter.matches({std::string(b), std::string(c), ""});
  const std::vector<korvane::CleaningPair> pairs = {{std::string(a), ""}, {std::string(b), ""}};
  if (!a.empty() && !b.empty()) {
    const korvane::CleanedPage cleaned = korvane::clean_page(std::string(c), pairs);
    korvane::restore_spaces(cleaned, 0, cleaned.text.size());
    korvane::restore_spaces(cleaned, cleaned.text.size() / 3, cleaned.text.size() / 2);
  }
  for (const korvane::SearchEngine& engine : korvane::builtin_engines()) {
    korvane::page_address(engine, c, static_cast<int>(a.size()));
  }
  korvane::encode_keyword(c, korvane::KeywordEncoding::kUtf8);
  korvane::for_each_utf8_char(c, [](char32_t, std::string_view) {});
  return 0;
}
