#include "app/window/app_options.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

bool parse(QStringList args, AppOptions& options, QString& error) {
  args.prepend(QStringLiteral("korvane"));
  return parse_app_options(args, options, error);
}

TEST(AppOptions, ReadsEveryOptionInBothSpellings) {
  AppOptions options;
  QString error;
  ASSERT_TRUE(
      parse({"--demo", "--host", "2=127.0.0.1:8080", "--host=3=example.org", "--engines-dir", "/a",
             "--engines-dir=/b", "--proxy", "socks5://127.0.0.1:1080"},
            options, error))
      << error.toStdString();
  EXPECT_TRUE(options.demo);
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.host_values, QStringList({"2=127.0.0.1:8080", "3=example.org"}));
  EXPECT_EQ(options.engine_dirs, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(options.proxy, "socks5://127.0.0.1:1080");

  AppOptions none;
  ASSERT_TRUE(parse({}, none, error));
  EXPECT_FALSE(none.demo);
  EXPECT_TRUE(none.host_values.isEmpty());
  EXPECT_TRUE(none.engine_dirs.empty());
  EXPECT_FALSE(none.proxy.has_value());

  // An empty proxy is a choice of its own: it overrides the settings file.
  AppOptions empty_proxy;
  ASSERT_TRUE(parse({"--proxy="}, empty_proxy, error));
  EXPECT_EQ(empty_proxy.proxy, "");

  AppOptions help;
  ASSERT_TRUE(parse({"-h"}, help, error));
  EXPECT_TRUE(help.help);

  AppOptions notice;
  ASSERT_TRUE(parse({"--no-notice", "--notice-url", "https://example.org/n.txt", "--version"},
                    notice, error));
  EXPECT_TRUE(notice.no_notice);
  EXPECT_TRUE(notice.version);
  EXPECT_EQ(notice.notice_url, "https://example.org/n.txt");
  EXPECT_FALSE(none.no_notice);
  EXPECT_FALSE(none.notice_url.has_value());

  AppOptions library;
  ASSERT_TRUE(parse({"--no-library"}, library, error));
  EXPECT_TRUE(library.no_library);
  EXPECT_FALSE(none.no_library);
  EXPECT_FALSE(parse({"--no-library=1"}, library, error));
}

// The command line is read before the application exists, so Qt's own
// options pass with their values.
TEST(AppOptions, PassesOverQtsOwnOptions) {
  AppOptions options;
  QString error;
  ASSERT_TRUE(parse({"-platform", "offscreen", "--demo", "-style=fusion", "--style", "fusion",
                     "-reverse", "-qwindowgeometry", "100x100"},
                    options, error))
      << error.toStdString();
  EXPECT_TRUE(options.demo);
}

TEST(AppOptions, RefusesWhatItCannotUseWithAChineseMessage) {
  struct Case {
    QStringList args;
    const char* names;  // a text the message must hold
  };
  const Case cases[] = {
      {{"--host"}, "--host 缺少取值"},
      {{"--proxy"}, "--proxy 缺少取值"},
      {{"--proxy", "ftp://example.org"}, "ftp://example.org"},
      {{"--proxy", "http://example.org/path"}, "/path"},
      {{"--engines-dir="}, "文件夹"},
      {{"--demo=yes"}, "--demo"},
      {{"--version=2"}, "--version"},
      {{"--notice-url", "notice.example.org"}, "notice.example.org"},
      {{"--notice-url"}, "--notice-url 缺少取值"},
      {{"--help-all"}, "未知的选项：--help-all"},
      {{"--colour"}, "未知的选项：--colour"},
      {{"电影"}, "多余的参数：电影"},
  };
  for (const Case& c : cases) {
    AppOptions options;
    QString error;
    EXPECT_FALSE(parse(c.args, options, error)) << c.args.join(' ').toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.names))) << error.toStdString();
  }
}

// Engines labelled 引擎1 ... 引擎n.
EngineCatalogue engines(int n) {
  EngineCatalogue catalogue(n);
  for (int i = 0; i < n; ++i) catalogue[i].label = "引擎" + std::to_string(i + 1);
  return catalogue;
}

TEST(AppOptions, HostsAreReadAgainstTheEngines) {
  HostOverrides hosts;
  QString error;
  ASSERT_TRUE(read_host_options({"4=example.org:81", "1=[::1]", "引擎2=example.net"}, engines(4),
                                hosts, error));
  EXPECT_EQ(hosts, (HostOverrides{{1, "[::1]"}, {2, "example.net"}, {4, "example.org:81"}}));

  const QString bad[] = {"4=example.org",   "1=http://example.org", "1=example.org/path",
                         "example.org",     "0=example.org",        "引擎4=example.org",
                         "引擎=example.org"};
  for (const QString& value : bad) {
    HostOverrides none;
    EXPECT_FALSE(read_host_options({value}, engines(3), none, error)) << value.toStdString();
    EXPECT_TRUE(error.contains("1 到 3 或引擎的名称")) << error.toStdString();
    EXPECT_TRUE(error.contains(value)) << error.toStdString();
  }
}

}  // namespace
}  // namespace korvane
