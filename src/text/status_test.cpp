// Status: its kinds, its message, and with_context keeping the kind.
#include "text/status.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Status, KindsMessagesAndContext) {
  struct {
    const char* name;
    Status status;
    Status::Kind kind;
    const char* message;
    const char* with_context;  // the message after with_context("文件")
  } cases[] = {
      {"default", Status(), Status::Kind::kOk, "", ""},
      {"success", Status::success(), Status::Kind::kOk, "", ""},
      {"error", Status::error("坏了"), Status::Kind::kFailed, "坏了", "文件: 坏了"},
      {"not found", Status::not_found("没有"), Status::Kind::kNotFound, "没有", "文件: 没有"},
      {"context twice", Status::not_found("没有").with_context("甲"), Status::Kind::kNotFound,
       "甲: 没有", "文件: 甲: 没有"},
  };
  for (const auto& c : cases) {
    const bool ok = c.kind == Status::Kind::kOk;
    EXPECT_EQ(c.status.kind(), c.kind) << c.name;
    EXPECT_EQ(c.status.ok(), ok) << c.name;
    EXPECT_EQ(static_cast<bool>(c.status), ok) << c.name;
    EXPECT_EQ(c.status.is_not_found(), c.kind == Status::Kind::kNotFound) << c.name;
    EXPECT_EQ(c.status.message(), c.message) << c.name;
    const Status context = c.status.with_context("文件");
    EXPECT_EQ(context.kind(), c.kind) << c.name;
    EXPECT_EQ(context.message(), c.with_context) << c.name;
  }
}

}  // namespace
}  // namespace korvane
