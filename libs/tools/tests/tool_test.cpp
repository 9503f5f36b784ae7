#include "tools/tool.hpp"

#include <gtest/gtest.h>

namespace qv::tools {
namespace {

TEST(Tools, CreateGivesADoNothingToolWithTheAskedId) {
  for (const std::string_view id : {"selection", "type", "no such tool", ""}) {
    const std::unique_ptr<Tool> tool = create(id);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->id(), id);
    EXPECT_FALSE(tool->busy()) << id;
  }
}

}  // namespace
}  // namespace qv::tools
