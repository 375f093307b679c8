/*
 * Matches PCRE2 patterns (8-bit code units, UTF-8) with ECMAScript-like rules.
 * CompiledPattern::compile builds the code once, tries the JIT, and shares the result among
 * copies. find_matches runs it over a subject and stores each match's spans in one flat MatchSpans
 * array; it stops at PCRE2's limits, a caller's MatchBudget or a UTF-8 error. RegexObject::execute
 * sets its pattern and runs it, keeping a copy of the subject that later group and replace calls
 * slice by 1-based match number. Match context, JIT stack and match data belong to each thread and
 * are reused.
 */
#include "web/regex_object.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

#include "text/text_utils.h"

namespace korvane {

namespace {

// Bounds of one match call. With the JIT the match limit counts over the whole
// call; the interpreter counts it per start position, where the heap limit is
// what stops a runaway backtrack.
constexpr uint32_t kMatchLimit = 10'000'000;
// 256 * 1024 KiB, that is 256 MiB of backtracking memory per match call.
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
// The JIT stack starts at 64 KiB and may grow to 8 MiB.
constexpr size_t kJitStackStart = 64 * 1024;
constexpr size_t kJitStackMax = 8 * 1024 * 1024;

// Match context and JIT stack of the calling thread: a JIT stack may serve
// only one match at a time, so each thread has its own.
class ThreadMatchContext {
 public:
  // If the context cannot be made, get() returns null and pcre2_match uses its default limits;
  // without a JIT stack the JIT falls back on its own small default one.
  ThreadMatchContext()
      : context_(pcre2_match_context_create(nullptr)),
        jit_stack_(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)) {
    if (context_ == nullptr) return;
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
    if (jit_stack_ != nullptr) pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  ~ThreadMatchContext() {
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(jit_stack_);
  }
  ThreadMatchContext(const ThreadMatchContext&) = delete;
  ThreadMatchContext& operator=(const ThreadMatchContext&) = delete;

  pcre2_match_context* get() { return context_; }

 private:
  pcre2_match_context* context_;
  pcre2_jit_stack* jit_stack_;
};

pcre2_match_context* thread_match_context() {
  // Built on a thread's first match and destroyed when that thread exits.
  thread_local ThreadMatchContext context;
  return context.get();
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataFree>;

// This thread's match data with room for at least `pairs` offset pairs,
// kept from call to call: a page runs several patterns, a search many pages.
// Only one match runs on a thread at a time, and nothing keeps the data past
// the call that asked for it.
pcre2_match_data* thread_match_data(uint32_t pairs) {
  thread_local MatchData data;
  // The data only grows, with at least 16 pairs: a first request for 3 pairs gets 16, and a later
  // one for 20 replaces it with 20. If creation fails, null comes back and find_matches reports
  // failure.
  if (!data || pcre2_get_ovector_count(data.get()) < pairs) {
    data.reset(pcre2_match_data_create(std::max<uint32_t>(pairs, 16), nullptr));
  }
  return data.get();
}

uint32_t compile_options(const RegexOptions& options) {
  uint32_t flags = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS |
                   PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_BACKSLASH_C;
  if (!options.case_sensitive) flags |= PCRE2_CASELESS;
  // Without MULTILINE, "$" matches only at the very end, as in ECMAScript.
  flags |= options.multiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
  return flags;
}

// PCRE2's UTF-8 error codes run consecutively from ERR1 down to ERR21, so this range covers them
// all.
bool is_utf_error(int rc) { return rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21; }

// Appends `replacement` for one match, expanding "$" forms as ECMAScript does.
void expand_replacement(std::string_view replacement, std::string_view subject,
                        const std::vector<std::string_view>& groups, size_t match_begin,
                        size_t match_end, std::string& out) {
  // groups[0] is the whole match, so group numbers run from 1 to group_count.
  const size_t group_count = groups.size() - 1;
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out += c;
      continue;
    }
    const char next = replacement[i + 1];
    if (next == '$') {
      out += '$';
      ++i;
    } else if (next == '&') {
      out += groups[0];
      ++i;
    } else if (next == '`') {
      out += subject.substr(0, match_begin);
      ++i;
    } else if (next == '\'') {
      out += subject.substr(match_end);
      ++i;
    } else if (is_digit(next)) {
      // A two-digit number is taken only if it names a group; otherwise the first digit alone is
      // tried and the second is copied as text. Example with 3 groups: "$12" gives group 1
      // followed by "2", while "$0" and "$9" stay literal.
      size_t n = static_cast<size_t>(next - '0');
      if (i + 2 < replacement.size() && is_digit(replacement[i + 2])) {
        const size_t nn = n * 10 + static_cast<size_t>(replacement[i + 2] - '0');
        if (nn >= 1 && nn <= group_count) {
          out += groups[nn];
          i += 2;
          continue;
        }
      }
      if (n >= 1 && n <= group_count) {
        out += groups[n];
        ++i;
      } else {
        out += '$';
      }
    } else {
      out += '$';
    }
  }
}

}  // namespace

