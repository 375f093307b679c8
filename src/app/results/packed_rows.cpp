#include "app/results/packed_rows.h"

#include <algorithm>
#include <cstring>

#include "text/size_text.h"
#include "text/text_fold.h"
#include "text/text_utils.h"
#include "torrent/info_hash.h"
#include "torrent/row_key.h"

namespace korvane {
namespace {

size_t hash_bytes_hash(const InfoHashBytes& hash) {
  size_t value = 0;
  std::memcpy(&value, hash.data(), sizeof value);  // the hash's bits are spread already
  return value;
}

// Lengths before texts, seven bits a byte.
void put_length(std::string& out, size_t length) {
  while (length >= 0x80) {
    out.push_back(static_cast<char>((length & 0x7f) | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<char>(length));
}

void put_text(std::string& out, std::string_view text) {
  put_length(out, text.size());
  out.append(text);
}

}  // namespace

static_assert(sizeof(PackedRow) == 32);

// The texts of a row, in the order in which they lie in its block: the one
// table that the packing and every reading follow. The name and the size are
// always there; each other slot only when the row has its flag.
struct PackedRow::Layout {
  enum class Slot : uint8_t { kName, kSize, kFolded, kLink, kExtras, kSources, kEnd };
  // One text; a count and that many texts; a count and that many pairs of
  // texts (key and value).
  enum class Shape : uint8_t { kText, kTexts, kPairs };
  struct Entry {
    Slot slot;
    uint8_t flag;  // 0: always there
    Shape shape;
  };
  static constexpr std::array<Entry, static_cast<size_t>(Slot::kEnd)> kEntries = {{
      {Slot::kName, 0, Shape::kText},
      {Slot::kSize, 0, Shape::kText},
      {Slot::kFolded, kFoldedDiffers, Shape::kText},  // fold_for_matching(name)
      {Slot::kLink, kOwnLink, Shape::kText},          // the link, or with kLinkTail its tail
      {Slot::kExtras, kExtras, Shape::kPairs},
      {Slot::kSources, kTextSources, Shape::kTexts},
  }};

  static constexpr bool in_order() {
    for (size_t i = 0; i < kEntries.size(); ++i) {
      if (static_cast<size_t>(kEntries[i].slot) != i) return false;
    }
    return true;
  }
  static bool has(const PackedRow& row, const Entry& entry) {
    return entry.flag == 0 || (row.flags_ & entry.flag) != 0;
  }
};

// Reads a row's texts front to back, slot by slot (Layout).
class PackedRow::Reader {
 public:
  using Slot = Layout::Slot;
  static_assert(Layout::in_order(), "a slot's place in the table is its number");

  explicit Reader(const PackedRow& row) : row_(row), at_(row.text_) {}

  // The text of `slot`, a slot of one text that the row has and that the
  // reader has not passed.
  std::string_view text(Slot slot) {
    seek(slot);
    ++next_;
    return text();
  }
  // The count of `slot`, a slot of several texts that the row has and that
  // the reader has not passed; its texts follow, read with text().
  size_t count(Slot slot) {
    seek(slot);
    ++next_;
    return length();
  }
  std::string_view text() {
    const size_t n = length();
    std::string_view text(at_, n);
    at_ += n;
    return text;
  }
  // Where the row's texts end.
  const char* end() {
    seek(Slot::kEnd);
    return at_;
  }

 private:
  size_t length() {
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<uint8_t>(*at_++);
      value |= static_cast<size_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }
  // Past the slots before `slot` that the row has.
  void seek(Slot slot) {
    for (; next_ < static_cast<size_t>(slot); ++next_) {
      const Layout::Entry& entry = Layout::kEntries[next_];
      if (!Layout::has(row_, entry)) continue;
      switch (entry.shape) {
        case Layout::Shape::kText:
          text();
          break;
        case Layout::Shape::kTexts:
          for (size_t n = length(); n > 0; --n) text();
          break;
        case Layout::Shape::kPairs:
          for (size_t n = length(); n > 0; --n) {
            text();
            text();
          }
          break;
      }
    }
  }

  const PackedRow& row_;
  const char* at_;
  size_t next_ = 0;  // the slot at at_
};

size_t PackedRow::text_size() const { return static_cast<size_t>(Reader(*this).end() - text_); }

void PackedTexts::make_room(size_t size) {
  if (size <= free_size_) return;
  // The rest of the last block stays unused. Texts larger than a block get
  // a block of their size: all the rows of a list packed anew take one.
  const size_t block_size = std::max(size, kBlockSize);
  // Not value-initialised: pages of a block not yet written take no memory.
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size));
  capacity_ += block_size;
  free_ = blocks_.back().get();
  free_size_ = block_size;
}

void PackedTexts::adopt(std::vector<PackedRow>& rows) {
  size_t size = 0;
  for (const PackedRow& row : rows) size += row.text_size();
  make_room(size);
  for (PackedRow& row : rows) adopt(row);
}

void PackedTexts::adopt(PackedRow& row) {
  const size_t size = row.text_size();
  make_room(size);
  std::memcpy(free_, row.text_, size);
  row.text_ = free_;
  free_ += size;
  free_size_ -= size;
}

void PackedTexts::clear() {
  blocks_.clear();
  capacity_ = 0;
  free_ = nullptr;
  free_size_ = 0;
}

std::string_view PackedRow::name() const { return Reader(*this).text(Layout::Slot::kName); }

std::string_view PackedRow::size() const { return Reader(*this).text(Layout::Slot::kSize); }

std::string PackedRow::folded_name() const {
  Reader reader(*this);
  const std::string_view name = reader.text(Layout::Slot::kName);
  if ((flags_ & kFoldedIsLower) != 0) return ascii_lower(name);
  if ((flags_ & kFoldedDiffers) == 0) return std::string(name);
  return std::string(reader.text(Layout::Slot::kFolded));
}

std::optional<double> PackedRow::size_bytes() const { return size_in_bytes(size()); }

std::string PackedRow::rebuilt_link() const {
  return std::string(kMagnetPrefix) + info_hash_text(hash_, form_);
}

std::string PackedRow::magnet() const {
  if ((flags_ & kOwnLink) == 0) return rebuilt_link();
  const std::string_view text = Reader(*this).text(Layout::Slot::kLink);
  if ((flags_ & kLinkTail) == 0) return std::string(text);
  return rebuilt_link().append(text);
}

std::string PackedRow::key() const { return hashed() ? info_hash_key(hash_) : std::string(); }

ResultRow PackedRow::unpack(const std::vector<std::string>& source_labels) const {
  ResultRow row;
  row.name = std::string(name());
  row.size = std::string(size());
  row.magnet = magnet();
  if ((flags_ & (kExtras | kTextSources)) != 0) {
    Reader reader(*this);
    if ((flags_ & kExtras) != 0) {
      for (size_t n = reader.count(Layout::Slot::kExtras); n > 0; --n) {
        std::string key(reader.text());
        row.extras.emplace_back(std::move(key), std::string(reader.text()));
      }
    }
    if ((flags_ & kTextSources) != 0) {
      for (size_t n = reader.count(Layout::Slot::kSources); n > 0; --n) {
        row.sources.emplace_back(reader.text());
      }
    }
  }
  if (sources_are_bits()) {
    for (size_t i = 0; i < source_labels.size() && i < kMaxSourceBits; ++i) {
      if ((sources_ >> i) & 1) row.sources.push_back(source_labels[i]);
    }
  }
  return row;
}

std::string PackedRow::column(int index) const {
  switch (index) {
    case 0:
      return std::string(name());
    case 1:
      return std::string(size());
    case 2:
      return magnet();
    default:
      return {};
  }
}

bool PackedRow::same_key(const PackedRow& other) const {
  return hashed() && other.hashed() && hash_ == other.hash_;
}

bool PackedRow::has_key(std::string_view key) const {
  if (!hashed()) return false;
  const auto hash = info_hash_of_key(key);
  return hash && *hash == hash_;
}

size_t PackedRow::key_hash() const { return hashed() ? hash_bytes_hash(hash_) : 0; }

size_t PackedRow::key_hash(std::string_view key) {
  const auto hash = info_hash_of_key(key);
  return hash ? hash_bytes_hash(*hash) : 0;
}

PackedBatch PackedBatch::pack(const ResultTable& table) {
  PackedBatch batch;
  batch.rows.resize(table.size());
  std::string texts;
  std::vector<size_t> starts;
  starts.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const ResultRow& from = table[i];
    PackedRow& row = batch.rows[i];
    // The flags first, then the slots the row has in the layout's order.
    // A key "btih:" and 40 lower-case hex digits is held as its 20 bytes;
    // the link as the hash rebuilt in the form the page used, and what
    // follows the hash when that is parameters ("&dn=...&tr=...").
    std::string_view own_link = from.magnet;
    bool link_rebuilt = false;
    if (const auto hash = info_hash_of_key(row_key(from))) {
      row.hash_ = *hash;
      row.flags_ |= PackedRow::kHashed;
      for (InfoHashForm form : kInfoHashForms) {
        row.form_ = form;
        const std::string rebuilt = row.rebuilt_link();
        if (!own_link.starts_with(rebuilt)) continue;
        own_link.remove_prefix(rebuilt.size());
        link_rebuilt = own_link.empty();
        if (!link_rebuilt) row.flags_ |= PackedRow::kLinkTail;
        break;
      }
    }
    if (!link_rebuilt) row.flags_ |= PackedRow::kOwnLink;
    std::string folded = fold_for_matching(from.name);
    if (folded != from.name) {
      row.flags_ |=
          folded == ascii_lower(from.name) ? PackedRow::kFoldedIsLower : PackedRow::kFoldedDiffers;
    }
    if (!from.extras.empty()) row.flags_ |= PackedRow::kExtras;
    if (!from.sources.empty()) row.flags_ |= PackedRow::kTextSources;

    starts.push_back(texts.size());
    for (const PackedRow::Layout::Entry& entry : PackedRow::Layout::kEntries) {
      if (!PackedRow::Layout::has(row, entry)) continue;
      switch (entry.slot) {
        case PackedRow::Layout::Slot::kName:
          put_text(texts, from.name);
          break;
        case PackedRow::Layout::Slot::kSize:
          put_text(texts, from.size);
          break;
        case PackedRow::Layout::Slot::kFolded:
          put_text(texts, folded);
          break;
        case PackedRow::Layout::Slot::kLink:
          put_text(texts, own_link);
          break;
        case PackedRow::Layout::Slot::kExtras:
          put_length(texts, from.extras.size());
          for (const auto& [key_text, value] : from.extras) {
            put_text(texts, key_text);
            put_text(texts, value);
          }
          break;
        case PackedRow::Layout::Slot::kSources:
          put_length(texts, from.sources.size());
          for (const std::string& source : from.sources) put_text(texts, source);
          break;
        case PackedRow::Layout::Slot::kEnd:
          break;
      }
    }
  }
  if (table.empty()) return batch;
  auto block = std::make_unique_for_overwrite<char[]>(texts.size());
  std::memcpy(block.get(), texts.data(), texts.size());
  for (size_t i = 0; i < table.size(); ++i) batch.rows[i].text_ = block.get() + starts[i];
  batch.blocks.push_back(std::move(block));
  return batch;
}

void PackedBatch::append(PackedBatch&& other) {
  rows.insert(rows.end(), other.rows.begin(), other.rows.end());
  std::move(other.blocks.begin(), other.blocks.end(), std::back_inserter(blocks));
  other.rows.clear();
  other.blocks.clear();
}

}  // namespace korvane
