#include "text/size_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>

namespace korvane {
namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = kKiB * 1024;
constexpr double kGiB = kMiB * 1024;
constexpr double kTiB = kGiB * 1024;
constexpr double kPiB = kTiB * 1024;

struct SizeCase {
  const char* text;
  std::optional<double> bytes;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SizeInBytes : public testing::TestWithParam<SizeCase> {};

TEST_P(SizeInBytes, ReadsTheSizeAsTheSitePrintedIt) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(size_in_bytes(c.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Units, SizeInBytes,
    testing::Values(SizeCase{"700 MB", 700 * kMiB}, SizeCase{"12 KB", 12 * kKiB},
                    SizeCase{"1.5 GB", 1.5 * kGiB}, SizeCase{"1.2 TB", 1.2 * kTiB},
                    SizeCase{"2 PB", 2 * kPiB}, SizeCase{"512 B", 512}, SizeCase{"512", 512},
                    SizeCase{"3 bytes", 3}, SizeCase{"1 byte", 1}, SizeCase{"3字节", 3},
                    SizeCase{"8 KiB", 8 * kKiB}, SizeCase{"8 MiB", 8 * kMiB},
                    SizeCase{"8 GiB", 8 * kGiB}, SizeCase{"8 TiB", 8 * kTiB},
                    SizeCase{"4K", 4 * kKiB}, SizeCase{"4 M", 4 * kMiB}, SizeCase{"4G", 4 * kGiB},
                    SizeCase{"4T", 4 * kTiB}));

INSTANTIATE_TEST_SUITE_P(
    LetterCaseAndSpaces, SizeInBytes,
    testing::Values(SizeCase{"1.5gb", 1.5 * kGiB}, SizeCase{"1.5 Gb", 1.5 * kGiB},
                    SizeCase{"1.5gB", 1.5 * kGiB}, SizeCase{"2 kib", 2 * kKiB},
                    SizeCase{"2 KIB", 2 * kKiB}, SizeCase{"2 BYTES", 2}, SizeCase{"2 k", 2 * kKiB},
                    SizeCase{"  700MB  ", 700 * kMiB}, SizeCase{"700\tMB", 700 * kMiB},
                    SizeCase{"700\u00a0MB", 700 * kMiB},  // no-break space
                    SizeCase{"700\u3000MB", 700 * kMiB},  // ideographic space
                    SizeCase{"\u3000700 MB\u00a0", 700 * kMiB}));

INSTANTIATE_TEST_SUITE_P(
    DecimalAndThousands, SizeInBytes,
    testing::Values(SizeCase{"1,5 GB", 1.5 * kGiB}, SizeCase{"1,25 GB", 1.25 * kGiB},
                    SizeCase{"1,2345 GB", 1.2345 * kGiB},
                    // A comma before exactly three digits groups thousands.
                    SizeCase{"1,234 MB", 1234 * kMiB}, SizeCase{"1,234,567 B", 1234567},
                    SizeCase{"1,234.5 MB", 1234.5 * kMiB}, SizeCase{"1,234,5 MB", 1234.5 * kMiB},
                    SizeCase{"0.5 GB", 0.5 * kGiB}, SizeCase{"007 MB", 7 * kMiB}));

INSTANTIATE_TEST_SUITE_P(FullWidth, SizeInBytes,
                         testing::Values(SizeCase{"７００ＭＢ", 700 * kMiB},
                                         SizeCase{"１．５ ｇｂ", 1.5 * kGiB},
                                         SizeCase{"１，５ＧＢ", 1.5 * kGiB},
                                         SizeCase{"1.5ＧiB", 1.5 * kGiB}));

INSTANTIATE_TEST_SUITE_P(
    Unreadable, SizeInBytes,
    testing::Values(SizeCase{"", std::nullopt}, SizeCase{"   ", std::nullopt},
                    SizeCase{"MB", std::nullopt}, SizeCase{"未知", std::nullopt},
                    SizeCase{"-1 GB", std::nullopt}, SizeCase{"+1 GB", std::nullopt},
                    SizeCase{".5 GB", std::nullopt}, SizeCase{"1. GB", std::nullopt},
                    SizeCase{"1, GB", std::nullopt}, SizeCase{"1.5.2 GB", std::nullopt},
                    SizeCase{"1.234,5 MB", std::nullopt}, SizeCase{"1 024 MB", std::nullopt},
                    SizeCase{"1e3 MB", std::nullopt}, SizeCase{"12 XB", std::nullopt},
                    SizeCase{"12 KBB", std::nullopt}, SizeCase{"12 iB", std::nullopt},
                    SizeCase{"12 MB (about)", std::nullopt}, SizeCase{"大小: 12 MB", std::nullopt},
                    SizeCase{"12 MB\xff", std::nullopt},  // invalid UTF-8
                    SizeCase{"nan", std::nullopt}, SizeCase{"inf GB", std::nullopt}));

TEST(SizeInBytesTest, SameAmountInDifferentUnitsReadsEqual) {
  EXPECT_EQ(size_in_bytes("1.5 GB"), size_in_bytes("1536 MB"));
  EXPECT_EQ(size_in_bytes("0.1 GB"), size_in_bytes("102.4 MB"));
  EXPECT_EQ(size_in_bytes("1,5 KiB"), size_in_bytes("1536"));
}

TEST(SizeInBytesTest, ValueTooLargeForADoubleIsUnreadable) {
  const std::string huge = std::string(400, '9') + " PB";
  EXPECT_EQ(size_in_bytes(huge), std::nullopt);
  EXPECT_EQ(size_in_bytes(std::string(308, '9') + " PB"), std::nullopt);
  ASSERT_TRUE(size_in_bytes(std::string(300, '9')).has_value());
  EXPECT_TRUE(std::isfinite(*size_in_bytes(std::string(300, '9'))));
}

TEST(ReadableSize, PicksTheLargestUnitAndReadsBack) {
  const struct {
    long long bytes;
    const char* text;
  } cases[] = {{0, "0 B"},
               {1023, "1023 B"},
               {1024, "1.00 KB"},
               {1536, "1.50 KB"},
               {700LL << 20, "700.00 MB"},
               {(1LL << 30) - 1, "1024.00 MB"},
               {12111807283LL, "11.28 GB"},
               {5LL << 50, "5.00 PB"},
               {5LL << 60, "5120.00 PB"}};
  for (const auto& c : cases) {
    EXPECT_EQ(readable_size(c.bytes), c.text) << c.bytes;
    const std::optional<double> back = size_in_bytes(readable_size(c.bytes));
    ASSERT_TRUE(back) << c.text;
    EXPECT_NEAR(*back, static_cast<double>(c.bytes), static_cast<double>(c.bytes) * 0.005 + 1)
        << c.text;
  }
}

}  // namespace

}  // namespace korvane
