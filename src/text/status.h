// The outcome of an operation that can fail: success, or a message for the
// user (in Chinese, naming what failed and why) with the kind of failure.
// Every routine that reports a failure to its caller does it with a Status;
// none drops one silently, and the compiler says so when a caller does.
#ifndef KORVANE_TEXT_STATUS_H_
#define KORVANE_TEXT_STATUS_H_

#include <string>
#include <utility>

namespace korvane {

class [[nodiscard]] Status {
 public:
  enum class Kind {
    kOk,
    kFailed,    // any failure without a kind of its own
    kNotFound,  // the thing asked for (a file, a row) does not exist
  };

  Status() = default;  // success
  static Status success() { return Status(); }
  static Status error(std::string message) { return Status(Kind::kFailed, std::move(message)); }
  static Status not_found(std::string message) {
    return Status(Kind::kNotFound, std::move(message));
  }

  bool ok() const { return kind_ == Kind::kOk; }
  bool is_not_found() const { return kind_ == Kind::kNotFound; }
  Kind kind() const { return kind_; }
  explicit operator bool() const { return ok(); }
  // "" on success.
  const std::string& message() const { return message_; }

  // The same failure, of the same kind, with `context` put in front
  // ("file: message").
  Status with_context(const std::string& context) const {
    return ok() ? success() : Status(kind_, context + ": " + message_);
  }

 private:
  Status(Kind kind, std::string message) : message_(std::move(message)), kind_(kind) {}
  std::string message_;
  Kind kind_ = Kind::kOk;
};

}  // namespace korvane

#endif  // KORVANE_TEXT_STATUS_H_
