/*
 * Checks the format upgrade at two levels: on the parsed JSON tree, where a story takes a vertical
 * flag from its first frame, and on a loaded Document, where missing paragraph values are pinned.
 * The tree tests paste frame objects together as text, parse them and look at the set of ids that
 * format::vertical_frames fills. The quick look at the raw text is held against that same search,
 * so that its "no" agrees with the tree. The Document tests also keep a second reference to shared
 * data before upgrading, to see what is copied and what is left alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "format/upgrade.hpp"

namespace qv {
namespace {

// Both arguments are pasted in as raw JSON, not as strings, so a caller can give any kind of
// value: 7 makes a number, while a string must bring its own quotes.
std::string upgrade_test_frame(std::string_view id, std::string_view vertical) {
  return std::string(R"({"id": )") + std::string(id) + R"(, "content": {"type": "text", "story": 1, "options": {"vertical": )" +
         std::string(vertical) + "}}}";
}

std::unordered_set<std::uint64_t> upgrade_test_found(std::string_view text) {
  std::unordered_set<std::uint64_t> ids;
  // The parse limit of 1000 leaves room for the deepest text below, 257 arrays around three nested
  // objects, so the search's own depth limit decides the result. The dereference requires text
  // that parses.
  format::vertical_frames(*json::parse(text, {.max_depth = 1000}), ids);
  return ids;
}

TEST(Upgrade, VerticalFramesAreFoundAnywhereButOnlyAsTheFlagSays) {
  using Set = std::unordered_set<std::uint64_t>;
  EXPECT_EQ(upgrade_test_found(upgrade_test_frame("7", "true")), Set{7});
  // Only the JSON literal true counts as the flag; a string, a number or null in its place does
  // not.
  for (const char* not_vertical : {"false", "\"true\"", "1", "null"}) {
    EXPECT_EQ(upgrade_test_found(upgrade_test_frame("7", not_vertical)), Set{}) << not_vertical;
  }
  // An id must be written as a non-negative integer. Even 7.0, equal in value to 7, is passed
  // over.
  for (const char* bad_id : {"-7", "7.5", "7.0", "\"7\""}) {
    EXPECT_EQ(upgrade_test_found(upgrade_test_frame(bad_id, "true")), Set{}) << bad_id;
  }
  // Inside a group inside a parent spread.
  const std::string nested = R"({"parents": [{"items": [{"id": 1, "content": {"type": "group", "items": [)" +
                             upgrade_test_frame("9", "true") + "]}}]}]}";
  EXPECT_EQ(upgrade_test_found(nested), Set{9});
  // The root is depth 0: a frame object at depth 256 is examined, one at 257 is not.
  const auto at_depth = [](std::size_t depth) {
    // The outermost array is depth 0, so 256 brackets fill depths 0 to 255 and put the frame
    // object at 256. Its content and options lie deeper still and are read all the same.
    return std::string(depth, '[') + upgrade_test_frame("3", "true") + std::string(depth, ']');
  };
  EXPECT_EQ(upgrade_test_found(at_depth(256)), Set{3});
  EXPECT_EQ(upgrade_test_found(at_depth(257)), Set{});
}

// The look at the text before parsing may only pass over texts whose tree holds no vertical flag.
TEST(Upgrade, TheTextSaysWhenNoFrameCanBeVertical) {
  const struct {
    std::string text;
    bool may;
  } cases[] = {
      {upgrade_test_frame("7", "true"), true},
      {R"({"options": {"vertical"  :)" "\t\r\n" R"(true}})", true},
      {R"({"options":{"vertical":true}})", true},
      {R"({"options": {"vert\u0069cal": true}})", true},  // an escape could spell the key
      {R"({"a": "\u00e9", "vertical": false})", true},
      {upgrade_test_frame("7", "false"), false},
      {upgrade_test_frame("7", "\"true\""), false},
      {R"({"grid": {"horizontal": 72.0, "vertical": 72.0}})", false},
      {R"({"text": "a \"vertical\": true in a story"})", false},
      {R"({"avertical": true, "vertical2": true})", false},
      {R"({"vertical")", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format::may_flag_vertical(c.text), c.may) << c.text;
    // Where it says no, the tree indeed holds no vertical frame.
    if (!c.may) {
      // The cut-off text and the empty one do not parse, so they have no tree to compare with.
      if (const auto tree = json::parse(c.text)) {
        std::unordered_set<std::uint64_t> ids;
        format::vertical_frames(*tree, ids);
        EXPECT_TRUE(ids.empty()) << c.text;
      }
    }
  }
  // Long texts are looked over sixteen bytes at a time: each case again at every place in a block and
  // across the block's ends, in a text long enough to be looked over so.
  for (const auto& c : cases) {
    for (std::size_t before = 0; before < 40; ++before) {
      // The padding is 40 spaces in total, so a case keeps one length while its start moves
      // through 0 to 39, which covers each offset within a sixteen-byte block at least twice.
      // Spaces around a JSON text do not change its meaning.
      const std::string text = std::string(before, ' ') + c.text + std::string(40 - before, ' ');
      EXPECT_EQ(format::may_flag_vertical(text), c.may) << before << ": " << c.text;
    }
  }
}

TEST(Upgrade, TheFirstFrameOfAStoryDecides) {
  // Story 1 starts with the vertical frame 7; story 2 holds it too, but starts with 8, which is
  // not vertical. Story 3 already has a flag, which must stay. Story 4 has no first frame, and 5
  // is not an object, so the upgrade has to get past both.
  const std::string text = R"({"spreads": [{"items": [)" + upgrade_test_frame("7", "true") + "]}]," +
                           R"( "stories": {"1": {"frames": [7]}, "2": {"frames": [8, 7]}, "3": {"frames": [7], "vertical": false},)"
                           R"( "4": {"frames": []}, "5": 3}})";
  json::Value root = *json::parse(text);
  format::upgrade_json(root);
  const json::Value& stories = *root.find("stories");
  // Stops the test here if the flag is missing, because the next line dereferences the result.
  ASSERT_NE(stories.find("1")->find("vertical"), nullptr);
  EXPECT_EQ(stories.find("1")->find("vertical")->as_bool(), true);
  EXPECT_EQ(stories.find("2")->find("vertical"), nullptr);
  EXPECT_EQ(stories.find("3")->find("vertical")->as_bool(), false);
  EXPECT_EQ(stories.find("4")->find("vertical"), nullptr);

  // Without a vertical frame the tree is left exactly as it was.
  const std::string plain = R"({"stories": {"1": {"frames": [7]}}, "spreads": [)" + upgrade_test_frame("7", "false") + "]}";
  json::Value untouched = *json::parse(plain);
  format::upgrade_json(untouched);
  EXPECT_EQ(untouched, *json::parse(plain));
}

styles::ParagraphStyle upgrade_test_style(std::string name, std::optional<std::string> based_on,
                                          std::optional<bool> keep_all = {}) {
  styles::ParagraphStyle s;
  s.name = std::move(name);
  s.based_on = std::move(based_on);
  // Without keep_all the attribute stays unset, which is not the same as false: the upgrade fills
  // in an unset value and keeps a false one.
  if (keep_all) s.para.edit().keep_all_lines = *keep_all;
  return s;
}

TEST(Upgrade, OldParagraphDefaultsArePinnedOnChainRootsAndUnknownStyles) {
  Document doc;
  styles::Styles& set = doc.styles_mut();
  // One style for each case: a root with nothing set, a child that inherits, a child with its own
  // value, and two styles based on each other, a chain without a root.
  set.paragraph = {upgrade_test_style("Root", std::nullopt), upgrade_test_style("Child", "Root"),
                   upgrade_test_style("Sets", "Root", false), upgrade_test_style("LoopA", "LoopB"),
                   upgrade_test_style("LoopB", "LoopA")};
  Story story(StoryId{1});
  story.text = "a\nb";
  story.paras = {ParaFormat{"Unknown", {}, {}, {}}, ParaFormat{"Child", {}, {}, {}}};
  story.chars = {CharRun{}};
  story.chars[0].len = 3;
  story.insert_note(0, "note", ParaFormat{"Unknown too", {}, {}, {}});
  story.insert_endnote(0, "endnote", ParaFormat{"Gone", {}, {}, {}});
  Table table;
  Cell cell;
  cell.text.mut().paras = {ParaFormat{"Cell style", {}, {}, {}}};
  table.cells.push_back(cell);
  story.tables.edit().emplace(5, share(table));
  // A second reference to the same table, taken before the story is moved into the document. It
  // must still show the old content after the upgrade.
  const Shared<Table> shared_table = story.tables.at(5);
  doc.stories.insert_or_assign(StoryId{1}, share(std::move(story)));

  format::upgrade(doc);
  const auto& styles = *doc.styles;
  EXPECT_EQ(styles.para("Root")->para->keep_all_lines, true);
  EXPECT_EQ(styles.para("Root")->para->drop_cap_align_left, false);
  EXPECT_EQ(styles.para("Child")->para->keep_all_lines, std::nullopt) << "inherits the root's";
  // An explicit false survives; only unset values are pinned.
  EXPECT_EQ(styles.para("Sets")->para->keep_all_lines, false);
  // A loop ends at the repeated name: each chain's first style is pinned.
  EXPECT_EQ(styles.para("LoopA")->para->keep_all_lines.has_value() || styles.para("LoopB")->para->keep_all_lines.has_value(),
            true);

  const Story& s = **doc.stories.get(StoryId{1});
  // A paragraph whose style is not in the set has no chain to inherit from, so the value goes on
  // the paragraph itself. The same holds in notes, endnotes and table cells below.
  EXPECT_EQ(s.paras[0].para->keep_all_lines, true) << "unknown style";
  EXPECT_EQ(s.paras[1].para->keep_all_lines, std::nullopt) << "a known style";
  EXPECT_EQ(s.notes[0]->text.paras[0].para->keep_all_lines, true);
  EXPECT_EQ(s.endnotes[0]->text.paras[0].para->keep_all_lines, true);
  EXPECT_EQ(s.tables.at(5)->cells[0].text->paras[0].para->keep_all_lines, true);
  EXPECT_EQ(shared_table->cells[0].text->paras[0].para->keep_all_lines, std::nullopt) << "a shared table is copied";
}

TEST(Upgrade, StylesThatNeedNoPinAreNotCopied) {
  Document doc;
  doc.styles_mut().paragraph = {upgrade_test_style("Root", std::nullopt, true)};
  // With keep_all_lines alone the root would still lack this value, and the upgrade would have to
  // write to the styles.
  doc.styles_mut().paragraph[0].para.edit().drop_cap_align_left = true;
  const Shared<styles::Styles> before = doc.styles;
  format::upgrade(doc);
  EXPECT_EQ(doc.styles, before);
}

}  // namespace
}  // namespace qv
