#include "demo/demo_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "engine/search_engine.h"
#include "text/markup_escape.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "web/text_encoding.h"

namespace korvane {
namespace {

// The keyword as page text: no keyword can change the page's layout.
std::string page_text(std::string_view text) { return escape_markup(text, Markup::kHtml); }

// A small deterministic generator (splitmix64) seeded from the hit's identity.
class Mix {
 public:
  explicit Mix(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
  template <typename T, size_t N>
  const T& pick(const std::array<T, N>& items) {
    return items[below(static_cast<int>(N))];
  }

 private:
  uint64_t state_;
};

uint64_t hit_seed(int engine, std::string_view keyword, int index) {
  uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  auto add = [&h](unsigned char c) {
    h ^= c;
    h *= 0x100000001b3ULL;
  };
  add(static_cast<unsigned char>(engine));
  for (unsigned char c : keyword) add(c);
  add(0);
  for (int shift = 0; shift < 32; shift += 8) add(static_cast<unsigned char>(index >> shift));
  return h;
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, args...);
  return buffer;
}

constexpr std::array<std::string_view, 6> kLeads = {"", "", "", "[高清]", "【中文字幕】", "最新 "};
constexpr std::array<std::string_view, 10> kTopics = {"全集",   "合集",    "蓝光原盘",   "纪录片",
                                                      "演唱会", "有声书",  "官方中文版", "完整版",
                                                      "第3季",  "无损音乐"};
constexpr std::array<std::string_view, 10> kQualities = {
    "1080p", "720p",     "4K HDR",   "WEB-DL",   "BluRay x264",
    "FLAC",  "MP3 320k", "ISO 镜像", "国语中字", "双语字幕"};
constexpr std::array<std::string_view, 6> kExtensions = {".mkv", ".mp4",  ".iso",
                                                         ".zip", ".flac", ".rar"};
constexpr std::array<std::string_view, 6> kKinds = {"视频",   "视频", "镜像",
                                                    "压缩包", "音乐", "压缩包"};

std::string name_after(Mix& mix) {
  if (mix.below(4) == 0) {
    return format(".S%02dE%02d.", 1 + mix.below(6), 1 + mix.below(24)) +
           std::string(mix.pick(kQualities));
  }
  return " " + std::string(mix.pick(kTopics)) + " " + format("%d", 1990 + mix.below(35)) + " " +
         std::string(mix.pick(kQualities));
}

// Sizes in every unit the sites print, mostly with a space before the unit.
std::string size_text(Mix& mix) {
  std::string size;
  const int kind = mix.below(20);
  if (kind == 0) {
    size = format("%d B", 100 + mix.below(924));
  } else if (kind <= 3) {
    size = mix.below(2) ? format("%d KB", 1 + mix.below(1023))
                        : format("%.1f KB", (10 + mix.below(10000)) / 10.0);
  } else if (kind <= 10) {
    size = mix.below(3) == 0 ? format("%d MB", 100 * (1 + mix.below(9)))
                             : format("%.1f MB", (10 + mix.below(10000)) / 10.0);
  } else if (kind <= 18) {
    size = mix.below(2) ? format("%.1f GB", (10 + mix.below(500)) / 10.0)
                        : format("%.2f GB", (100 + mix.below(5000)) / 100.0);
  } else {
    size = format("%.1f TB", (10 + mix.below(40)) / 10.0);
  }
  if (mix.below(8) == 0) size.erase(size.find(' '), 1);
  return size;
}

std::string hash_text(Mix& mix) {
  const uint64_t a = mix.next(), b = mix.next(), c = mix.next();
  return format("%016llx%016llx%08llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b), static_cast<unsigned long long>(c >> 32));
}

// Engine 3 writes the keyword raw in its links, as its site does, unless the
// keyword holds ASCII that a link cannot carry; then it writes it
// percent-encoded. The readers of its count accept both forms.
std::string engine3_link_keyword(std::string_view keyword) {
  for (unsigned char c : keyword) {
    const bool plain = c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
    if (!plain) return encode_keyword(keyword);
  }
  return std::string(keyword);
}

// Collects the lines of a page with the site's line end.
class PageWriter {
 public:
  explicit PageWriter(std::string_view eol) : eol_(eol) {}
  PageWriter& line(std::string_view text) {
    out_ += text;
    out_ += eol_;
    return *this;
  }
  std::string gbk() const { return utf8_to_gbk(out_); }
  const std::string& text() const { return out_; }

 private:
  std::string_view eol_;
  std::string out_;
};

struct PageContext {
  int engine;
  std::string_view keyword;
  int page;
  int hits;
  int last_page;
  std::span<const DemoTorrent> swarm;
  int first_index() const { return (page - 1) * kDemoRowsPerPage; }
  DemoHit hit(int index) const { return demo_hit(engine, keyword, index, swarm); }
  int rows() const { return demo_rows_on_page(engine, hits, page); }
};

std::string engine1_link(std::string_view keyword, int page, std::string_view text) {
  return "<a href=\"/list/" + encode_keyword(keyword) + "-s1d-" + std::to_string(page) +
         ".html\">" + std::string(text) + "</a>";
}

std::string engine1_page(const PageContext& c) {
  PageWriter w("\r\n");
  w.line("<!DOCTYPE html>").line("<html>").line("<head>");
  w.line("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />");
  w.line("<title>磁力种子搜索 - 第" + std::to_string(c.page) + "页</title>");
  w.line("</head>").line("<body>").line("<div class=\"nav\"><a href=\"/\">首页</a></div>");
  if (c.hits <= 0) {
    w.line("<div class=\"tips\">抱歉，没有相关的结果。</div>").line("</body>").line("</html>");
    return w.gbk();
  }
  w.line("<div class=\"tips\">共找到 " + std::to_string(c.hits) + " 条结果，用时 0.02 秒</div>");
  w.line("<ul class=\"list\">");
  const std::string keyword = page_text(c.keyword);
  for (int i = 0; i < c.rows(); ++i) {
    const DemoHit hit = c.hit(c.first_index() + i);
    const std::string name = hit.name_before + keyword + hit.name_after;
    w.line("<li>");
    w.line("<div class=\"dt\"><a title=\"" + name + "\" target=\"_blank\" href=\"/info/" +
           hit.hash + "\">" + name + "</a></div>");
    w.line("<div class=\"dd\">文件数:<span>" + std::to_string(hit.files) + "</span> 大小:<span>" +
           hit.size + "</span> 创建时间:<span>" + hit.date + "</span></div>");
    w.line("</li>");
  }
  w.line("</ul>");
  std::string pages = "<div class=\"pages\">";
  if (c.page > 1) pages += engine1_link(c.keyword, c.page - 1, "上一页") + " ";
  pages += "<span class=\"current\">" + std::to_string(c.page) + "</span>";
  if (c.page < c.last_page) pages += " " + engine1_link(c.keyword, c.page + 1, "下一页");
  w.line(pages + "</div>").line("</body>").line("</html>");
  return w.gbk();
}

std::string engine2_link(std::string_view keyword, int page, std::string_view text) {
  return "<a href=\"/search/" + encode_keyword(keyword) + "/" + std::to_string(page) +
         "-1.html\">" + std::string(text) + "</a>";
}

std::string engine2_page(const PageContext& c) {
  PageWriter w("\r\n");
  w.line("<!DOCTYPE html>").line("<html>");
  w.line("<head><meta charset=\"gbk\"><title>搜索结果 - 第" + std::to_string(c.page) +
         "页</title></head>");
  w.line("<body>");
  if (c.hits <= 0) {
    w.line("<div class=\"search-statu\"><span>没有相关的结果</span></div>");
    w.line("</body>").line("</html>");
    return w.gbk();
  }
  w.line("<div class=\"search-statu\"><span>大约 " + std::to_string(c.hits) +
         " 条结果</span></div>");
  const std::string keyword = "<b>" + page_text(c.keyword) + "</b>";
  for (int i = 0; i < c.rows(); ++i) {
    const int index = c.first_index() + i;
    const DemoHit hit = c.hit(index);
    const std::string name = hit.name_before + keyword + hit.name_after;
    const size_t kind = static_cast<size_t>(hit.files) % kExtensions.size();
    w.line("<div class=\"search-item\">");
    w.line("<div class=\"item-title\"><h3><a href=\"/wiki/" + hit.hash +
           ".html\" target=\"_blank\">" + name + "</a></h3></div>");
    w.line("<div class=\"item-list\"><ul><li>" + name + std::string(kExtensions[kind]) +
           "</li></ul></div>");
    w.line("<div class=\"item-bar\"><span class=\"cpill blue-pill\">" + std::string(kKinds[kind]) +
           "</span><span>创建时间：" + hit.date +
           "</span><span>文件大小：<b class=\"cpill yellow-pill\">" + hit.size +
           "</b></span><span>文件数：" + std::to_string(hit.files) + "</span></div>");
    w.line("</div>");
  }
  std::string pages = "<div class=\"bottom-pager\">";
  if (c.page > 1) pages += engine2_link(c.keyword, c.page - 1, "上一页");
  if (c.page < c.last_page) pages += engine2_link(c.keyword, c.page + 1, "下一页");
  w.line(pages + "</div>").line("</body>").line("</html>");
  return w.gbk();
}

std::string engine3_item(std::string_view link_keyword, int page, std::string_view text) {
  return "<li><a href='/search/" + std::string(link_keyword) + "_ctime_" + std::to_string(page) +
         ".html'>" + std::string(text) + "</a></li>";
}

std::string engine3_page(const PageContext& c) {
  PageWriter w("\n");
  w.line("<!DOCTYPE html>").line("<html lang=\"zh-CN\">").line("<head>");
  w.line("<meta charset='gbk'>");
  w.line("<title>搜索结果 - 第" + std::to_string(c.page) + "页</title>");
  w.line("</head>").line("<body>").line("<div class=\"container\">");
  if (c.hits <= 0) {
    w.line("<div class=\"alert\">抱歉，没有相关的结果。</div>");
    w.line("</div>").line("</body>").line("</html>");
    return w.gbk();
  }
  const std::string keyword = "<span class=\"highlight\">" + page_text(c.keyword) + "</span>";
  for (int i = 0; i < c.rows(); ++i) {
    const DemoHit hit = c.hit(c.first_index() + i);
    w.line("<div class=\"media\">").line("<div class=\"media-body\">");
    w.line("<h4 class=\"media-heading\"><a href=\"/" + hit.hash + ".html\">" + hit.name_before +
           keyword + hit.name_after + "</a></h4>");
    w.line("\t\t\t\t").line("\t\t\t\t<div class=\"media-more\">");
    w.line("\t\t\t\t<cite>创建日期：</cite><span class=\"label label-success\">" + hit.date +
           "&nbsp;&nbsp;&nbsp;</span>");
    w.line("\t\t\t\t<cite>文件大小：</cite><span class=\"label label-warning\">" + hit.size +
           "&nbsp;&nbsp;&nbsp;</span>");
    w.line("\t\t\t\t<cite>访问热度：</cite><span class=\"label label-primary\">" +
           std::to_string(hit.heat) + "&nbsp;&nbsp;&nbsp;</span>");
    w.line("\t\t\t\t</div>").line("</div>").line("</div>");
  }
  const std::string link = engine3_link_keyword(c.keyword);
  std::string pages = "<ul class=\"pagination\">" + engine3_item(link, 1, "首页");
  if (c.page > 1) pages += engine3_item(link, c.page - 1, "上一页");
  if (c.page < c.last_page) {
    pages += engine3_item(link, c.page + 1, "下一页") + engine3_item(link, c.last_page, "尾页");
  }
  w.line(pages + "</ul>").line("</div>").line("</body>").line("</html>");
  return w.gbk();
}

// Percent-encodes every byte but ASCII letters, digits and "-._~"; a space
// becomes "+" when `space_as_plus`, as a form writes its query.
std::string uri_encode(std::string_view text, bool space_as_plus) {
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ' && space_as_plus) {
      out.push_back('+');
    } else {
      out += '%';
      append_hex_byte(out, c);
    }
  }
  return out;
}

// Engine 4's texts: HTML-escaped, with "é" as a named character reference.
std::string engine4_text(std::string_view text) {
  return replace_all(page_text(text), "é", "&eacute;");
}

// The relative address of engine 4's page `page` as its search form writes
// it, "&" written as "&amp;" as in an attribute.
std::string engine4_address(std::string_view keyword, int page) {
  return "/search?q=" + uri_encode(keyword, true) +
         "&amp;offset=" + std::to_string((page - 1) * kDemoRowsPerPage);
}

// The text of a row's name link: the name between blanks and line breaks,
// the keyword in <b>, the last space after it a line break.
std::string engine4_name(const DemoHit& hit, std::string_view keyword) {
  std::string after = engine4_text(hit.name_after);
  if (const size_t space = after.rfind(' '); space != std::string::npos) {
    after.replace(space, 1, "\n      ");
  }
  return "\n      " + engine4_text(hit.name_before) + "<b>" + engine4_text(keyword) + "</b>" +
         after + "\n    ";
}

void engine4_row(PageWriter& w, const DemoHit& hit, std::string_view keyword) {
  w.line("<tr class=\"torrent\">").line("  <td class=\"name\">");
  w.line("    <a class=\"name\" href=\"/torrent/" + std::to_string(hit.heat * 1000 + hit.files) +
         "\">" + engine4_name(hit, keyword) + "</a>");
  w.line("  </td>");
  w.line("  <td class=\"size\">" + hit.size + "</td>");
  w.line("  <td class=\"date\">" + hit.date + "</td>");
  if (hit.hash.empty()) {
    w.line("  <td class=\"magnet\"><span class=\"gone\">已删除</span></td>");
  } else {
    w.line("  <td class=\"magnet\"><a href=\"" +
           replace_all(demo_magnet_link(hit, keyword), "&", "&amp;") +
           "\" title=\"磁力链接\">磁力</a></td>");
  }
  w.line("</tr>");
}

// Links to the page before and after, without a count or a last page.
void engine4_pager(PageWriter& w, const PageContext& c) {
  w.line("<nav class=\"pager\">");
  if (c.page > 1) {
    w.line("<a class=\"prev\" href=\"" + engine4_address(c.keyword, c.page - 1) +
           "\">&laquo; 上一页</a>");
  }
  w.line("<span class=\"current\">第 " + std::to_string(c.page) + " 页</span>");
  if (c.page < c.last_page) {
    w.line("<a class=\"next\" href=\"" + engine4_address(c.keyword, c.page + 1) +
           "\">下一页 &raquo;</a>");
  }
  w.line("</nav>");
}

std::string engine4_page(const PageContext& c) {
  PageWriter w("\n");
  const std::string keyword = engine4_text(c.keyword);
  w.line("<!DOCTYPE html>").line("<html lang=\"zh-CN\">").line("<head>");
  w.line("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">");
  w.line("<title>" + keyword + " - 引擎4</title>");
  w.line("<link rel=\"stylesheet\" href=\"/static/site.css\">");
  w.line("</head>").line("<body>");
  w.line("<header class=\"top\"><a class=\"logo\" href=\"/\">引擎4</a>");
  w.line(
      "<form class=\"search\" action=\"/search\" method=\"get\"><input type=\"search\" "
      "name=\"q\" value=\"" +
      keyword + "\"><button type=\"submit\">搜索</button></form>");
  w.line("</header>").line("<main>");
  if (c.hits <= 0) {
    w.line("<p class=\"empty\">没有找到与“" + keyword + "”相关的结果。</p>");
  } else {
    w.line("<table class=\"results\">");
    w.line("<thead><tr><th>名称</th><th>大小</th><th>日期</th><th>磁力</th></tr></thead>");
    w.line("<tbody>");
    for (int i = 0; i < c.rows(); ++i) {
      engine4_row(w, c.hit(c.first_index() + i), c.keyword);
    }
    w.line("</tbody>").line("</table>");
    engine4_pager(w, c);
  }
  w.line("</main>").line("<footer>引擎4 · 磁力链接索引</footer>").line("</body>").line("</html>");
  return w.text();
}

std::optional<int> page_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 7 || digits.front() == '0') return std::nullopt;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > kDemoMaxPage) return std::nullopt;
  return n;
}

