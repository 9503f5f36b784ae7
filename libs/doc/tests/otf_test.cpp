/*
 * Checks helpers that read and edit a plain list of feature tags, where a leading minus marks a
 * tag as off. The edits work in place, so each expected list also fixes which entries survive and
 * where new ones land.
 */
#include "doc/attrs/otf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::otf {
namespace {

using List = std::vector<std::string>;

TEST(OtfFeatures, OnAndOff) {
  EXPECT_TRUE(is_on(List{}, "calt"));
  EXPECT_FALSE(is_on(List{"-calt"}, "calt"));
  EXPECT_TRUE(is_on(List{"calt"}, "calt"));
  EXPECT_FALSE(is_on(List{}, "liga"));
  EXPECT_TRUE(is_on(List{"kern", "liga"}, "liga"));
  EXPECT_FALSE(is_on(List{"-liga"}, "liga"));

  List list;
  set(list, "liga", true);
  EXPECT_EQ(list, List{"liga"});
  set(list, "liga", false);
  // An unlisted liga already counts as off, so switching it off leaves no entry; calt is on when
  // unlisted and needs "-calt" instead.
  EXPECT_TRUE(list.empty());
  set(list, "calt", false);
  EXPECT_EQ(list, List{"-calt"});
  set(list, "calt", true);
  EXPECT_TRUE(list.empty());
  list = {"smcp", "liga", "-liga", "liga", "dlig"};
  set(list, "liga", true);
  // Contradictory repeats all go, and a single entry is appended at the end.
  EXPECT_EQ(list, (List{"smcp", "dlig", "liga"}));
  list = {"mark", "-mark"};
  set(list, "mark", false);
  EXPECT_EQ(list, List{"-mark"});
}

TEST(OtfFeatures, FigureStyles) {
  EXPECT_EQ(figures(List{"tnum", "onum", "lnum"}), "tabularLining");
  EXPECT_EQ(figures(List{"onum", "pnum"}), "proportionalOldstyle");
  EXPECT_EQ(figures(List{"pnum", "lnum"}), "proportionalLining");
  EXPECT_EQ(figures(List{"tnum", "onum"}), "tabularOldstyle");
  // A figure style needs both a width and a form: "-tnum" does not count as tnum, which leaves
  // lnum alone.
  EXPECT_EQ(figures(List{"-tnum", "lnum"}), "default");
  EXPECT_EQ(figures(List{}), "default");

  List list{"liga", "pnum", "-tnum"};
  EXPECT_TRUE(set_figures(list, "tabularOldstyle"));
  EXPECT_EQ(list, (List{"liga", "-tnum", "tnum", "onum"}));
  // The lookup takes the style's key, not its display label, and a failed lookup leaves the list
  // as it was.
  EXPECT_FALSE(set_figures(list, "Tabular Lining"));
  EXPECT_EQ(list, (List{"liga", "-tnum", "tnum", "onum"}));
  EXPECT_TRUE(set_figures(list, "default"));
  EXPECT_EQ(list, (List{"liga", "-tnum"}));
  EXPECT_EQ(FIGURE_STYLES[0].label, "Tabular Lining");
  EXPECT_EQ(FIGURE_STYLES[4].name, "Default");
}

TEST(OtfFeatures, StylisticSets) {
  EXPECT_EQ(stylistic_sets(List{"ss01", "ss20", "ss21", "ss+3"}), (1u << 0) | (1u << 19) | (1u << 2));
  // 4294967297 is 2^32 + 1, which would pass for set 1 if it wrapped to 32 bits.
  EXPECT_EQ(stylistic_sets(List{"ss", "ss-1", "-ss01", "salt", "ss0", "ss+", "ss++1", "ss4294967297", "ssx1"}), 0u);
  EXPECT_EQ(stylistic_sets(List{"ss1", "ss005"}), (1u << 0) | (1u << 4));

  List list{"ss02", "ss1", "kern"};
  set_stylistic_sets(list, (1u << 0) | (1u << 4));
  // Bits 0 and 4 ask for sets 1 and 5: ss02 is dropped, while the short spelling ss1 stays beside
  // the new ss01.
  EXPECT_EQ(list, (List{"ss1", "kern", "ss01", "ss05"}));
  list = {"ss+7", "ss20", "ss001"};
  set_stylistic_sets(list, 0xFFFFFFFFu);
  // Mask bits above 19 add nothing: the 20 sets plus the surviving ss001 make 21 entries.
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list[0], "ss001");
  EXPECT_EQ(list[1], "ss01");
  EXPECT_EQ(list[20], "ss20");
  EXPECT_EQ(stylistic_sets(list), (1u << 20) - 1);
}

}  // namespace
}  // namespace qv::otf
