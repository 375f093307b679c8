// Rows for the benchmarks as sites write them, fixed by the caller's seed:
// a few words (each a run of Chinese characters or a capitalised Latin word,
// from a vocabulary large enough that a word is as rare as in real names),
// a year, a size in MB and a hash unique to the row's number.
#ifndef KORVANE_TESTING_MADE_UP_ROWS_H_
#define KORVANE_TESTING_MADE_UP_ROWS_H_

#include <cstdio>
#include <random>
#include <string>

#include "torrent/result_row.h"

namespace korvane::testing {

// kLatin: names a test can put into a URL as they are.
enum class NameLetters { kChineseAndLatin, kLatin };

inline std::string made_up_word(std::mt19937& random, NameLetters letters) {
  std::string out;
  if (letters == NameLetters::kChineseAndLatin && random() % 2 == 0) {
    const int length = 2 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) {
      const char32_t c = 0x4E00 + random() % 3000;
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  } else {
    const int length = 4 + static_cast<int>(random() % 5);
    for (int i = 0; i < length; ++i) out += static_cast<char>('a' + random() % 26);
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  }
  return out;
}

// Row `n`: its hash begins with n in hex, so no two rows share one.
inline ResultRow made_up_row(std::mt19937& random, int n,
                             NameLetters letters = NameLetters::kChineseAndLatin) {
  ResultRow row;
  const int words = 3 + static_cast<int>(random() % 4);
  for (int w = 0; w < words; ++w) row.name += (w ? " " : "") + made_up_word(random, letters);
  row.name += " " + std::to_string(1990 + random() % 35);
  row.size = std::to_string(random() % 1000) + "." + std::to_string(random() % 10) + " MB";
  char hash[41];
  std::snprintf(hash, sizeof hash, "%08x%032x", n, static_cast<unsigned>(random()));
  row.magnet = std::string("magnet:?xt=urn:btih:") + hash;
  return row;
}

}  // namespace korvane::testing

#endif  // KORVANE_TESTING_MADE_UP_ROWS_H_
