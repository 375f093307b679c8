#include "user/notice_page.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const NoticeMarkers kMarkers{"[版本]", "[公告]", "[下载地址]", "[校验码]", "[结束]"};
const std::string kSum(64, 'a');

TEST(NoticePage, ReadsFieldsBetweenTheirMarkerAndTheNextEndMarker) {
  const NoticePage page = read_notice_page(
      "<html>[公告]第一行\r\n第二行 [结束]\n[版本] 2.4\r\n[结束][下载地址]\n"
      "https://example.org/k[结束]\n[校验码]" +
          kSum + "[结束]</html>",
      kMarkers);
  EXPECT_TRUE(page.complete);
  EXPECT_EQ(page.version, "2.4");
  EXPECT_EQ(page.notice, "第一行\r\n第二行 ");  // the announcement as written
  EXPECT_EQ(page.address, "https://example.org/k");
  EXPECT_EQ(page.checksum, kSum);
}

TEST(NoticePage, MissingFieldsAndMissingEndMarker) {
  struct Case {
    const char* page;
    bool complete;
    const char* version;
    const char* notice;
  };
  const Case cases[] = {
      {"", false, "", ""},
      {"[版本]2.4", false, "", ""},                    // no end marker at all
      {"[公告]只有公告[结束]", true, "", "只有公告"},  // no version field
      {"[结束]", true, "", ""},
      {"[版本][结束][公告][结束]", true, "", ""},
      {"[版本]2.4[公告]x[结束]", true, "2.4[公告]x", "x"},  // fields share the end marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const NoticePage page = read_notice_page(c.page, kMarkers);
    EXPECT_EQ(page.complete, c.complete);
    EXPECT_EQ(page.version, c.version);
    EXPECT_EQ(page.notice, c.notice);
  }
}

TEST(NoticePage, WrittenPageReadsBack) {
  NoticePage fields{true, "2.5", "更新说明\n两行", "https://example.org/a b", kSum};
  const NoticePage back = read_notice_page(write_notice_page(fields, kMarkers), kMarkers);
  EXPECT_TRUE(back.complete);
  EXPECT_EQ(back.version, fields.version);
  EXPECT_EQ(back.notice, fields.notice);
  EXPECT_EQ(back.address, fields.address);
  EXPECT_EQ(back.checksum, fields.checksum);
  // A page of no fields still holds the end marker: it is complete.
  EXPECT_TRUE(read_notice_page(write_notice_page({}, kMarkers), kMarkers).complete);
}

TEST(NoticePage, TrustedAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/korvane", true},
      {"HTTPS://example.org:8443/k?x=1", true},
      {"https://[2001:db8::1]/k", true},
      {"http://127.0.0.1:8080/k", true},
      {"http://127.1.2.3/k", true},
      {"http://localhost/k", true},
      {"http://[::1]:99/k", true},
      {"http://example.org/k", false},
      {"http://127.0.0.1.example.org/k", false},
      {"http://127.0.0.1@example.org/k", false},  // the host is example.org
      {"http://example.org@127.0.0.1/k", false},  // credentials are refused
      {"http://127.0.0.256/k", false},
      {"http://0127.0.0.1/k", false},
      {"http://128.0.0.1/k", false},
      {"http://127.0.0.1:80x/k", false},
      {"http://[::1/k", false},
      {"ftp://127.0.0.1/k", false},
      {"file:///usr/bin/korvane", false},
      {"https://", false},
      {"https:///k", false},
      {"https://example.org/a b", false},
      {"https://example.org/\r\nHost: x", false},
      {"https://example.org\\@evil/", false},
      {"example.org/k", false},
      {"", false},
  };
  for (const auto& [url, trusted] : cases) {
    EXPECT_EQ(is_trusted_url(url), trusted) << url;
  }
}

TEST(NoticePage, ActionOfAPage) {
  const std::string https_notice = "https://example.org/notice";
  struct Case {
    const char* what;
    NoticePage page;
    std::string notice_url;
    NoticeAction action;
  };
  const std::string upper_sum(64, 'F');
  const Case cases[] = {
      {"no end marker",
       {false, "2.4", "", "https://e.org/k", kSum},
       https_notice,
       NoticeAction::kNothing},
      {"same version",
       {true, "2.3", "n", "https://e.org/k", kSum},
       https_notice,
       NoticeAction::kShowNotice},
      {"another version",
       {true, "2.4", "n", "https://e.org/k", kSum},
       https_notice,
       NoticeAction::kUpdate},
      {"an older version",
       {true, "2.2", "", "https://e.org/k", upper_sum},
       https_notice,
       NoticeAction::kUpdate},
      {"letter case counts",
       {true, "2.3B", "", "https://e.org/k", kSum},
       https_notice,
       NoticeAction::kUpdate},
      {"loopback over http",
       {true, "2.4", "", "http://127.0.0.1:1/k", kSum},
       "http://127.0.0.1:2/notice",
       NoticeAction::kUpdate},
      {"empty version",
       {true, "", "n", "https://e.org/k", kSum},
       https_notice,
       NoticeAction::kShowNotice},
      {"no address", {true, "2.4", "n", "", kSum}, https_notice, NoticeAction::kShowNotice},
      {"no checksum",
       {true, "2.4", "n", "https://e.org/k", ""},
       https_notice,
       NoticeAction::kShowNotice},
      {"short checksum",
       {true, "2.4", "n", "https://e.org/k", kSum.substr(1)},
       https_notice,
       NoticeAction::kShowNotice},
      {"checksum not hex",
       {true, "2.4", "n", "https://e.org/k", std::string(64, 'g')},
       https_notice,
       NoticeAction::kShowNotice},
      {"file over plain http",
       {true, "2.4", "n", "http://e.org/k", kSum},
       https_notice,
       NoticeAction::kShowNotice},
      {"page over plain http",
       {true, "2.4", "n", "https://e.org/k", kSum},
       "http://e.org/notice",
       NoticeAction::kShowNotice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(notice_action(c.page, "2.3", c.notice_url), c.action) << c.what;
  }
}

}  // namespace
}  // namespace korvane
