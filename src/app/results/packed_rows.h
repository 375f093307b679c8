// Result rows held compactly, for lists of many thousand rows. A PackedRow
// is 32 bytes beside its texts: the info-hash as 20 bytes, from which the
// magnet link is written again when asked for (in the letter case and base
// the page used), and the engines that gave it as bits. Its texts (name,
// size, the folded name when folding does more than lower ASCII letters,
// and whatever is rare: the parameters after the hash of a site's own link,
// a link that cannot be rebuilt, extras, sources that are no bits) lie one
// after the other in a text block that a batch of rows shares. The folded
// name and the size in bytes are made from them when asked for, which takes
// no folding of text.
// Packing and reading are thread-safe; a PackedRow is valid while the block
// its texts are in lives.
#ifndef KORVANE_APP_PACKED_ROWS_H_
#define KORVANE_APP_PACKED_ROWS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/info_hash.h"
#include "torrent/result_row.h"

namespace korvane {

class PackedRow {
 public:
  // The engines that gave a row, bit i for engine i.
  using SourceBits = uint16_t;
  // The most engines a row's bits can name.
  static constexpr size_t kMaxSourceBits = 16;

  std::string_view name() const;
  std::string_view size() const;
  // fold_for_matching(name).
  std::string folded_name() const;
  // size_in_bytes(size).
  std::optional<double> size_bytes() const;
  // The magnet link, as the page had it.
  std::string magnet() const;
  // row_key of the row: "" for a row without a well-formed hash.
  std::string key() const;
  // True when the link is kMagnetPrefix and the hash alone, without
  // parameters (and so without trackers).
  bool bare_link() const { return (flags_ & kOwnLink) == 0; }
  // The row as a ResultRow; its sources are those of its bits, named by
  // `source_labels`, or the texts it came with.
  ResultRow unpack(const std::vector<std::string>& source_labels) const;
  // Column 0, 1 or 2 as unpack() would give it; "" for any other column.
  std::string column(int index) const;

  // True when the row's key is "btih:" and a hash (held as 20 bytes); false
  // for a row without a hash, whose key is "".
  bool hashed() const { return (flags_ & kHashed) != 0; }
  // Rows of the same key; never a row without a hash, which is the same as
  // no other row (row_key).
  bool same_key(const PackedRow& other) const;
  // True when `key` is this row's key (row_key); never for "".
  bool has_key(std::string_view key) const;
  // A hash of the key: equal for rows of the same key, and for a key text
  // (key_hash(std::string_view)) equal to theirs; 0 for a row without a hash
  // and for a text that is no key.
  size_t key_hash() const;
  static size_t key_hash(std::string_view key);

  // The engines that gave the row as bits (bit i: engine i), when they are
  // bits; false when the row keeps them as texts (set_sources was never
  // called and the row came with sources).
  bool sources_are_bits() const { return (flags_ & kTextSources) == 0; }
  SourceBits source_bits() const { return sources_; }
  void set_source_bits(SourceBits bits) {
    sources_ = bits;
    flags_ &= static_cast<uint8_t>(~kTextSources);
  }

  // A mark the owner of the row may set; it moves with the row.
  bool marked() const { return (flags_ & kMarked) != 0; }
  void set_marked(bool marked) {
    flags_ = marked ? (flags_ | kMarked) : (flags_ & static_cast<uint8_t>(~kMarked));
  }

 private:
  friend struct PackedBatch;
  friend class PackedTexts;

  enum Flag : uint8_t {
    kHashed = 1,
    kFoldedDiffers = 2,   // the folded name follows the size
    kOwnLink = 4,         // the link's text follows, not rebuilt from the hash
    kExtras = 8,          // the extras follow
    kTextSources = 16,    // the sources follow as texts
    kFoldedIsLower = 32,  // the folded name is the name, ASCII letters lowered
    kMarked = 64,
    kLinkTail = 128,  // with kOwnLink: the text is what follows the rebuilt link
  };
  // The order of a row's texts in its block, and the reading of them
  // (packed_rows.cpp).
  struct Layout;
  class Reader;

  // The bytes of the row's texts.
  size_t text_size() const;
  // kMagnetPrefix and the hash in the row's form.
  std::string rebuilt_link() const;

  const char* text_ = nullptr;
  InfoHashBytes hash_{};
  SourceBits sources_ = 0;
  // How the link made of kMagnetPrefix and the hash writes the hash.
  InfoHashForm form_ = InfoHashForm::kLowerHex;
  uint8_t flags_ = 0;
};

// Rows packed together, and the text blocks they point into.
struct PackedBatch {
  std::vector<PackedRow> rows;
  std::vector<std::unique_ptr<char[]>> blocks;

  // Packs `table` in one text block: the folded names and sizes computed
  // here, each row's sources kept as texts unless it has none.
  static PackedBatch pack(const ResultTable& table);
  // Moves `other`'s rows after these, its blocks with them.
  void append(PackedBatch&& other);
  bool empty() const { return rows.empty(); }
  size_t size() const { return rows.size(); }
};

// Large blocks that the texts of rows are copied into, so that rows kept
// for long share a few blocks whichever thread packed them, and nothing of
// the rows they were packed with stays. Not thread-safe.
class PackedTexts {
 public:
  // Copies the texts of `rows` here, into one block, and points each row at
  // its copy.
  void adopt(std::vector<PackedRow>& rows);
  void adopt(PackedRow& row);
  void clear();
  // The bytes taken by the blocks.
  size_t capacity() const { return capacity_; }

 private:
  static constexpr size_t kBlockSize = 256 * 1024;

  // Makes room for `size` bytes in the last block.
  void make_room(size_t size);

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t capacity_ = 0;
  char* free_ = nullptr;  // in the last block
  size_t free_size_ = 0;
};

}  // namespace korvane

#endif  // KORVANE_APP_PACKED_ROWS_H_
