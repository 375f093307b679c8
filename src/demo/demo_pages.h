// The pages of the demo sites: deterministic hits for any keyword, the result
// pages of the four engines in their sites' layouts, and the reading of a
// request's path back into engine, keyword and page. Everything here is pure
// and safe on any thread.
//
// Every engine serves kDemoRowsPerPage rows a page. Engines 1 and 2 write the
// hit count on each page and serve floor(hits / 10) + 1 pages, as their
// readers expect, so the last page holds hits mod 10 rows (possibly none).
// Engine 3 serves ceil(hits / 10) pages and writes the number of its last
// page in a "尾页" link; a result set of one page has no such link, so a
// reader finds no count there: engine 3 needs more than 10 hits to be read.
// Engines 1 to 3 serve GBK and declare it in the page.
//
// Engine 4 plays a newer site: UTF-8 pages that declare no charset (only the
// HTTP header names it), pages addressed by the offset of their first row,
// no count anywhere: ceil(hits / 10) pages, each but the last linking the
// next one. A row is a <tr class="torrent"> block whose name is written with
// character references and markup, and whose link is a whole magnet link
// with a display name and trackers; a removed torrent's row has no link.
#ifndef KORVANE_DEMO_DEMO_PAGES_H_
#define KORVANE_DEMO_DEMO_PAGES_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr int kDemoEngineCount = 4;
inline constexpr int kDemoRowsPerPage = 10;
// Page numbers above this are not served.
inline constexpr int kDemoMaxPage = 1000000;

// One hit as the sites show it (UTF-8). Its name is name_before + the keyword
// + name_after; the page highlights the keyword in the engine's own way.
struct DemoHit {
  std::string name_before;
  std::string name_after;
  std::string size;  // as printed: "700 MB", "1.5 GB", "812 B", "4.7GB" ...
  // As the engine prints it: 40 lower-case hex digits; a hit that every
  // engine lists (demo_hit_is_shared) in upper case on engine 2 and as 32
  // base-32 characters on engine 3. Empty for engine 4's removed torrents
  // (demo_hit_is_removed).
  std::string hash;
  std::string date;  // "2019-03-07"
  int files = 1;
  int heat = 0;
  // The trackers of engine 4's magnet link (addresses under .invalid); none
  // on the other engines.
  std::vector<std::string> trackers;

  std::string name(std::string_view keyword) const;
};

// A torrent of the demo's swarm (demo_swarm.h): its hash (40 lower-case hex
// digits) and the announce address of the tracker it is seeded on.
struct DemoTorrent {
  std::string hash;
  std::string tracker;
  bool operator==(const DemoTorrent&) const = default;
};

// Hit `index` (from 0) of `engine` (1 to 4) for `keyword`. The same arguments
// always give the same hit. Hits 17, 27, 37 ... repeat hit index - 12 (a row
// of the page before) whole, as sites list a torrent twice. Shared hits
// (demo_hit_is_shared) are the same on every engine but for the hash's form
// (and engine 4's trackers). Most of engine 4's own hits end in words with
// "&", "'" or "é", which its pages write as character references.
DemoHit demo_hit(int engine, std::string_view keyword, int index);

// The same hit when the sites play the torrents of `swarm`: the first shared
// hits (2, 7, 12 ...), one for each torrent, carry its hash (in each
// engine's form) and, on engine 4, its tracker as their only one; name,
// size and the rest stay the site's, as a site describes a real torrent.
DemoHit demo_hit(int engine, std::string_view keyword, int index,
                 std::span<const DemoTorrent> swarm);

// The torrent of `swarm` that hit `index` carries, or -1.
int demo_swarm_place(int index, size_t swarm_size);

// True for the hits that repeat an earlier one (see demo_hit).
bool demo_hit_is_repeat(int index);

// True for the hits that every engine lists, the same torrent with the same
// name and size, as sites list the same torrents: hits 2, 7, 12, ... (but
// for repeats).
bool demo_hit_is_shared(int index);

// True for the hits that engine 4 lists without a hash, as a site lists a
// torrent it removed: every ninth hit (8, 26, 35 ...) that is neither shared
// nor a repeat (a repeat is its earlier hit, removed or not).
bool demo_hit_is_removed(int index);

// The magnet link of engine 4's row for `hit`, as it reads once the page's
// "&amp;" are "&": "magnet:?xt=urn:btih:" + hash, "&dn=" + the name, and
// "&tr=" + each tracker, each value's UTF-8 bytes percent-encoded but for
// ASCII letters, digits and "-._~". "" for a hit without hash.
std::string demo_magnet_link(const DemoHit& hit, std::string_view keyword);

// Pages that `engine` serves for `hits` hits (0 when hits <= 0), and the rows
// on page `page` (from 1); 0 rows past the last page.
int demo_page_count(int engine, int hits);
int demo_rows_on_page(int engine, int hits, int page);

// Result page `page` of `engine` for `keyword` when the keyword has `hits`
// hits (with the torrents of `swarm` on their hits), in the engine's charset
// (demo_page_content_type), line ends as the site writes them (CR LF for engines 1 and 2, LF for
// engines 3 and 4). With hits <= 0 it is a "no results" page without count markers. The keyword is
// written HTML-escaped in the page's texts.
std::string demo_page(int engine, std::string_view keyword, int page, int hits,
                      std::span<const DemoTorrent> swarm = {});

// The Content-Type header of `engine`'s result pages: text/html with charset
// gbk for engines 1 to 3, utf-8 for engine 4.
const char* demo_page_content_type(int engine);

// What a request asks for.
struct DemoPageRequest {
  int engine = 0;
  std::string keyword;  // UTF-8
  int page = 0;         // from 1; engine 4's offset / kDemoRowsPerPage + 1
  bool operator==(const DemoPageRequest&) const = default;
};

// Reads a request target (path, optionally with a query) of one of the
// engines' layouts:
//   engine 1  /list/<kw>-s1d-<n>.html     (the last "-s1d-<n>.html" ends kw)
//   engine 2  /search/<kw>/<n>-1.html     (kw without a raw "/")
//   engine 3  /search/<kw>_ctime_<n>.html (the last "_ctime_<n>.html" ends kw)
//   engine 4  /search?q=<kw>&offset=<k>   (in any order, each once; other
//                                          parameters are ignored)
// kw is percent-decoded and read as GBK; n is 1 to kDemoMaxPage without
// leading zeros. Engine 4's kw is read as UTF-8, "+" standing for a space
// (its own links write spaces so); k is 0 or a multiple of kDemoRowsPerPage
// without leading zeros, of page k / kDemoRowsPerPage + 1 up to
// kDemoMaxPage. Nothing for any other target, an empty keyword, a broken
// percent escape or, on engine 4, a keyword that is not UTF-8.
std::optional<DemoPageRequest> parse_demo_target(std::string_view target);

}  // namespace korvane

#endif  // KORVANE_DEMO_DEMO_PAGES_H_