// `text` with its escapes decoded; nothing when a "%" lacks its two hex digits.
std::optional<std::string> strict_percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_digit_value(text[i + 1]), low = hex_digit_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::optional<DemoPageRequest> make_request(int engine, std::string_view keyword,
                                            std::string_view digits) {
  const std::optional<int> page = page_number(digits);
  if (keyword.empty() || !page) return std::nullopt;
  const std::optional<std::string> bytes = strict_percent_decode(keyword);
  if (!bytes) return std::nullopt;
  return DemoPageRequest{engine, gbk_to_utf8(*bytes), *page};
}

// Engine 4's offset: "0", or a multiple of kDemoRowsPerPage without leading
// zeros; gives the page it starts.
std::optional<int> offset_page(std::string_view digits) {
  if (digits == "0") return 1;
  if (digits.empty() || digits.size() > 8 || digits.front() == '0') return std::nullopt;
  int offset = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    offset = offset * 10 + (c - '0');
  }
  if (offset % kDemoRowsPerPage != 0 || offset / kDemoRowsPerPage + 1 > kDemoMaxPage) {
    return std::nullopt;
  }
  return offset / kDemoRowsPerPage + 1;
}

// Reads engine 4's query: "q" and "offset", each exactly once, in any order;
// other parameters are ignored.
std::optional<DemoPageRequest> parse_engine4_query(std::string_view query) {
  std::optional<std::string_view> keyword, offset;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, equals);
    std::optional<std::string_view>* slot =
        name == "q" ? &keyword : (name == "offset" ? &offset : nullptr);
    if (slot == nullptr) continue;
    if (*slot) return std::nullopt;
    *slot = pair.substr(equals + 1);
  }
  if (!keyword || !offset) return std::nullopt;
  const std::optional<int> page = offset_page(*offset);
  const std::optional<std::string> text = strict_percent_decode(replace_all(*keyword, "+", " "));
  if (!page || !text || text->empty() || !is_valid_utf8(*text)) return std::nullopt;
  return DemoPageRequest{4, *text, *page};
}

