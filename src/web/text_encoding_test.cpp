/*
 * Checks the page-decoding functions against fixed byte strings and the UTF-8 text each must
 * produce. decode_page is driven through case tables for how it picks a charset: byte-order mark,
 * the Content-Type label read by content_type_charset, the meta label found by declared_charset in
 * the first 1024 bytes, the caller's fallback, then GBK. A declared UTF-8 that the bytes
 * contradict is passed over for the next source. decode_bytes is checked label by label, including
 * whether it reports the label as known, and for returning well-formed UTF-8 byte for byte. The
 * GBK and UTF-16 helpers get round-trip and edge-input checks, and a last test runs decode_page on
 * four threads at once.
 */
#include "web/text_encoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using namespace std::string_literals;

const std::string kGbkChinese = "\xd6\xd0\xce\xc4";  // 中文
// Each undecodable byte or cut-off sequence in the expectations below becomes this one three-byte
// sequence.
const std::string kReplacement = "\xef\xbf\xbd";     // U+FFFD

TEST(TextEncodingTest, DecodePage) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  // 1100 spaces push the declaration that follows past byte 1024, so decode_page reads the body as
  // GBK, as if nothing were declared.
  const std::string far_away(1100, ' ');
  // Each case gives a raw body and the UTF-8 text decode_page must return when given the body
  // alone; the "s" literals keep embedded zero bytes that a plain char pointer would cut off.
  const Case cases[] = {
      {"no declaration is GBK", "<p>" + kGbkChinese, "<p>中文"},
      {"gbk, double quotes", R"(<meta charset="gbk">)" + kGbkChinese,
       R"(<meta charset="gbk">中文)"},
      {"GB2312 in capitals, unquoted",
       "<META http-equiv=Content-Type content=text/html;charset=GB2312>" + kGbkChinese,
       "<META http-equiv=Content-Type content=text/html;charset=GB2312>中文"},
      {"utf-8 in single quotes", "<meta charset='utf-8'>中文😀한국",
       "<meta charset='utf-8'>中文😀한국"},
      {"UTF-8 inside content",
       R"(<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">é)",
       R"(<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">é)"},
      {"big5", "<meta charset=big5>\xa4\xa4\xa4\xe5", "<meta charset=big5>中文"},
      {"shift_jis", "<meta charset=\"Shift_JIS\">\x93\xfa\x96\x7b",
       "<meta charset=\"Shift_JIS\">日本"},
      {"iso-8859-1 is windows-1252", "<meta charset=iso-8859-1>\x80\xe9",
       "<meta charset=iso-8859-1>€é"},
      {"declaration after byte 1024 ignored", far_away + "<meta charset=\"utf-8\">" + kGbkChinese,
       far_away + "<meta charset=\"utf-8\">中文"},
      {"meta and charset on different lines",
       "<meta http-equiv=\"Content-Type\"\r\ncontent=\"charset=utf-8\">" + kGbkChinese,
       "<meta http-equiv=\"Content-Type\"\r\ncontent=\"charset=utf-8\">中文"},
      {"unknown name is GBK", "<meta charset=\"x-no-such-set\">" + kGbkChinese,
       "<meta charset=\"x-no-such-set\">中文"},
      // A declaration that does not fit the bytes, while GBK does, is not believed.
      {"declares UTF-8 but is GBK", "<meta charset=utf-8>" + kGbkChinese + "\xb5\xe7\xd3\xb0",
       "<meta charset=utf-8>中文电影"},
      {"declares UTF-8, fits neither", "<meta charset=utf-8>é\xff",
       "<meta charset=utf-8>é" + kReplacement},
      {"zero byte kept", "\xd6\xd0\0\xce\xc4"s, "中\0文"s},
      {"zero byte kept with a declaration", "<meta charset=utf-8>a\0b"s,
       "<meta charset=utf-8>a\0b"s},
      {"invalid GBK bytes",
       "a\xff"
       "b\xd6 c\xd6",
       "a" + kReplacement + "b" + kReplacement + " c" + kReplacement},
      {"empty body", "", ""},
  };
  for (const Case& c : cases) {
    // Names the case in any failure message, since every case shares the one EXPECT line below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_page(c.body), c.text);
  }
}

