// Splitting a fuzzer's bytes into several texts, so that one target can feed
// routines that take more than one input.
#ifndef KORVANE_FUZZ_FUZZ_INPUT_H_
#define KORVANE_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::fuzz {

// Reads the input as texts separated by a zero byte; past the last one,
// every further text is empty.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  std::string_view next() {
    const size_t end = rest_.find('\0');
    std::string_view text = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    return text;
  }
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

}  // namespace korvane::fuzz

#endif  // KORVANE_FUZZ_FUZZ_INPUT_H_
