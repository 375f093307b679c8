#include "engine/page_cleaning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// KORVANE_SCALAR_CLEANING builds the plain byte loops alone, so that the
// reference test holds them to the same results as the SSE2 paths (which
// otherwise leave them only the short tails of a page).
#if defined(__SSE2__) && !defined(KORVANE_SCALAR_CLEANING)
#define KORVANE_CLEANING_SSE2 1
#include <emmintrin.h>
#endif

#include "text/text_utils.h"

namespace korvane {

// Word-level access to a PositionSet for the cleaning passes.
struct PositionSetWriter {
  static std::vector<uint64_t>& words(PositionSet& set) { return set.words_; }
  static const std::vector<uint64_t>& words(const PositionSet& set) { return set.words_; }
  // Drops trailing zero words; a set left empty gives its memory back.
  static void trim(PositionSet& set) {
    std::vector<uint64_t>& w = set.words_;
    while (!w.empty() && w.back() == 0) w.pop_back();
    if (w.empty()) w = std::vector<uint64_t>();
  }
};

namespace {

constexpr size_t npos = std::string::npos;

bool is_letter(unsigned char c) { return is_ascii_letter(static_cast<char>(c)); }
unsigned char other_case(unsigned char c) { return is_letter(c) ? c ^ 0x20 : c; }
unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Finds one pair's `from` in a text, ASCII letters compared regardless of
// case. Candidates are the positions where both the first and the last byte
// fit, sixteen positions at a time; each is then compared whole.
class PieceFinder {
 public:
  explicit PieceFinder(std::string_view needle) : needle_(needle) {
    caseless_ = std::any_of(needle.begin(), needle.end(), [](char c) { return is_letter(c); });
    if (caseless_) {
      for (char& c : needle_) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    }
  }

  // The first occurrence starting in [from, size - needle size]; npos if none.
  size_t find(const char* text, size_t size, size_t from) const {
    const size_t m = needle_.size();
    if (size < m || from > size - m) return npos;
    const size_t last = size - m;
    const auto first = static_cast<unsigned char>(needle_[0]);
    if (m == 1 && !caseless_) {
      const void* p = std::memchr(text + from, first, size - from);
      return p == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(p) - text);
    }
    size_t i = from;
#if defined(KORVANE_CLEANING_SSE2)
    const auto end_byte = static_cast<unsigned char>(needle_[m - 1]);
    const __m128i f0 = _mm_set1_epi8(static_cast<char>(first));
    const __m128i f1 = _mm_set1_epi8(static_cast<char>(other_case(first)));
    const __m128i l0 = _mm_set1_epi8(static_cast<char>(end_byte));
    const __m128i l1 = _mm_set1_epi8(static_cast<char>(other_case(end_byte)));
    // Starts i..i+15, whose last bytes end at most at size - 1.
    for (; i <= last && last - i >= 15; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1));
      const __m128i fit = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1)),
                                        _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1)));
      for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(fit)); mask != 0; mask &= mask - 1) {
        const size_t at = i + static_cast<size_t>(std::countr_zero(mask));
        if (matches_at(text + at)) return at;
      }
    }
#endif
    for (; i <= last; ++i) {
      if (lower(static_cast<unsigned char>(text[i])) == lower(first) && matches_at(text + i)) {
        return i;
      }
    }
    return npos;
  }

 private:
  bool matches_at(const char* p) const {
    if (!caseless_) return std::memcmp(p, needle_.data(), needle_.size()) == 0;
    for (size_t k = 0; k < needle_.size(); ++k) {
      if (lower(static_cast<unsigned char>(p[k])) != static_cast<unsigned char>(needle_[k])) {
        return false;
      }
    }
    return true;
  }

  std::string needle_;  // lower-cased when caseless_
  bool caseless_ = false;
};

bool contains_byte_of(const std::string& text, unsigned char c) {
  return std::any_of(text.begin(), text.end(), [c](char t) {
    const auto u = static_cast<unsigned char>(t);
    return u == c || u == other_case(c);
  });
}

