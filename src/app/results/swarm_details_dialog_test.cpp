#include "app/results/swarm_details_dialog.h"

#include <gtest/gtest.h>

#include <QTableWidget>

#include "app/testing/test_support.h"

namespace korvane {
namespace {

// Everything a check found, in the user's words; without metadata the
// site's name stands for the torrent's and no size is made up.
TEST(SwarmDetailsDialog, ShowsTheCheckWithItsFilesWarningsAndAge) {
  testing::test_app();
  SwarmResult check;
  check.hash = std::string(40, 'a');
  check.name = "电影合集";
  check.size_bytes = 3LL << 30;
  check.piece_bytes = 4 << 20;
  check.is_private = true;
  check.files = {{"电影合集/a.mkv", 2LL << 30}, {"电影合集/b.mp4.exe", 1LL << 30}};
  check.seeders = 5;
  check.leechers = -1;
  check.checked_at = 1'000'000;
  check.verdict = SwarmVerdict::kSeeded;
  check.warnings = {{SwarmWarningKind::kDoubleExtension, "可疑的双重扩展名：b.mp4.exe"}};
  SwarmDetailsDialog dialog(check, "站点名", 1'000'000 + 3 * 3600);
  const QString summary = dialog.summary_text();
  for (const char* part :
       {"名称：电影合集", "大小：3.00 GB（3221225472 字节）", "分块大小：4.00 MB", "私有种子：是",
        "做种：5　下载：未知", "结论：有人做种", "（3 小时前）", "可疑的双重扩展名：b.mp4.exe"}) {
    EXPECT_TRUE(summary.contains(QString::fromUtf8(part))) << part << "\n" << summary.toStdString();
  }
  ASSERT_EQ(dialog.files()->rowCount(), 2);
  EXPECT_EQ(dialog.files()->item(1, 0)->text(), "电影合集/b.mp4.exe");
  EXPECT_EQ(dialog.files()->item(1, 1)->text(), "1.00 GB");

  SwarmResult failed;
  failed.hash = check.hash;
  failed.checked_at = 1'000'000;
  failed.failure = SwarmFailure::kTimedOut;
  SwarmDetailsDialog none(failed, "站点名", 1'000'000 + 120);
  EXPECT_TRUE(none.summary_text().contains("名称：站点名"));
  EXPECT_TRUE(none.summary_text().contains("结论：未取得元数据（超时）"));
  EXPECT_TRUE(none.summary_text().contains("（2 分钟前）"));
  EXPECT_FALSE(none.summary_text().contains("大小："));
  EXPECT_EQ(none.files()->rowCount(), 0);
}

}  // namespace
}  // namespace korvane