bool strip_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

// Splits "<kw><separator><digits>" at the last separator.
std::optional<DemoPageRequest> split_last(int engine, std::string_view text,
                                          std::string_view separator) {
  const size_t at = text.rfind(separator);
  if (at == std::string_view::npos) return std::nullopt;
  return make_request(engine, text.substr(0, at), text.substr(at + separator.size()));
}

}  // namespace

std::string DemoHit::name(std::string_view keyword) const {
  return name_before + std::string(keyword) + name_after;
}

bool demo_hit_is_repeat(int index) { return index >= 17 && index % 10 == 7; }

bool demo_hit_is_shared(int index) { return index % 5 == 2 && !demo_hit_is_repeat(index); }

bool demo_hit_is_removed(int index) {
  return index % 9 == 8 && !demo_hit_is_shared(index) && !demo_hit_is_repeat(index);
}

std::string demo_magnet_link(const DemoHit& hit, std::string_view keyword) {
  if (hit.hash.empty()) return "";
  std::string link =
      std::string(kMagnetPrefix) + hit.hash + "&dn=" + uri_encode(hit.name(keyword), false);
  for (const std::string& tracker : hit.trackers) link += "&tr=" + uri_encode(tracker, false);
  return link;
}

namespace {

constexpr std::array<std::string_view, 2> kAmpersandEndings = {" Tom & Jerry", " Rock & Roll"};
constexpr std::array<std::string_view, 2> kApostropheEndings = {" Director's Cut",
                                                                " Collector's Edition"};
constexpr std::array<std::string_view, 2> kAccentEndings = {" Amélie", " Café Society"};
constexpr std::array<std::string_view, 4> kTrackers = {
    "udp://tracker.alpha.invalid:1337/announce", "udp://open.beta.invalid:6969/announce",
    "http://tracker.gamma.invalid:80/announce", "https://tracker.delta.invalid/announce"};

// What engine 4 adds to a hit: an ending by the hit's place (none on shared
// hits, which keep every engine's name), two to four trackers, and no hash
// for a removed torrent.
void add_engine4_details(DemoHit& hit, Mix& mix, int index) {
  if (!demo_hit_is_shared(index)) {
    switch (index % 5) {
      case 0:
        hit.name_after += mix.pick(kAmpersandEndings);
        break;
      case 1:
        hit.name_after += mix.pick(kApostropheEndings);
        break;
      case 3:
        hit.name_after += mix.pick(kAccentEndings);
        break;
      default:
        break;
    }
  }
  const int count = 2 + mix.below(3);
  const int first = mix.below(static_cast<int>(kTrackers.size()));
  for (int i = 0; i < count; ++i) {
    hit.trackers.emplace_back(kTrackers[static_cast<size_t>(first + i) % kTrackers.size()]);
  }
  if (demo_hit_is_removed(index)) hit.hash.clear();
}

}  // namespace

