// Regular expressions on PCRE2, with the dialect the page parsers rely on:
// letter case ignored unless asked, "^" and "$" at every line break, "." never
// matching a line break, \w \d \s and their kin matching ASCII only, lazy
// quantifiers, groups numbered from 1. Subjects and patterns are UTF-8.
//
// Line breaks are LF, CR, CRLF and U+2028/U+2029 (ECMAScript's terminators;
// VT, FF and U+0085 count too). "\uHHHH", "[]" and "[^]" and back references to
// unset groups behave as in ECMAScript. Every match call is bounded by a match
// limit and a heap limit; with the JIT (always used where it compiles) a page
// costs time linear in its size even for a lazy group that never closes. A
// pattern that stays under the limit in each call may still cost much per
// match: a MatchBudget bounds a run of calls as a whole.
#ifndef KORVANE_WEB_REGEX_OBJECT_H_
#define KORVANE_WEB_REGEX_OBJECT_H_

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct RegexOptions {
  bool case_sensitive = false;
  bool multiline = true;
  // Every "#引号" in the pattern stands for one double quote.
  bool quote_escape = false;
};

// A compiled pattern. Immutable once built: one instance may be used by any
// number of threads at once (each match uses match data of its own). Compiled
// with the JIT where the platform has it.
class CompiledPattern {
 public:
  CompiledPattern() = default;  // unusable
  // Unusable when `pattern` is not valid UTF-8 or does not compile; then
  // `error`, when given, receives PCRE2's message and the offset it names.
  static CompiledPattern compile(std::string_view pattern, RegexOptions options = {},
                                 std::string* error = nullptr);

  // False when the pattern could not be compiled.
  bool usable() const { return impl_ != nullptr; }
  // The pattern text as compiled (after the quote replacement); "" if unusable.
  const std::string& pattern() const;
  int capture_count() const;

  struct Impl;
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

// The spans of the matches of one pattern over one subject, kept apart from
// the subject: whoever reads them keeps the subject alive and unchanged.
struct MatchSpans {
  struct Span {
    size_t begin = 0;
    size_t end = 0;
    bool set = false;  // false for a group that took no part in the match
  };
  // The capture count plus one: each match has the whole match first, then
  // each group, one after the other in `spans`.
  int width = 1;
  std::vector<Span> spans;
  // True when a match call hit the match, heap or JIT stack limit, or the
  // budget was spent before the next call: the matches before that point are
  // kept, the rest of the subject was not searched.
  bool limit_reached = false;

  int count() const { return static_cast<int>(spans.size()) / width; }
  // Group `group` (0: the whole match) of match `match` (from 0); nullptr when
  // there is no such match or group.
  const Span* at(int match, int group) const;
};

// What a run of match calls may still spend: checked before every call, so
// that a slow pattern stops at the first call after the deadline or a cancel
// (one call is kept short by the match limit: milliseconds with the JIT).
struct MatchBudget {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  // When given and true, no further call starts.
  const std::atomic<bool>* cancel = nullptr;
  // A run keeps at most this many matches; finding one more sets
  // limit_reached.
  std::size_t max_matches = static_cast<std::size_t>(-1);

  bool spent() const;
};

// Runs `pattern` over `subject` as RegexObject::execute does, without copying
// the subject. False when the pattern is unusable or the subject is not valid
// UTF-8; `out` then holds no match. `utf_checked`: the caller knows the
// subject to be valid UTF-8 (an earlier call on it returned true), so that
// the check, which costs as much as a whole match, is not made again.
// `budget`, when given, is checked before each match call: once it is spent
// the matches so far are kept and `limit_reached` is set.
bool find_matches(const CompiledPattern& pattern, std::string_view subject, bool global,
                  MatchSpans* out, bool utf_checked = false, const MatchBudget* budget = nullptr);

// One match set over one subject. Indexes are 1-based; a reading past the last
// match or group gives "" (or 0, and -1 in `position`). An object is used by
// one thread at a time.
class RegexObject {
 public:
  // Compiles `pattern` and runs it over `subject`. True when a match set was
  // produced (also an empty one); false when the pattern is unusable or the
  // subject is not valid UTF-8, leaving no matches.
  bool execute(std::string_view pattern, std::string_view subject, bool case_sensitive = false,
               bool multiline = true, bool global = true, bool quote_escape = false);
  // Runs an already compiled pattern; same result rules.
  bool execute(const CompiledPattern& pattern, std::string_view subject, bool global = true);
  // True when the last execute stopped early because a match call hit the
  // match, heap or JIT stack limit: the matches found before that point are
  // kept (and execute returned true), the rest of the subject was not searched.
  bool limit_reached() const { return matches_.limit_reached; }

  // The page reading uses find_matches and the meta charset one group_text;
  // the other members below complete the object (counts, views, replacement,
  // copies) and are reached by the tests and the regex fuzz target.
  int match_count() const;
  // Text of match i; `position`, when given, receives its 0-based byte offset
  // in the subject (-1 when there is no such match).
  std::string match_text(int match_index, int* position = nullptr) const;
  // Text of group j of match i; "" when that group took no part in the match
  // (`position` then -1).
  std::string group_text(int match_index, int group_index, int* position = nullptr) const;
  // The same text as a view into the object's copy of the subject, valid until
  // the next execute or destroy; group 0 is the whole match.
  std::string_view group_view(int match_index, int group_index, int* position = nullptr) const;
  // Number of capturing groups of the first match; 0 when there is no match.
  int group_count() const;
  // The pattern of the last execute (after the quote replacement), or "".
  std::string get_pattern() const;
  // The last subject with its matches (all when global, else the first)
  // replaced; "$1".."$99", "$&", "$`", "$'" and "$$" in the replacement work as
  // in ECMAScript. "" before the first execute and after a failed one.
  std::string replace(std::string_view replacement) const;
  // A new object sharing the compiled pattern, with its own copy of the subject
  // and of the match set.
  RegexObject copy() const;
  // Forgets pattern, subject and matches.
  void destroy();

 private:
  bool run(std::string_view subject, bool global);

  CompiledPattern pattern_;
  std::string pattern_text_;
  std::string subject_;
  MatchSpans matches_;
};

}  // namespace korvane

#endif  // KORVANE_WEB_REGEX_OBJECT_H_
