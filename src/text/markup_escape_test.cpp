#include "text/markup_escape.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(MarkupEscape, EscapesMarkupAndControlsAndReplacesBrokenUtf8) {
  const struct {
    Markup kind;
    std::string in;
    std::string out;
  } cases[] = {
      {Markup::kXml, "a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {Markup::kHtml, "a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&#39;"},
      {Markup::kXml, "中文 ok", "中文 ok"},
      {Markup::kHtml, "中文 ok", "中文 ok"},
      // XML 1.0 has no place for most C0 controls; a page shows them as references.
      {Markup::kXml, std::string("a\x01\x1f") + "b\tc\n\x7f", "ab\tc\n\x7f"},
      {Markup::kHtml, std::string("a\x01\x1f") + "b\tc\n\x7f", "a&#1;&#31;b&#9;c&#10;&#127;"},
      {Markup::kXml, "bad \xff byte", "bad \xEF\xBF\xBD byte"},
      // A sequence cut short is one ill-formed character.
      {Markup::kXml, "cut \xE4\xB8", "cut \xEF\xBF\xBD"},
      {Markup::kXml, "overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {Markup::kXml, "surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {Markup::kXml, "not a character \xEF\xBF\xBF", "not a character \xEF\xBF\xBD"},
      {Markup::kHtml, "bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {Markup::kXml, "</title><script>", "&lt;/title&gt;&lt;script&gt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_markup(c.in, c.kind), c.out) << c.in;
  }
}

}  // namespace
}  // namespace korvane
