#include "torrent/row_key.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(RowKey, RowsRepeatByTheirNormalisedHash) {
  ResultTable rows = {
      {"a", "1 MB", "magnet:?xt=urn:btih:3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0"},
      {"b", "1 MB", "magnet:?xt=urn:btih:3B245504CF5F11BBDBE1201CEA6A6BF45AEE1BC0"},
      {"c", "1 MB", "magnet:?xt=urn:btih:HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A"},
      {"d", "1 MB", "magnet:?xt=urn:btih:odd"},
      {"e", "1 MB", "magnet:?xt=urn:btih:odd"},
      {"f", "1 MB", "magnet:?xt=urn:btih:"},
      {"g", "1 MB", "magnet:?xt=urn:btih:"},
      {"h", "1 MB", "magnet:?xt=urn:btih:3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0&tr=x"},
  };
  remove_repeated_rows(rows);
  // Rows without a hash cannot be told apart: every one of them stays. A
  // site's link with trackers repeats the bare hash's row.
  std::vector<std::string> names;
  for (const ResultRow& row : rows) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "d", "e", "f", "g"}));
  EXPECT_EQ(row_key(rows[3]), "");
}

}  // namespace
}  // namespace korvane