DemoHit demo_hit(int engine, std::string_view keyword, int index) {
  if (demo_hit_is_repeat(index)) return demo_hit(engine, keyword, index - 12);
  const bool shared = demo_hit_is_shared(index);
  // Engine 0's hit is the one every engine lists.
  Mix mix(hit_seed(shared ? 0 : engine, keyword, index));
  DemoHit hit;
  hit.name_before = std::string(mix.pick(kLeads));
  hit.name_after = name_after(mix);
  hit.size = size_text(mix);
  hit.hash = hash_text(mix);
  hit.date = format("%04d-%02d-%02d", 2010 + mix.below(15), 1 + mix.below(12), 1 + mix.below(28));
  hit.files = 1 + mix.below(300);
  hit.heat = mix.below(100000);
  // The shared hit's hash as engines 2 and 3 write it.
  if (shared && (engine == 2 || engine == 3)) {
    hit.hash = info_hash_text(*parse_info_hash(hit.hash),
                              engine == 2 ? InfoHashForm::kUpperHex : InfoHashForm::kUpperBase32);
  }
  if (engine == 4) add_engine4_details(hit, mix, index);
  return hit;
}

int demo_swarm_place(int index, size_t swarm_size) {
  if (!demo_hit_is_shared(index)) return -1;
  const size_t place = static_cast<size_t>(index / 5);
  return place < swarm_size ? static_cast<int>(place) : -1;
}

