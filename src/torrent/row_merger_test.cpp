#include "torrent/row_merger.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

ResultRow row(const char* name, const char* hash) {
  return {name, "1 GB", std::string(kMagnetPrefix) + hash};
}

TEST(RowMerger, OneRowPerTorrentWithItsEnginesInEngineOrder) {
  const char* hex = "3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0";
  RowMerger merger({"引擎1", "引擎2", "引擎3"});
  // Engine 3 answers first, then 1, then 2; each writes the hash its way.
  EXPECT_EQ(merger.add(2, {row("c", "HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A"), row("c only", "x3")}), 2u);
  EXPECT_EQ(merger.add(0, {row("a", hex), row("a only", "x1"), row("a again", hex)}), 1u);
  EXPECT_EQ(merger.add(1, {row("b", "3B245504CF5F11BBDBE1201CEA6A6BF45AEE1BC0")}), 0u);
  const ResultTable& rows = merger.rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "c");  // the texts of the first engine that gave it
  EXPECT_EQ(rows[0].sources, (std::vector<std::string>{"引擎1", "引擎2", "引擎3"}));
  EXPECT_EQ(rows[1].sources, (std::vector<std::string>{"引擎3"}));
  EXPECT_EQ(rows[2].sources, (std::vector<std::string>{"引擎1"}));
  EXPECT_EQ(sources_text(rows[0]), "引擎1、引擎2、引擎3");
}

TEST(RowMerger, RowsWithoutAHashStayApart) {
  RowMerger merger({"引擎1", "引擎2"});
  EXPECT_EQ(merger.add(0, {row("gone 1", ""), row("gone 2", "")}), 2u);
  EXPECT_EQ(merger.add(1, {row("gone 1", "")}), 1u);
  EXPECT_EQ(merger.rows().size(), 3u);
  EXPECT_EQ(merger.rows()[2].sources, (std::vector<std::string>{"引擎2"}));
}

TEST(RowMerger, AMergedLinkKeepsTheFirstNameAndEveryTracker) {
  const std::string hash = "3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0";
  const std::string link = std::string(kMagnetPrefix) + hash;
  RowMerger merger({"引擎1", "引擎2", "引擎3"});
  merger.add(1, {{"b", "1 GB", link + "&dn=B&tr=udp%3A%2F%2Fa&tr=udp%3A%2F%2Fb"}});
  merger.add(0, {{"a", "1 GB", link}});
  merger.add(2, {{"c", "1 GB", link + "&dn=C&tr=udp%3A%2F%2Fb&tr=udp%3A%2F%2Fc"}});
  ASSERT_EQ(merger.rows().size(), 1u);
  EXPECT_EQ(merger.rows()[0].magnet,
            link + "&dn=B&tr=udp%3A%2F%2Fa&tr=udp%3A%2F%2Fb&tr=udp%3A%2F%2Fc");
}

}  // namespace
}  // namespace korvane