// Pairs applied in one pass over the text: an optional head, any pair, and
// followers, pairs whose `from` is one byte and whose `to` is at most one.
// A follower's byte is never in the `to` of a pair before it in the pass, so
// applying it to what the pass leaves of the text (every byte outside the
// head's matches) is applying it to the result of the pairs before it:
// removing bytes never forms a new one-byte match.
struct Pass {
  const CleaningPair* head = nullptr;
  std::vector<const CleaningPair*> followers;

  bool can_take(const CleaningPair& pair) const {
    if (pair.first.size() != 1 || pair.second.size() > 1) return false;
    const auto c = static_cast<unsigned char>(pair.first[0]);
    if (head != nullptr && contains_byte_of(head->second, c)) return false;
    return std::none_of(followers.begin(), followers.end(),
                        [c](const CleaningPair* f) { return contains_byte_of(f->second, c); });
  }
};

std::vector<Pass> plan_passes(std::span<const CleaningPair> pairs) {
  std::vector<Pass> passes;
  for (const CleaningPair& pair : pairs) {
    if (pair.first.empty()) continue;  // changes nothing
    if (!passes.empty() && passes.back().can_take(pair)) {
      passes.back().followers.push_back(&pair);
    } else if (Pass alone; alone.can_take(pair)) {
      alone.followers.push_back(&pair);
      passes.push_back(std::move(alone));
    } else {
      passes.push_back(Pass{&pair, {}});
    }
  }
  return passes;
}

// What a pass does with each byte outside the head's matches.
struct ByteTable {
  std::array<char, 256> write{};         // the byte written (the byte itself when kept)
  std::array<uint8_t, 256> advance{};    // 1 when a byte is written, 0 when removed
  std::array<uint8_t, 256> gap{};        // 1 when removing it leaves a white-space gap
  std::array<unsigned char, 256> own{};  // 1 for a byte some follower takes
  std::vector<unsigned char> bytes;      // the bytes the followers take
  bool any_gap = false;
  bool removes_only = true;  // every follower's `to` is empty

  explicit ByteTable(const std::vector<const CleaningPair*>& followers) {
    for (int c = 0; c < 256; ++c) {
      write[c] = static_cast<char>(c);
      advance[c] = 1;
    }
    for (const CleaningPair* f : followers) {
      removes_only = removes_only && f->second.empty();
      const auto c = static_cast<unsigned char>(f->first[0]);
      const bool white = is_white_space_pair(*f);
      for (const unsigned char b : {c, other_case(c)}) {
        if (own[b]) continue;  // an earlier follower took every such byte
        own[b] = 1;
        bytes.push_back(b);
        advance[b] = f->second.empty() ? 0 : 1;
        if (!f->second.empty()) write[b] = f->second[0];
        gap[b] = white ? 1 : 0;
        any_gap = any_gap || white;
      }
    }
  }
};