// The charset comes from the first source that names a known one: a
// byte-order mark, the Content-Type, the <meta> declaration, the caller's
// fallback, GBK.
TEST(TextEncodingTest, DecodePageTakesTheCharsetSourcesInOrder) {
  struct Case {
    const char* name;
    std::string content_type;
    std::string body;
    std::string fallback;
    std::string text;
  };
  const std::string big5_chinese = "\xa4\xa4\xa4\xe5";  // 中文, also valid GBK bytes
  // The Big5 cases use bytes that GBK also accepts, so they show which of two competing labels
  // won, not merely that the bytes decode.
  const Case cases[] = {
      {"UTF-8 mark beats header and meta, and is dropped", "text/html; charset=gbk",
       "\xEF\xBB\xBF<meta charset=gbk>中文", "gbk", "<meta charset=gbk>中文"},
      {"UTF-16LE mark", "text/html; charset=utf-8", "\xFF\xFE\x2d\x4e\x87\x65<\0"s, "gbk", "中文<"},
      {"UTF-16BE mark", "", "\xFE\xFF\x4e\x2d\x65\x87\0<"s, "gbk", "中文<"},
      {"header alone, UTF-8 page", "text/html; charset=utf-8", "<p>中文</p>", "gbk", "<p>中文</p>"},
      {"header beats meta", "text/html; charset=utf-8", "<meta charset=gbk>中文", "gbk",
       "<meta charset=gbk>中文"},
      {"header big5 beats meta gbk", "text/html;charset=big5", "<meta charset=gbk>" + big5_chinese,
       "gbk", "<meta charset=gbk>中文"},
      {"header quoted, any case", "TEXT/HTML; CharSet=\"UTF-8\"", "中文", "gbk", "中文"},
      {"header in single quotes", "text/html; charset='Big5'", big5_chinese, "gbk", "中文"},
      {"meta beats fallback", "text/html", "<meta charset=big5>" + big5_chinese, "utf-8",
       "<meta charset=big5>中文"},
      {"fallback when nothing is declared", "", "中文", "utf-8", "中文"},
      {"unknown header label falls through to meta", "text/html; charset=x-no-such-set",
       "<meta charset=big5>" + big5_chinese, "gbk", "<meta charset=big5>中文"},
      {"unknown header and meta fall through to fallback", "text/html; charset=nope",
       "<meta charset=nope2>" + big5_chinese, "big5", "<meta charset=nope2>中文"},
      {"unknown fallback is GBK", "", kGbkChinese, "nope", "中文"},
      // A server-wide "charset=utf-8" in front of older pages: the bytes
      // belie it, the next source is asked.
      {"header UTF-8 over GBK bytes, meta gbk", "text/html; charset=utf-8",
       "<meta charset=gbk>" + kGbkChinese, "utf-8", "<meta charset=gbk>中文"},
      {"header UTF-8 over Big5 bytes, meta big5", "text/html; charset=utf-8",
       "<meta charset=big5>" + big5_chinese, "gbk", "<meta charset=big5>中文"},
      {"header UTF-8 over GBK bytes, no meta", "text/html; charset=utf-8", kGbkChinese, "gbk",
       "中文"},
      {"header UTF-8 over GBK bytes, meta utf-8", "text/html; charset=utf-8",
       "<meta charset=utf-8>" + kGbkChinese, "utf-8", "<meta charset=utf-8>中文"},
      {"header UTF-8, bytes fit neither", "text/html; charset=utf-8", "é\xff", "gbk",
       "é" + kReplacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The header label first passes through content_type_charset, so these cases also rest on its
    // parsing; an empty content_type gives an empty label.
    EXPECT_EQ(decode_page(c.body, c.fallback, content_type_charset(c.content_type)), c.text);
  }
}

TEST(TextEncodingTest, ContentTypeCharset) {
  // Quotes and backslash escapes are removed from values, the parameter name matches in any case,
  // a charset inside another parameter's quoted value is skipped, and an empty or absent parameter
  // gives an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"text/html; charset=utf-8", "utf-8"},
      {"text/html;charset=UTF-8", "UTF-8"},
      {"text/html; CHARSET=\"GBK\"", "GBK"},
      {"text/html; charset='big5'", "big5"},
      {"text/html; charset = gb2312 ; level=1", "gb2312"},
      {"text/html; charset=\"a\\\"b\"", "a\"b"},  // an escape inside quotes
      {"text/html; title=\"x;charset=big5\"; charset=utf-8", "utf-8"},
      {"text/html; charset=utf-8; charset=gbk", "utf-8"},  // the first counts
      {"text/html; xcharset=gbk", ""},
      {"text/html; charset=", ""},
      {"text/html", ""},
      {"", ""},
  };
  for (const auto& [content_type, charset] : cases) {
    EXPECT_EQ(content_type_charset(content_type), charset) << content_type;
  }
}

