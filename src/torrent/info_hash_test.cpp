#include "torrent/info_hash.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(InfoHash, NormalisesHexAndBase32) {
  const std::string hex = "3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0";
  struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0", hex},
      {"3B245504CF5F11BBDBE1201CEA6A6BF45AEE1BC0", hex},
      {"HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A", hex},  // the same 160 bits in base 32
      {"hmsfkbgpl4i3xw7beaoou2tl6rno4g6a", hex},
      {"3b245504cf5f11bbdbe1201cea6a6bf45aee1bc", ""},   // 39 digits
      {"3b245504cf5f11bbdbe1201cea6a6bf45aee1bcg", ""},  // not hex
      {"HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G61", ""},          // 1 is no base-32 digit
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_info_hash(c.text), c.expected) << c.text;
}

TEST(InfoHash, WritesEachFormAndReadsItBack) {
  const std::optional<InfoHashBytes> hash =
      parse_info_hash("3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0");
  ASSERT_TRUE(hash);
  EXPECT_EQ((*hash)[0], 0x3b);
  EXPECT_EQ((*hash)[19], 0xc0);
  struct {
    InfoHashForm form;
    const char* text;
  } cases[] = {
      {InfoHashForm::kLowerHex, "3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0"},
      {InfoHashForm::kUpperHex, "3B245504CF5F11BBDBE1201CEA6A6BF45AEE1BC0"},
      {InfoHashForm::kUpperBase32, "HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A"},
      {InfoHashForm::kLowerBase32, "hmsfkbgpl4i3xw7beaoou2tl6rno4g6a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(info_hash_text(*hash, c.form), c.text) << c.text;
    EXPECT_EQ(parse_info_hash(c.text), hash) << c.text;
  }
  // Every bit lands in its place, the last base-32 character's too.
  InfoHashBytes ones;
  ones.fill(0xff);
  EXPECT_EQ(info_hash_text(ones, InfoHashForm::kUpperBase32), std::string(32, '7'));
  EXPECT_EQ(parse_info_hash(std::string(32, '7')), ones);
  EXPECT_EQ(parse_info_hash("3b245504CF5F11bbdbe1201cea6a6bf45aee1bc0"), hash);  // mixed case
}

TEST(InfoHash, ReadsTheHashOfAnUrnAndOfAKey) {
  const std::string hex = "3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0";
  struct {
    const char* value;
    const char* hash;
  } urns[] = {
      {"urn:btih:3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0",
       "3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0"},
      {"URN:BTIH:HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A", "HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A"},
      {"urn:btih:3b245504cf5f11bbdbe1201cea6a6bf45aee1bc", ""},  // 39 digits
      {"urn:sha1:3b245504cf5f11bbdbe1201cea6a6bf45aee1bc0", ""},
      {"urn:btih:", ""},
      {"urn:bti", ""},
  };
  for (const auto& c : urns) EXPECT_EQ(btih_urn_hash(c.value), c.hash) << c.value;

  const std::optional<InfoHashBytes> hash = parse_info_hash(hex);
  EXPECT_EQ(info_hash_key(*hash), "btih:" + hex);
  EXPECT_EQ(info_hash_of_key("btih:" + hex), hash);
  // Only row_key's own form is a key.
  for (const std::string& other :
       {std::string("btih:3B245504CF5F11BBDBE1201CEA6A6BF45AEE1BC0"), std::string("BTIH:") + hex,
        hex, std::string("btih:HMSFKBGPL4I3XW7BEAOOU2TL6RNO4G6A"), std::string("btih:")}) {
    EXPECT_FALSE(info_hash_of_key(other)) << other;
  }
}

}  // namespace
}  // namespace korvane
