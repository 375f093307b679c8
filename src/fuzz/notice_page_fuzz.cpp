// The notice page reader and the update decision: the running version, the
// page's address, then the page.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_input.h"
#include "user/notice_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::fuzz::FuzzInput input(data, size);
  const std::string_view running = input.next();
  const std::string_view url = input.next();
  const std::string_view page = input.rest();
  static const korvane::NoticeMarkers markers{"[版本]", "[公告]", "[下载地址]", "[校验码]",
                                              "[结束]"};
  const korvane::NoticePage read = korvane::read_notice_page(page, markers);
  const korvane::NoticeAction action = korvane::notice_action(read, running, url);
  // An update is never offered without everything that makes it safe.
  if (action == korvane::NoticeAction::kUpdate &&
      (read.version.empty() || read.version == running || !korvane::is_trusted_url(read.address) ||
       !korvane::is_trusted_url(url) || !korvane::is_sha256_hex(read.checksum))) {
    std::abort();
  }
  korvane::read_notice_page(korvane::write_notice_page(read, markers), markers);
  return 0;
}