TEST(TextEncodingTest, DeclaredCharset) {
  EXPECT_EQ(declared_charset("<head><meta charset='gb2312'>"), "gb2312");
  EXPECT_EQ(declared_charset("<head><meta charset=gb2312>"), "gb2312");
  EXPECT_EQ(declared_charset(R"(<META CONTENT="text/html; CHARSET=UTF-8">)"), "UTF-8");
  // Non-ASCII GBK bytes before the tag, including inside another meta's content attribute, must
  // not stop or mislead the search for the later charset tag.
  EXPECT_EQ(declared_charset("<title>" + kGbkChinese + "</title><meta name=d content=\"" +
                             kGbkChinese + "\"><meta charset=big5>"),
            "big5");
  EXPECT_EQ(declared_charset("<html>no tag</html>"), "");
  EXPECT_EQ(declared_charset(""), "");
  // The whole tag must lie within the first 1024 bytes.
  const std::string tag = "<meta charset=utf-8>";
  // 1004 spaces plus the 20-byte tag end exactly at byte 1024, so the full label is found.
  EXPECT_EQ(declared_charset(std::string(1024 - tag.size(), ' ') + tag), "utf-8");
  // Here 1006 spaces put the tag at bytes 1006 to 1025; the first 1024 bytes end just after "<meta
  // charset=utf-", so the label read up to that cut is "utf-".
  EXPECT_EQ(declared_charset(std::string(1026 - tag.size(), ' ') + tag), "utf-");
}

TEST(TextEncodingTest, DecodeBytesLabels) {
  // known is what decode_bytes must report through its out-parameter; the cases with unknown
  // labels still expect GBK text.
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
    bool known;
  };
  const Case cases[] = {
      {"GBK", kGbkChinese, "中文", true},
      {"x-gbk", kGbkChinese, "中文", true},
      {"cp936", kGbkChinese, "中文", true},
      {"Gb18030", "\x81\x30\x81\x30", "\xc2\x80", true},  // a four-byte sequence
      {"gb2312", kGbkChinese, "中文", true},
      {"latin1", "\x80\xe9", "€é", true},
      {"US-ASCII", "\x80", "€", true},
      {" utf8 ", "\xe4\xb8\xad", "中", true},
      {"utf-8", "a\xff", "a" + kReplacement, true},
      {"iso-8859-7",
       "\xd2"
       "a",
       kReplacement + "a", true},  // unassigned byte
      {"", kGbkChinese, "中文", false},
      {"no-such-charset", kGbkChinese, "中文", false},
      {"utf-8,swaplfnl", kGbkChinese, "中文", false},  // no converter options
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starting the flag at the opposite of the expected value proves decode_bytes writes it rather
    // than leaving it untouched.
    bool known = !c.known;
    EXPECT_EQ(decode_bytes(c.bytes, c.label, &known), c.text);
    EXPECT_EQ(known, c.known);
  }
  EXPECT_EQ(decode_bytes("a", "nope"), "a");  // `known` may be left out
}

