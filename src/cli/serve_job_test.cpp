#include "cli/serve_job.h"

#include <gtest/gtest.h>

namespace korvane::cli {
namespace {

// Only loopback addresses listen without the warning.
TEST(ServeJob, OnlyLoopbackAddressesCountAsThisMachine) {
  for (const char* address : {"127.0.0.1", "127.1.2.3", "::1", "localhost", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(is_loopback_address(address)) << address;
  }
  for (const char* address : {"0.0.0.0", "::", "192.168.1.2", "example.org", "127x", "1.127.0.0"}) {
    EXPECT_FALSE(is_loopback_address(address)) << address;
  }
}

}  // namespace
}  // namespace korvane::cli
