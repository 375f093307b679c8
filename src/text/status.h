// The outcome of an operation that can fail: success, or a message for the
// user (in Chinese, naming what failed and why). Every routine that reports a
// failure to its caller does it with a Status; none drops one silently.
#ifndef KORVANE_TEXT_STATUS_H_
#define KORVANE_TEXT_STATUS_H_

#include <string>
#include <utility>

namespace korvane {

class Status {
 public:
  Status() = default;  // success
  static Status ok() { return Status(); }
  static Status error(std::string message) { return Status(std::move(message), true); }

  bool is_ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // "" on success.
  const std::string& message() const { return message_; }

  // The same failure with `context` put in front ("file: message").
  Status with_context(const std::string& context) const {
    return failed_ ? error(context + ": " + message_) : ok();
  }

 private:
  Status(std::string message, bool failed) : message_(std::move(message)), failed_(failed) {}
  std::string message_;
  bool failed_ = false;
};

}  // namespace korvane

#endif  // KORVANE_TEXT_STATUS_H_