// Bytes in[i, stop) through the followers' table, written from out[w] on;
// returns the new write position. Everything the loop reads stays in locals:
// the byte stores could otherwise alias it. A block of sixteen bytes none of
// which a follower takes is copied whole; w + 16 stays inside the output
// (w <= i in place, and when the head grows the room left is at least the
// input left).
template <bool kGaps>
size_t follow_bytes(const ByteTable& table, const char* in, size_t i, size_t stop, char* out,
                    size_t w, uint64_t* gap_words) {
  const char* const write = table.write.data();
  const uint8_t* const advance = table.advance.data();
  const uint8_t* const gap = table.gap.data();
  auto one = [&](size_t at) {
    const auto c = static_cast<unsigned char>(in[at]);
    out[w] = write[c];
    if constexpr (kGaps) gap_words[w / 64] |= uint64_t{gap[c]} << (w % 64);
    w += advance[c];
  };
#if defined(KORVANE_CLEANING_SSE2)
  const size_t wanted_count = table.bytes.size();
  if (wanted_count <= 4) {
    __m128i wanted[4];
    for (size_t k = 0; k < 4; ++k) {
      // Unused slots repeat the first byte.
      wanted[k] = _mm_set1_epi8(static_cast<char>(table.bytes[k < wanted_count ? k : 0]));
    }
    for (; stop - i >= 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
      const __m128i taken =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, wanted[0]), _mm_cmpeq_epi8(v, wanted[1])),
                       _mm_or_si128(_mm_cmpeq_epi8(v, wanted[2]), _mm_cmpeq_epi8(v, wanted[3])));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(taken));
      if (mask == 0) {
        if (out + w != in + i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), v);
        w += 16;
        continue;
      }
      if (!table.removes_only) {
        for (size_t k = 0; k < 16; ++k) one(i + k);
        continue;
      }
      // Removal only: each half is closed up in a register, byte k taken out
      // by shifting the bytes above it down (x86 is little-endian: byte k is
      // bits 8k..8k+7), and stored whole at w, which is never past the
      // half's own input.
      uint64_t halves[2];
      std::memcpy(halves, in + i, sizeof halves);
      for (int h = 0; h < 2; ++h) {
        uint64_t x = halves[h];
        const unsigned taken_bytes = (mask >> (8 * h)) & 0xffu;
        if constexpr (kGaps) {
          unsigned before = 0;
          for (unsigned m = taken_bytes; m != 0; m &= m - 1, ++before) {
            const auto k = static_cast<unsigned>(std::countr_zero(m));
            const size_t pos = w + k - before;
            gap_words[pos / 64] |= uint64_t{gap[(x >> (8 * k)) & 0xffu]} << (pos % 64);
          }
        }
        for (unsigned m = taken_bytes; m != 0;) {
          const int k = std::bit_width(m) - 1;
          m &= ~(1u << k);
          const uint64_t low = k == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * k);
          x = (x & low) | ((x >> 8) & ~low);
        }
        std::memcpy(out + w, &x, sizeof x);
        w += 8 - static_cast<size_t>(std::popcount(taken_bytes));
      }
    }
  }
#endif
  for (; i < stop; ++i) one(i);
  return w;
}

// One pass over page.text. Writes go to `out`, reads come from `in`: the
// same buffer when nothing grows (the write position never passes the read
// position), else the old text moved aside. The gaps of the passes before
// are carried along: a gap at a byte kept or taken by a follower moves with
// it, a gap at the start or end of a head match stays at that edge, gaps
// strictly inside a head match go with it.
void run_pass(CleanedPage& page, const Pass& pass) {
  static const std::string kNothing;
  const std::string& from = pass.head != nullptr ? pass.head->first : kNothing;
  const std::string& to = pass.head != nullptr ? pass.head->second : kNothing;
  const PieceFinder finder(from);
  const size_t n = page.text.size();
  size_t hit = pass.head != nullptr ? finder.find(page.text.data(), n, 0) : npos;
  // A head that is not in the page, without followers, changes nothing.
  if (hit == npos && pass.followers.empty()) return;

  const ByteTable table(pass.followers);
  const bool head_white = pass.head != nullptr && is_white_space_pair(*pass.head);
  const bool grows = to.size() > from.size();
  size_t bound = n;
  std::string source;
  if (grows) {
    size_t count = 0;
    for (size_t h = hit; h != npos; h = finder.find(page.text.data(), n, h + from.size())) ++count;
    bound = n + count * (to.size() - from.size());
    source = std::move(page.text);
    page.text.assign(bound, '\0');
  }
  const char* const in = grows ? source.data() : page.text.data();
  char* const out = page.text.data();

  const PositionSet old = std::move(page.space_gaps);
  page.space_gaps = PositionSet();
  const bool old_gaps = !old.empty();
  const bool track = old_gaps || head_white || table.any_gap;
  std::vector<uint64_t>& bits = PositionSetWriter::words(page.space_gaps);
  if (track) bits.assign(bound / 64 + 1, 0);
  const std::vector<uint64_t>& old_bits = PositionSetWriter::words(old);
  auto set_gap = [&bits](size_t pos) { bits[pos / 64] |= uint64_t{1} << (pos % 64); };

  size_t w = 0;
  uint64_t* const gap_words = track ? bits.data() : nullptr;
  auto follow = [&](size_t i, size_t stop) {
    w = table.any_gap ? follow_bytes<true>(table, in, i, stop, out, w, gap_words)
                      : follow_bytes<false>(table, in, i, stop, out, w, gap_words);
  };
  // Input [a, b), outside the head's matches.
  auto segment = [&](size_t a, size_t b) {
    if (a == b) return;
    if (table.bytes.empty()) {
      // Copied whole: the old gaps in [a, b) move by w - a, a word at a time.
      if (old_gaps) {
        for (size_t pos = a; pos < b && pos / 64 < old_bits.size();) {
          const size_t shift = pos % 64;
          const size_t take = std::min<size_t>(64 - shift, b - pos);
          uint64_t word = old_bits[pos / 64] >> shift;
          if (take < 64) word &= (uint64_t{1} << take) - 1;
          if (word != 0) {
            const size_t dest = w + (pos - a);
            bits[dest / 64] |= word << (dest % 64);
            if (dest % 64 != 0 && dest % 64 + take > 64) {
              bits[dest / 64 + 1] |= word >> (64 - dest % 64);
            }
          }
          pos += take;
        }
      }
      if (out + w != in + a) std::memmove(out + w, in + a, b - a);
      w += b - a;
      return;
    }
    // An old gap at a byte goes where that byte's output goes.
    size_t i = a;
    for (size_t g = old_gaps ? old.next(a) : npos;; g = old.next(g + 1)) {
      const size_t stop = std::min(g, b);
      follow(i, stop);
      i = stop;
      if (g >= b) break;
      set_gap(w);
    }
  };

  size_t at = 0;
  for (; hit != npos; hit = finder.find(in, n, at)) {
    segment(at, hit);
    if ((old_gaps && old.contains(hit)) || head_white) set_gap(w);
    std::memcpy(out + w, to.data(), to.size());
    w += to.size();
    at = hit + from.size();
  }
  segment(at, n);
  if (old_gaps && old.contains(n)) set_gap(w);
  page.text.resize(w);
  PositionSetWriter::trim(page.space_gaps);
}

}  // namespace