// Well-formed UTF-8 is taken as it is instead of going through ICU: the text
// must be the one ICU gives (its UTF-16 round trip), byte for byte.
TEST(TextEncodingTest, WellFormedUtf8IsTakenAsItIs) {
  const std::string cases[] = {
      "\xEF\xBB\xBFwith a byte order mark",
      "\xF0\x9F\x8E\x89 four bytes and U+FFFF \xEF\xBF\xBF and U+10FFFF \xF4\x8F\xBF\xBF",
      std::string(100, 'a') + "中文" + std::string(7, 'b'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // The ICU round trip is the reference: ASSERT_EQ ends this case if ICU itself would alter the
    // text, so the two checks that follow compare against text known to be ICU's own output.
    const std::string by_icu = utf16_to_text(text_to_utf16(text, /*drop_terminator=*/true));
    ASSERT_EQ(by_icu, text);
    EXPECT_EQ(decode_bytes(text, "UTF-8"), text);
    EXPECT_EQ(decode_page("<meta charset=\"utf-8\">" + text), "<meta charset=\"utf-8\">" + text);
  }
  // Built with an explicit length so the zero byte stays inside; well-formed UTF-8 holding a NUL
  // must come back whole, not cut at it.
  const std::string with_zero("a\0b", 3);
  EXPECT_EQ(decode_bytes(with_zero, "utf8"), with_zero);
}

TEST(TextEncodingTest, GbkRoundTrips) {
  EXPECT_EQ(utf8_to_gbk("中文abc"), kGbkChinese + "abc");
  EXPECT_EQ(gbk_to_utf8(kGbkChinese + "abc"), "中文abc");
  // Characters GBK lacks survive as GB18030 sequences instead of "?".
  for (const std::string& text : {"한국어"s, "😀"s, "a€b"s, "中\0文"s, ""s}) {
    SCOPED_TRACE(text);
    // A '?' in the GBK output would mark a replaced character; with none, converting back must
    // restore the input exactly, the embedded zero and the empty string included.
    const std::string gbk = utf8_to_gbk(text);
    EXPECT_EQ(gbk.find('?'), std::string::npos);
    EXPECT_EQ(gbk_to_utf8(gbk), text);
  }
  // Invalid UTF-8 turns into U+FFFD, not into nothing.
  EXPECT_EQ(gbk_to_utf8(utf8_to_gbk("a\xff"
                                    "b")),
            "a" + kReplacement + "b");
}

TEST(TextEncodingTest, Utf16Contracts) {
  // text_to_utf16 writes little-endian two-byte units plus a two-byte zero terminator unless its
  // second argument is true, so "abc" becomes six bytes and two zeros.
  EXPECT_EQ(text_to_utf16("abc"), "a\0b\0c\0\0\0"s);
  EXPECT_EQ(text_to_utf16("abc", true), "a\0b\0c\0"s);
  EXPECT_EQ(text_to_utf16(""), "");
  EXPECT_EQ(text_to_utf16("", true), "");
  // The first character takes one two-byte unit and the emoji a surrogate pair of two units, each
  // low byte first: six bytes in all.
  EXPECT_EQ(text_to_utf16("中😀", true), "\x2d\x4e\x3d\xd8\x00\xde"s);

  // utf16_to_text stops at the first zero unit, so "B" after it is dropped, and a leading zero
  // unit gives an empty result.
  EXPECT_EQ(utf16_to_text("A\0\0\0B\0"s), "A");
  EXPECT_EQ(utf16_to_text("A\0B\0"s), "AB");
  EXPECT_EQ(utf16_to_text("A\0B"s), "A");  // odd last byte ignored
  EXPECT_EQ(utf16_to_text(""), "");
  EXPECT_EQ(utf16_to_text("\0\0A\0"s), "");
  // A high surrogate followed by an ordinary unit, or by nothing, decodes to one replacement
  // character, and whatever follows is kept.
  EXPECT_EQ(utf16_to_text("\x00\xd8"
                          "A\0"s),
            kReplacement + "A");  // unpaired surrogate
  EXPECT_EQ(utf16_to_text("\x3d\xd8"s), kReplacement);
  EXPECT_EQ(utf16_to_text(text_to_utf16("中文😀한국")), "中文😀한국");
}

TEST(TextEncodingTest, DecodesOnManyThreadsAtOnce) {
  const std::string gbk_page = "<p>" + kGbkChinese;
  const std::string big5_page = "<meta charset=big5>\xa4\xa4\xa4\xe5";
  // Atomic because all four threads increment it at once.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Four threads each run 200 rounds of two decode_page calls, 1600 calls in all: one page read as
  // GBK by default and one read as Big5 by its declaration. Running in parallel must not change
  // either result.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (decode_page(gbk_page) != "<p>中文" ||
            decode_page(big5_page) != "<meta charset=big5>中文") {
          ++failures;
        }
      }
    });
  }
  // Every thread is joined before failures is read, so all of their increments are counted.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace korvane