// Shared by all copies of a CompiledPattern; the code is freed with the last of them.
struct CompiledPattern::Impl {
  std::string pattern;
  pcre2_code* code = nullptr;
  int capture_count = 0;

  ~Impl() { pcre2_code_free(code); }
};

CompiledPattern CompiledPattern::compile(std::string_view pattern, RegexOptions options,
                                         std::string* error_text) {
  auto impl = std::make_shared<Impl>();
  // The stored text is the one compiled, after quote-marker replacement, so pattern() returns what
  // PCRE2 saw.
  impl->pattern = options.quote_escape ? replace_quote_marker(pattern) : std::string(pattern);

  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) return {};
  pcre2_set_newline(context, PCRE2_NEWLINE_ANY);
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  impl->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(impl->pattern.data()), impl->pattern.size(),
                    compile_options(options), &error, &error_offset, context);
  pcre2_compile_context_free(context);
  if (impl->code == nullptr) {
    if (error_text) {
      PCRE2_UCHAR message[256];
      // If PCRE2 cannot describe the error code, the message is empty; the byte offset is appended
      // either way.
      if (pcre2_get_error_message(error, message, sizeof message) < 0) message[0] = 0;
      *error_text = std::string(reinterpret_cast<const char*>(message)) + "（第 " +
                    std::to_string(error_offset) + " 字节处）";
    }
    return {};
  }

  // Where the JIT is missing or refuses the pattern, pcre2_match interprets.
  pcre2_jit_compile(impl->code, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl->capture_count = static_cast<int>(captures);

  CompiledPattern compiled;
  compiled.impl_ = std::move(impl);
  return compiled;
}

const std::string& CompiledPattern::pattern() const {
  static const std::string kEmpty;
  return impl_ ? impl_->pattern : kEmpty;
}

int CompiledPattern::capture_count() const { return impl_ ? impl_->capture_count : 0; }

bool RegexObject::execute(std::string_view pattern, std::string_view subject, bool case_sensitive,
                          bool multiline, bool global, bool quote_escape) {
  RegexOptions options;
  options.case_sensitive = case_sensitive;
  options.multiline = multiline;
  options.quote_escape = quote_escape;
  pattern_ = CompiledPattern::compile(pattern, options);
  // A pattern that fails to compile still has its text kept, so get_pattern returns it while run
  // reports failure.
  pattern_text_ = quote_escape ? replace_quote_marker(pattern) : std::string(pattern);
  return run(subject, global);
}

bool RegexObject::execute(const CompiledPattern& pattern, std::string_view subject, bool global) {
  pattern_ = pattern;
  pattern_text_ = pattern.pattern();
  return run(subject, global);
}

// Spans are stored one row of width entries per match: with width 3, match 2 group 1 sits at 2 * 3
// + 1 = 7. Out-of-range indexes give null.
const MatchSpans::Span* MatchSpans::at(int match, int group) const {
  if (match < 0 || match >= count() || group < 0 || group >= width) return nullptr;
  return &spans[static_cast<size_t>(match) * static_cast<size_t>(width) +
                static_cast<size_t>(group)];
}

bool MatchBudget::spent() const {
  // A relaxed load is enough for a flag that is only polled; a deadline of time_point::max() means
  // none.
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return true;
  return deadline != std::chrono::steady_clock::time_point::max() &&
         std::chrono::steady_clock::now() >= deadline;
}

