#include "web/html_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct HtmlTextCase {
  const char* html;
  const char* text;
};

class HtmlText : public testing::TestWithParam<HtmlTextCase> {};

TEST_P(HtmlText, ReadsTheFragmentAsABrowserShowsIt) {
  EXPECT_EQ(html_to_text(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlText,
    testing::Values(
        // References: named (old and new ones), decimal, hex, legacy without ";".
        HtmlTextCase{"Tom &amp; Jerry", "Tom & Jerry"},
        HtmlTextCase{"Marulk&#39;s &#x41;&#X42;", "Marulk's AB"},
        HtmlTextCase{"&Aacute;lbum &eacute;t&eacute; &quot;x&quot;", "Álbum été \"x\""},
        HtmlTextCase{"&NotEqualTilde; &bigstar; &lt;b&gt;", "≂̸ ★ <b>"},
        HtmlTextCase{"AT&T &amp &copy 2019", "AT&T & © 2019"},
        HtmlTextCase{"&unknownentity; &#0; &#xD800;", "&unknownentity; \uFFFD \uFFFD"},
        // Markup inside a name: tags go, their text stays; comments go.
        HtmlTextCase{"Ubuntu <b>22.04</b> <span class=\"hl\">Desktop</span>",
                     "Ubuntu 22.04 Desktop"},
        HtmlTextCase{"a<span style=\"display:none\"></span>b<!-- c -->d", "abd"},
        HtmlTextCase{"one<br>two<br/>three", "one two three"},
        HtmlTextCase{"<script>x()</script>name", "name"},
        // White space: runs collapse, ends trimmed, no-break spaces too.
        HtmlTextCase{"  \r\n  Name \t with\n\n spaces  ", "Name with spaces"},
        HtmlTextCase{"a&nbsp;&nbsp;b\u00A0", "a b"},
        // Text that only looks like markup stays.
        HtmlTextCase{"a < b > c", "a < b > c"}, HtmlTextCase{"Movie <2019>", "Movie <2019>"},
        HtmlTextCase{"", ""}, HtmlTextCase{"电影 &amp; 音乐", "电影 & 音乐"}));

}  // namespace
}  // namespace korvane
