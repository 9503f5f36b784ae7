/*
 * Pins the default merge options and checks that is_default(), for the options and for the whole
 * DataMerge, turns false once something is changed.
 */
#include "doc/data_merge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace qv {
namespace {

TEST(MergeOptions, Defaults) {
  const MergeOptions o;
  EXPECT_EQ(o.records, "all");
  EXPECT_EQ(o.one, 1u);
  EXPECT_EQ(o.range, "");
  EXPECT_EQ(o.per_page, "single");
  EXPECT_EQ(o.arrange, "rows");
  // All four insets have the same default, so the case below that changes just the last one shows
  // that the whole array is compared.
  EXPECT_EQ(o.insets, (std::array<double, 4>{36, 36, 36, 36}));
  EXPECT_EQ(o.column_spacing, 0);
  EXPECT_EQ(o.row_spacing, 0);
  EXPECT_EQ(o.fitting, "fitProportionally");
  EXPECT_FALSE(o.center);
  EXPECT_TRUE(o.link_images);
  EXPECT_FALSE(o.limit);
  EXPECT_TRUE(o.is_default());
}

TEST(MergeOptions, AnyChangeIsNotDefault) {
  struct Case {
    const char* name;
    std::function<void(MergeOptions&)> change;
  };
  // Values are compared exactly: "All" is not "all", and a limit of 0 differs from no limit. NaN
  // equals nothing, so it counts as a change.
  const Case cases[] = {
      {"one 2", [](MergeOptions& o) { o.one = 2; }},
      {"last inset 0", [](MergeOptions& o) { o.insets = {36, 36, 36, 0}; }},
      {"images embedded", [](MergeOptions& o) { o.link_images = false; }},
      {"limit 0", [](MergeOptions& o) { o.limit = 0; }},
      {"records All", [](MergeOptions& o) { o.records = "All"; }},
      {"range", [](MergeOptions& o) { o.range = "1-3"; }},
      {"per page", [](MergeOptions& o) { o.per_page = "multiple"; }},
      {"arrange", [](MergeOptions& o) { o.arrange = "columns"; }},
      {"fitting", [](MergeOptions& o) { o.fitting = "none"; }},
      {"centred", [](MergeOptions& o) { o.center = true; }},
      {"row spacing", [](MergeOptions& o) { o.row_spacing = 1; }},
      {"NaN column spacing", [](MergeOptions& o) { o.column_spacing = std::numeric_limits<double>::quiet_NaN(); }},
  };
  for (const Case& c : cases) {
    // Fresh options for each case, so that one change cannot hide another that goes unnoticed.
    MergeOptions o;
    c.change(o);
    EXPECT_FALSE(o.is_default()) << c.name;
  }
  MergeOptions negative_zero;
  negative_zero.row_spacing = -0.0;  // equal by value
  EXPECT_TRUE(negative_zero.is_default());
}

TEST(DataMerge, DefaultAndItsTest) {
  DataMerge d;
  EXPECT_TRUE(d.is_default());
  d.placeholders.push_back({1, 2, "Name", PlaceholderRole::text, PlaceholderAnchor::Text{StoryId{3}, 0, 8}});
  EXPECT_FALSE(d.is_default());
  EXPECT_EQ(d.placeholders[0].anchor.kind(), PlaceholderAnchor::Kind::text);
  // Resetting between steps makes each part, placeholders, sources and options, decide the result
  // on its own.
  d = {};
  d.sources.emplace_back();
  EXPECT_FALSE(d.is_default());
  d = {};
  d.options.center = true;
  EXPECT_FALSE(d.is_default());
}

}  // namespace
}  // namespace qv