DemoHit demo_hit(int engine, std::string_view keyword, int index,
                 std::span<const DemoTorrent> swarm) {
  DemoHit hit = demo_hit(engine, keyword, index);
  const int place = demo_swarm_place(index, swarm.size());
  if (place < 0) return hit;
  const DemoTorrent& torrent = swarm[static_cast<size_t>(place)];
  hit.hash = engine == 2 ? info_hash_text(*parse_info_hash(torrent.hash), InfoHashForm::kUpperHex)
             : engine == 3
                 ? info_hash_text(*parse_info_hash(torrent.hash), InfoHashForm::kUpperBase32)
                 : torrent.hash;
  if (engine == 4) hit.trackers = {torrent.tracker};
  return hit;
}

int demo_page_count(int engine, int hits) {
  if (hits <= 0) return 0;
  if (engine == 3 || engine == 4) return (hits + kDemoRowsPerPage - 1) / kDemoRowsPerPage;
  return hits / kDemoRowsPerPage + 1;
}

int demo_rows_on_page(int engine, int hits, int page) {
  if (page < 1 || page > demo_page_count(engine, hits)) return 0;
  return std::min(kDemoRowsPerPage, hits - (page - 1) * kDemoRowsPerPage);
}

std::string demo_page(int engine, std::string_view keyword, int page, int hits,
                      std::span<const DemoTorrent> swarm) {
  const PageContext context{engine, keyword, page, hits, demo_page_count(engine, hits), swarm};
  switch (engine) {
    case 1:
      return engine1_page(context);
    case 2:
      return engine2_page(context);
    case 4:
      return engine4_page(context);
    default:
      return engine3_page(context);
  }
}

const char* demo_page_content_type(int engine) {
  return engine == 4 ? "text/html; charset=utf-8" : "text/html; charset=gbk";
}

std::optional<DemoPageRequest> parse_demo_target(std::string_view target) {
  const size_t question = target.find('?');
  std::string_view rest = target.substr(0, question);
  if (rest == "/search") {
    if (question == std::string_view::npos) return std::nullopt;
    return parse_engine4_query(target.substr(question + 1));
  }
  if (rest.starts_with("/list/")) {
    rest.remove_prefix(6);
    if (!strip_suffix(rest, ".html")) return std::nullopt;
    return split_last(1, rest, "-s1d-");
  }
  if (!rest.starts_with("/search/")) return std::nullopt;
  rest.remove_prefix(8);
  std::string_view engine2 = rest;
  if (strip_suffix(engine2, "-1.html")) {
    const size_t slash = engine2.find('/');
    if (slash != std::string_view::npos && slash == engine2.rfind('/')) {
      return split_last(2, engine2, "/");
    }
  }
  if (!strip_suffix(rest, ".html")) return std::nullopt;
  return split_last(3, rest, "_ctime_");
}

}  // namespace korvane