bool find_matches(const CompiledPattern& pattern, std::string_view subject, bool global,
                  MatchSpans* out, bool utf_checked, const MatchBudget* budget) {
  out->spans.clear();
  out->limit_reached = false;
  out->width = pattern.usable() ? pattern.capture_count() + 1 : 1;
  if (!pattern.usable()) return false;

  const pcre2_code* code = pattern.impl()->code;
  pcre2_match_data* data = thread_match_data(static_cast<uint32_t>(out->width));
  if (data == nullptr) return false;
  const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
  const size_t width = static_cast<size_t>(out->width);
  // Room for a page's worth of matches at once rather than a growth at the
  // first few.
  if (global) out->spans.reserve(16 * width);
  // The first call checks the whole subject's UTF-8; later ones skip that.
  uint32_t flags = utf_checked ? PCRE2_NO_UTF_CHECK : 0;
  size_t offset = 0;
  // "<=" lets an empty match be found at the very end of the subject.
  while (offset <= subject.size()) {
    if (budget != nullptr && budget->spent()) {
      out->limit_reached = true;
      break;
    }
    const int rc =
        pcre2_match(code, text, subject.size(), offset, flags, data, thread_match_context());
    if (rc == PCRE2_ERROR_NOMATCH) break;
    // A UTF-8 error can come only from the first, checking call, and it makes the whole subject
    // unusable, so nothing is returned. Any other negative code, such as a hit limit, keeps the
    // matches found so far and sets limit_reached.
    if (rc < 0 && flags == 0 && is_utf_error(rc)) {
      out->spans.clear();
      return false;
    }
    if (rc < 0) {
      out->limit_reached = true;
      break;
    }
    flags = PCRE2_NO_UTF_CHECK;
    if (budget != nullptr && static_cast<size_t>(out->count()) >= budget->max_matches) {
      out->limit_reached = true;
      break;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const size_t first = out->spans.size();
    out->spans.resize(first + width);
    // rc is one more than the highest group that took part, so groups past it keep the values
    // resize gave them; unset groups below it are skipped too.
    for (size_t g = 0; g < width && g < static_cast<size_t>(rc); ++g) {
      const PCRE2_SIZE begin = ovector[2 * g];
      if (begin == PCRE2_UNSET) continue;
      const PCRE2_SIZE end = std::max(begin, ovector[2 * g + 1]);
      out->spans[first + g] = MatchSpans::Span{begin, end, true};
    }
    if (!global) break;
    // After an empty match the search goes on one character further, as in
    // ECMAScript; a character is never split.
    const MatchSpans::Span whole = out->spans[first];
    size_t next = whole.end;
    // An empty match, or one ending at or before the search offset, moves the search one UTF-8
    // character on. Example: "x*" on "ab" matches empty at 0, 1 and 2, then stops at the end.
    if (whole.end == whole.begin || next <= offset) {
      if (next >= subject.size()) break;
      next_utf8_char(subject, next);
    }
    offset = next;
  }
  return true;
}

bool RegexObject::run(std::string_view subject, bool global) {
  // Clearing first leaves no stale subject when matching fails; the subject is stored only after
  // find_matches succeeds.
  subject_.clear();
  if (!find_matches(pattern_, subject, global, &matches_)) return false;
  subject_.assign(subject);
  return true;
}

int RegexObject::match_count() const { return matches_.count(); }

std::string RegexObject::match_text(int match_index, int* position) const {
  return group_text(match_index, 0, position);
}

std::string RegexObject::group_text(int match_index, int group_index, int* position) const {
  return std::string(group_view(match_index, group_index, position));
}

std::string_view RegexObject::group_view(int match_index, int group_index, int* position) const {
  if (position != nullptr) *position = -1;
  // match_index counts from 1 while MatchSpans counts from 0; an absent match or an unset group
  // gives "" and position -1.
  const MatchSpans::Span* span = matches_.at(match_index - 1, group_index);
  if (span == nullptr || !span->set) return "";
  if (position != nullptr) *position = static_cast<int>(span->begin);
  return std::string_view(subject_).substr(span->begin, span->end - span->begin);
}

int RegexObject::group_count() const {
  return matches_.count() == 0 ? 0 : pattern_.capture_count();
}

std::string RegexObject::get_pattern() const { return pattern_text_; }

std::string RegexObject::replace(std::string_view replacement) const {
  // With no matches the loop is skipped and the whole subject comes back unchanged.
  if (!pattern_.usable()) return "";
  const std::string_view subject = subject_;
  std::string out;
  size_t copied = 0;
  std::vector<std::string_view> groups;
  for (int m = 0; m < matches_.count(); ++m) {
    const MatchSpans::Span& whole = *matches_.at(m, 0);
    if (whole.begin < copied) continue;  // cannot happen without \K tricks
    groups.clear();
    for (int g = 0; g < matches_.width; ++g) {
      const MatchSpans::Span& span = *matches_.at(m, g);
      groups.push_back(span.set ? subject.substr(span.begin, span.end - span.begin)
                                : std::string_view());
    }
    out.append(subject.substr(copied, whole.begin - copied));
    expand_replacement(replacement, subject, groups, whole.begin, whole.end, out);
    copied = whole.end;
  }
  out.append(subject.substr(copied));
  return out;
}

// The copy shares the compiled pattern and duplicates the subject and spans.
RegexObject RegexObject::copy() const { return *this; }

// Returns the object to its default state, dropping its share of the pattern.
void RegexObject::destroy() { *this = RegexObject(); }

}  // namespace korvane
