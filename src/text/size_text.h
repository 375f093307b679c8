// Sizes as the sites print them ("1.5 GB", "700 MB", "1,234 KB"), read as
// byte values.
#ifndef KORVANE_TEXT_SIZE_TEXT_H_
#define KORVANE_TEXT_SIZE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Reads a size as the sites print it and returns its value in bytes, or
// nothing when the text cannot be read. Thread-safe.
//
// The whole text must be: optional spaces, a number, optional spaces, an
// optional unit, optional spaces. Spaces are ASCII blanks, U+00A0 and U+3000;
// full-width digits, letters and punctuation count as their ASCII forms.
//  - The number has no sign: digits, then optionally a decimal separator and
//    more digits. A point is always a decimal point. A comma followed by
//    exactly three digits and then no further digit is a thousands separator
//    ("1,234 MB", "1,234,567 B", "1,234.5 MB"); any other comma is a decimal
//    comma ("1,5 GB", "1,25 GB"). After the decimal separator no further
//    separator may follow.
//  - Units, in any letter case: none, "B", "byte", "bytes" and "字节" mean bytes;
//    K, KB, KiB = 1024 B; M, MB, MiB = 1024 KB; likewise G, T and P. The sites
//    mean binary units, so KB and KiB are the same.
// Unreadable: the empty text, no number, a sign, an unknown unit, anything
// else around the size, a value too large for a double.
//
// Since every unit is a power of two, two texts naming the same amount in
// different units ("1.5 GB", "1536 MB") read as exactly the same value.
std::optional<double> size_in_bytes(std::string_view size_text);

// A byte count as the sites print sizes, in the largest binary unit that
// leaves at least 1, with two decimals: "512 B", "1.50 KB", "11.28 GB";
// size_in_bytes reads it back to within the rounding.
std::string readable_size(long long bytes);

}  // namespace korvane

#endif  // KORVANE_TEXT_SIZE_TEXT_H_
