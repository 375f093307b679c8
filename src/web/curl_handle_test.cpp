#include "web/curl_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace korvane {
namespace {

TEST(CurlHandle, StartsLibcurlOnce) {
  EXPECT_TRUE(start_libcurl());
  EXPECT_TRUE(start_libcurl());
  CurlHandle curl;
  EXPECT_TRUE(curl.status()) << curl.status().message();
  EXPECT_NE(curl.get(), nullptr);
}

// A value libcurl refuses is kept as the handle's failure, naming the option
// and why; options set after it change nothing, and a reset forgets it.
TEST(CurlHandle, KeepsTheFirstRefusedOption) {
  const std::string too_long(9'000'000, 'p');  // past libcurl's limit on a text option
  struct Case {
    const char* what;
    std::function<void(CurlHandle&)> refuse;
    const char* option;
    const char* why;
  };
  const Case cases[] = {
      {"unknown protocol", [](CurlHandle& curl) { curl.set(CURLOPT_PROTOCOLS_STR, "http,nosuch"); },
       "PROTOCOLS_STR", "值无效"},
      {"text too long", [&](CurlHandle& curl) { curl.set(CURLOPT_PROXY, too_long.c_str()); },
       "PROXY", "值无效"},
      {"number out of range", [](CurlHandle& curl) { curl.set(CURLOPT_MAXREDIRS, -2L); },
       "MAXREDIRS", "值无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CurlHandle curl;
    curl.set(CURLOPT_NOSIGNAL, 1L);
    ASSERT_TRUE(curl.status()) << curl.status().message();
    c.refuse(curl);
    curl.set(CURLOPT_PROTOCOLS_STR, "gopher,nosuch").set(CURLOPT_NOSIGNAL, 1L);
    const std::string message = curl.status().message();
    EXPECT_FALSE(curl.status());
    EXPECT_NE(message.find("请求无法建立"), std::string::npos) << message;
    EXPECT_NE(message.find(std::string(" ") + c.option + "（"), std::string::npos) << message;
    EXPECT_NE(message.find(c.why), std::string::npos) << message;
    curl.reset();
    EXPECT_TRUE(curl.status()) << curl.status().message();
  }
}

}  // namespace
}  // namespace korvane
