#include "app/results/packed_rows.h"

#include <gtest/gtest.h>

#include "text/size_text.h"
#include "text/text_fold.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

const std::string kHex = "0123456789abcdef0123456789abcdef01234567";
const std::string kPrefix(kMagnetPrefix);

// Rows as sites and the library give them, each written back as it came.
ResultTable awkward_rows() {
  return {
      {"Ubuntu 22.04 光盘", "3.5 GB", kPrefix + kHex},
      {"ＵＢＵＮＴＵ", "700mb", kPrefix + "0123456789ABCDEF0123456789ABCDEF01234567"},
      {"base32", "1 KB", kPrefix + "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH"},
      {"base32 lower", "1 KB", kPrefix + "aerukz4jvpg66ajdivtytk6n54asgrlh"},
      {"mixed case", "?", kPrefix + "0123456789abcdef0123456789ABCDEF01234567"},
      {"mixed base32", "", kPrefix + "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLh"},
      {"a link that is a key", "1 GB", "btih:" + kHex},
      {"no hash", "1 GB", kPrefix + "xyz"},
      {"no hash again", "1 GB", kPrefix + "xyz"},
      {"removed", "1 GB", kPrefix},
      {"removed, named", "1 GB", kPrefix + "&dn=x"},
      // Sites' own links: the hash in each form, then parameters.
      {"site link", "1 GB", kPrefix + kHex + "&dn=a%20b&tr=udp%3A%2F%2Fx.invalid%3A1%2Fannounce"},
      {"site link upper", "", kPrefix + "0123456789ABCDEF0123456789ABCDEF01234567&tr=http://y/"},
      {"site link base32", "", kPrefix + "aerukz4jvpg66ajdivtytk6n54asgrlh&dn=%E7%94%B5"},
      {"site link mixed", "", kPrefix + "0123456789abcdef0123456789ABCDEF01234567&dn=m"},
      {"", "", ""},
      {std::string(20000, 'N'), std::string(200, '9'), std::string(300, 'm')},
      {"extras", "2 GB", kPrefix + kHex, {{"date", "2024-01-02"}, {"", ""}, {"heat", "9"}}},
      {"sources", "2 GB", kPrefix + kHex, {{"date", "x"}}, {"引擎3", "旧引擎"}},
      // Every text slot at once: a folded name, a link's tail, extras, sources.
      {"ＵＢＵＮＴＵ 全部", "3 GB", kPrefix + kHex + "&dn=all", {{"date", "y"}}, {"引擎2"}},
  };
}

TEST(PackedRowsTest, EachRowReadsBackAsItCame) {
  const ResultTable rows = awkward_rows();
  const PackedBatch batch = PackedBatch::pack(rows);
  ASSERT_EQ(batch.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const PackedRow& packed = batch.rows[i];
    const ResultRow& row = rows[i];
    EXPECT_EQ(packed.unpack({"引擎1"}), row) << i;
    EXPECT_EQ(packed.name(), row.name) << i;
    EXPECT_EQ(packed.size(), row.size) << i;
    EXPECT_EQ(packed.magnet(), row.magnet) << i;
    for (int column : {0, 1, 2, 3}) EXPECT_EQ(packed.column(column), row.column(column)) << i;
    EXPECT_EQ(packed.folded_name(), fold_for_matching(row.name)) << i;
    EXPECT_EQ(packed.size_bytes(), size_in_bytes(row.size)) << i;
    EXPECT_EQ(packed.key(), row_key(row)) << i;
    EXPECT_EQ(packed.hashed(), !row_key(row).empty()) << i;
    if (packed.bare_link()) {
      EXPECT_EQ(row.magnet.find('&'), std::string::npos) << i;
    }
    EXPECT_EQ(packed.sources_are_bits(), row.sources.empty()) << i;
  }
}

// Two rows have the same key exactly when their key texts are equal and
// not "", and a key text leads to the rows that have it. A row without a
// hash is the same as no other, not even one of the same link.
TEST(PackedRowsTest, KeysCompareAsTheirTexts) {
  const ResultTable rows = awkward_rows();
  const PackedBatch batch = PackedBatch::pack(rows);
  for (size_t a = 0; a < rows.size(); ++a) {
    const std::string key = row_key(rows[a]);
    if (!key.empty()) {
      EXPECT_EQ(batch.rows[a].key_hash(), PackedRow::key_hash(key)) << a;
    }
    for (size_t b = 0; b < rows.size(); ++b) {
      const bool same = !key.empty() && key == row_key(rows[b]);
      EXPECT_EQ(batch.rows[a].same_key(batch.rows[b]), same) << a << " " << b;
      EXPECT_EQ(batch.rows[b].has_key(key), same) << a << " " << b;
      if (same) {
        EXPECT_EQ(batch.rows[a].key_hash(), batch.rows[b].key_hash()) << a << " " << b;
      }
    }
  }
}

TEST(PackedRowsTest, SourcesAsBitsAreNamedInEngineOrder) {
  PackedBatch batch = PackedBatch::pack({{"a", "1 GB", kPrefix + kHex, {}, {"旧引擎"}}});
  batch.rows[0].set_source_bits(0b101);
  EXPECT_TRUE(batch.rows[0].sources_are_bits());
  EXPECT_EQ(batch.rows[0].unpack({"引擎1", "引擎2", "引擎3"}).sources,
            (std::vector<std::string>{"引擎1", "引擎3"}));
}

TEST(PackedRowsTest, BatchesJoinedKeepTheirRowsAndTexts) {
  const ResultTable rows = awkward_rows();
  PackedBatch joined = PackedBatch::pack(ResultTable(rows.begin(), rows.begin() + 3));
  joined.append(PackedBatch::pack(ResultTable(rows.begin() + 3, rows.end())));
  ASSERT_EQ(joined.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(joined.rows[i].unpack({}), rows[i]) << i;
}

}  // namespace
}  // namespace korvane
