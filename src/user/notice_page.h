// The notice page that the desktop program reads at start: which version is
// current, where its program file is, the file's SHA-256 and an announcement.
// Each field is the text between its start marker and the first end marker
// after it; a page without the end marker says nothing at all.
//
// A page announces an update only when it names a version other than the
// running one, an address and a well-formed checksum, and when both the page
// and the file come over https (or from a loopback address, for the demo and
// the tests). Everything here is pure and safe on any thread.
#ifndef KORVANE_USER_NOTICE_PAGE_H_
#define KORVANE_USER_NOTICE_PAGE_H_

#include <string>
#include <string_view>

namespace korvane {

// The markers of the page format; the end marker closes every field.
struct NoticeMarkers {
  std::string version;
  std::string notice;
  std::string address;
  std::string checksum;
  std::string end;
};

struct NoticePage {
  // False when the page holds no end marker (or the request failed): then
  // the page shows nothing and offers no update.
  bool complete = false;
  // The fields, "" when missing. The version, the address and the checksum
  // are read without the blanks and line breaks around them; the notice as
  // it stands.
  std::string version;
  std::string notice;
  std::string address;
  std::string checksum;
};

// Reads `page` with `markers`.
NoticePage read_notice_page(std::string_view page, const NoticeMarkers& markers);

// A page that read_notice_page() reads back as `fields`, one field a line;
// fields that are empty are left out. For the demo sites and the tests.
std::string write_notice_page(const NoticePage& fields, const NoticeMarkers& markers);

// What a page asks of the running program.
enum class NoticeAction {
  kNothing,     // no end marker: no box, no update
  kShowNotice,  // show the notice text
  kUpdate,      // offer the update, then (when it is not taken) the notice
};

// The action for `page`, read from `notice_url`, in a program of version
// `running_version`. An update needs a non-empty version that differs from
// the running one (an older one too), a trusted address (is_trusted_url),
// a checksum of 64 hex digits and a page from a trusted address; a page that
// misses any of them only shows its notice.
NoticeAction notice_action(const NoticePage& page, std::string_view running_version,
                           std::string_view notice_url);

// True for an https address, and for an http address whose host is a
// loopback address (127.0.0.0/8, [::1], localhost). False for anything that
// is not an absolute http(s) address with a host, or that holds blanks or
// control characters.
bool is_trusted_url(std::string_view url);

// True for 64 hex digits (either letter case).
bool is_sha256_hex(std::string_view text);

}  // namespace korvane

#endif  // KORVANE_USER_NOTICE_PAGE_H_
