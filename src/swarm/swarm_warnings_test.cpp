#include "swarm/swarm_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr long long kMiB = 1 << 20;

struct WarningCase {
  const char* what;
  const char* name;
  std::vector<SwarmFile> files;
  const char* site_size;
  // The kinds expected, in order, and a text each warning must hold.
  std::vector<SwarmWarningKind> kinds;
  std::vector<const char*> texts;
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.what; }

class SwarmWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(SwarmWarnings, NamesWhereTheSwarmContradictsTheSite) {
  const WarningCase& c = GetParam();
  SwarmResult result;
  result.verdict = SwarmVerdict::kSeeded;
  result.name = c.name;
  result.files = c.files;
  for (const SwarmFile& file : c.files) result.size_bytes += file.size_bytes;
  const std::vector<SwarmWarning> warnings = swarm_warnings(result, c.site_size);
  std::vector<SwarmWarningKind> kinds;
  for (const SwarmWarning& w : warnings) kinds.push_back(w.kind);
  EXPECT_EQ(kinds, c.kinds);
  ASSERT_EQ(warnings.size(), c.texts.size());
  for (size_t i = 0; i < warnings.size(); ++i) {
    EXPECT_NE(warnings[i].text.find(c.texts[i]), std::string::npos) << warnings[i].text;
  }
}

using K = SwarmWarningKind;

INSTANTIATE_TEST_SUITE_P(
    Sizes, SwarmWarnings,
    testing::Values(
        WarningCase{"as the site says", "电影", {{"电影/a.mkv", 700 * kMiB}}, "700 MB", {}, {}},
        WarningCase{
            "a rounded size within 10 %", "电影", {{"a.mkv", 1500 * kMiB}}, "1.5 GB", {}, {}},
        WarningCase{"just under 10 % more", "电影", {{"a.mkv", 1099 * kMiB}}, "1 GB", {}, {}},
        WarningCase{"more than 10 % larger",
                    "电影",
                    {{"a.mkv", 1200 * kMiB}},
                    "1 GB",
                    {K::kSizeMismatch},
                    {"站点写 1 GB，种子实为 1.17 GB"}},
        WarningCase{"far smaller than the site says",
                    "电影",
                    {{"a.mkv", 2 * kMiB}},
                    "4.3 GB",
                    {K::kSizeMismatch},
                    {"种子实为 2.00 MB"}},
        WarningCase{"no size on the site", "电影", {{"a.mkv", 1}}, "", {}, {}},
        WarningCase{"a size that cannot be read", "电影", {{"a.mkv", 1}}, "未知", {}, {}},
        WarningCase{"a site size of zero", "电影", {{"a.mkv", 1}}, "0 B", {}, {}}));

INSTANTIATE_TEST_SUITE_P(
    Programs, SwarmWarnings,
    testing::Values(
        WarningCase{"a program among video files",
                    "电影 1080p",
                    {{"电影/a.mkv", kMiB}, {"电影/播放器.EXE", 10}},
                    "",
                    {K::kExecutable},
                    {"播放器.EXE"}},
        WarningCase{"a shortcut beside a song",
                    "专辑",
                    {{"专辑/01.flac", kMiB}, {"专辑/点我.lnk", 10}},
                    "",
                    {K::kExecutable},
                    {"点我.lnk"}},
        WarningCase{"a single program named like a film",
                    "Film.2023.1080p.BluRay.exe",
                    {{"Film.2023.1080p.BluRay.exe", kMiB}},
                    "",
                    {K::kExecutable},
                    {"Film.2023.1080p.BluRay.exe"}},
        WarningCase{"Windows drops the dots and blanks at the end",
                    "电影",
                    {{"电影/a.mp4", kMiB}, {"电影/setup.exe. . ", 10}},
                    "",
                    {K::kExecutable},
                    {"setup.exe"}},
        WarningCase{"a program of a software torrent is no warning",
                    "工具箱",
                    {{"工具箱/setup.exe", kMiB}, {"工具箱/readme.txt", 10}},
                    "",
                    {},
                    {}},
        WarningCase{"a video without programs", "电影", {{"电影/a.avi", kMiB}}, "", {}, {}},
        WarningCase{"an extension inside the name is none",
                    "电影",
                    {{"电影/a.mkv", kMiB}, {"电影/exe说明.txt", 1}},
                    "",
                    {},
                    {}},
        WarningCase{
            "many programs: three named and the count",
            "电影.mkv",
            {{"d/a.mkv", kMiB}, {"d/1.bat", 1}, {"d/2.cmd", 1}, {"d/3.vbs", 1}, {"d/4.js", 1}},
            "",
            {K::kExecutable},
            {"d/1.bat、d/2.cmd、d/3.vbs 等 4 个"}}));

INSTANTIATE_TEST_SUITE_P(
    DoubleExtensions, SwarmWarnings,
    testing::Values(
        WarningCase{"a film that is a program",
                    "电影",
                    {{"电影/电影.mp4.exe", kMiB}},
                    "",
                    {K::kDoubleExtension},
                    {"电影/电影.mp4.exe"}},
        WarningCase{"padded with blanks before the program's extension",
                    "文档",
                    {{"文档/说明.pdf        .scr", kMiB}},
                    "",
                    {K::kDoubleExtension},
                    {"说明.pdf"}},
        WarningCase{"in any letter case",
                    "x",
                    {{"x/A.JPG.Exe", kMiB}},
                    "",
                    {K::kDoubleExtension},
                    {"A.JPG.Exe"}},
        WarningCase{
            "a version number is no extension", "工具", {{"工具/setup.1.2.exe", kMiB}}, "", {}, {}},
        WarningCase{"every kind at once, in order",
                    "电影 720p",
                    {{"电影/a.mkv", 100 * kMiB}, {"电影/a.avi.exe", 1}, {"电影/b.scr", 1}},
                    "1 GB",
                    {K::kSizeMismatch, K::kDoubleExtension, K::kExecutable},
                    {"站点写 1 GB", "a.avi.exe", "b.scr"}}));

TEST(SwarmWarningsWithoutMetadata, AreNone) {
  SwarmResult result;
  result.files = {{"a.mp4.exe", 1}};
  EXPECT_TRUE(swarm_warnings(result, "1 GB").empty());
}

}  // namespace
}  // namespace korvane