void PositionSet::add(size_t pos) {
  const size_t word = pos / 64;
  if (word >= words_.size()) {
    // Grown to the word set, so that the last word is never zero.
    if (word >= words_.capacity()) words_.reserve(std::max(word + 1, words_.capacity() * 2));
    words_.resize(word + 1);
  }
  words_[word] |= uint64_t{1} << (pos % 64);
}

size_t PositionSet::next(size_t pos) const {
  size_t word = pos / 64;
  if (word >= words_.size()) return npos;
  uint64_t bits = words_[word] & (~uint64_t{0} << (pos % 64));
  while (bits == 0) {
    if (++word == words_.size()) return npos;
    bits = words_[word];
  }
  return word * 64 + static_cast<size_t>(std::countr_zero(bits));
}

bool PositionSet::contains(size_t pos) const {
  return pos / 64 < words_.size() && ((words_[pos / 64] >> (pos % 64)) & 1) != 0;
}

bool is_white_space_pair(const CleaningPair& pair) {
  return !pair.first.empty() && pair.second.empty() &&
         std::all_of(pair.first.begin(), pair.first.end(), is_ascii_white_space);
}

CleanedPage clean_page(std::string page, std::span<const CleaningPair> pairs,
                       const MatchBudget* budget) {
  CleanedPage cleaned{std::move(page), {}, false};
  for (const Pass& pass : plan_passes(pairs)) {
    if (budget != nullptr && budget->spent()) {
      cleaned.stopped = true;
      break;
    }
    run_pass(cleaned, pass);
  }
  return cleaned;
}

std::string restore_spaces(const CleanedPage& page, size_t begin, size_t end) {
  const std::string& text = page.text;
  end = std::min(end, text.size());
  if (begin >= end) return "";
  std::string out;
  out.reserve(end - begin + 8);
  size_t at = begin;
  for (size_t gap = page.space_gaps.next(begin + 1); gap < end;
       gap = page.space_gaps.next(gap + 1)) {
    out.append(text, at, gap - at);
    if (!is_ascii_white_space(text[gap - 1]) && !is_ascii_white_space(text[gap])) out += ' ';
    at = gap;
  }
  out.append(text, at, end - at);
  return out;
}

}  // namespace korvane
