// Format targets, character formatting ("type.char", "type.underline", "type.allCaps") and the
// selection attributes query, run through Session::execute on the text fixture document; and random
// runs of typing and formatting with undo and redo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/attrs/kinsoku.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "fonts/face.hpp"
#include "fonts/fontdb.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

std::string format_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Story 1 "Hello world" with table 7 (3 × 3) anchored after it: the first two cells of row 0 merged,
// and each cell holding "r{row}c{col}".
void format_add_table(Session& s) {
  test::change_document(s, [](Document& doc) {
    Table table = Table::new_(7, 3, 3, 0, 0, 90);
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) {
        table.cells[r * 3 + c].text = Story::with_text(StoryId{}, "r" + std::to_string(r) + "c" + std::to_string(c), {});
      }
    }
    table.cells[0].col_span = 2;
    doc.story_mut(StoryId{1})->insert_table(11, std::move(table));
  });
}

// The targets as "story[cell]start-end" entries.
std::string format_targets_of(const Session& s) {
  std::string out;
  for (const cmd::text::FormatTarget& t : cmd::text::format_targets(s)) {
    out += std::to_string(t.story.value);
    if (t.cell) out += "[" + std::to_string(t.cell->row) + "," + std::to_string(t.cell->col) + "]";
    out += ":" + std::to_string(t.start) + "-" + std::to_string(t.end) + " ";
  }
  return out;
}

TEST(FormatTargets, CellsThenFramesThenText) {
  auto s = test::text_session();
  format_add_table(*s);
  test::change_document(*s, test::thread_22_after_10);
  DocState& d = *s->active_doc();
  const auto with = [&](auto set) {
    d.selection = Selection{};
    set(d.selection);
    return format_targets_of(*s);
  };
  // The merged cell once, at its owner.
  EXPECT_EQ(with([](Selection& sel) { sel.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 1, 1}}; }),
            "1[0,0]:0-4 1[1,0]:0-4 1[1,1]:0-4 ");
  EXPECT_EQ(with([](Selection& sel) { sel.cells = TableSel{StoryId{1}, 7, CellRange{0, 1, 0, 2}}; }),
            "1[0,0]:0-4 1[0,2]:0-4 ");
  // A cell selection wins over text; a range outside the grid gives nothing.
  EXPECT_EQ(with([](Selection& sel) {
              sel.cells = TableSel{StoryId{1}, 7, CellRange{5, 5, 6, 6}};
              sel.text = TextSel{StoryId{1}, 1, 2, std::nullopt, std::nullopt};
            }),
            "");
  // A missing table or story: the next case decides.
  EXPECT_EQ(with([](Selection& sel) {
              sel.cells = TableSel{StoryId{1}, 8, CellRange{}};
              sel.text = TextSel{StoryId{1}, 4, 2, std::nullopt, std::nullopt};
            }),
            "1:2-4 ");
  EXPECT_EQ(with([](Selection& sel) {
              sel.cells = TableSel{StoryId{9}, 7, CellRange{}};
              sel.items = {ItemId{30}};
            }),
            "3:0-7 ");
  // Frames: a story once, pictures and missing items skipped, in selection order.
  EXPECT_EQ(with([](Selection& sel) { sel.items = {ItemId{40}, ItemId{30}, ItemId{10}, ItemId{999}, ItemId{22}}; }),
            "3:0-7 1:0-16 ");
  EXPECT_EQ(with([](Selection& sel) { sel.items = {ItemId{22}, ItemId{30}, ItemId{22}, ItemId{10}}; }), "1:0-16 3:0-7 ");
  EXPECT_EQ(with([](Selection& sel) { sel.items = {ItemId{40}}; }), "");
  // A text selection wins over items; its ends in order; a footnote's cell form kept.
  EXPECT_EQ(with([](Selection& sel) {
              sel.items = {ItemId{30}};
              sel.text = TextSel{StoryId{5}, 6, 1, std::nullopt, CellAddr::footnote(3)};
            }),
            "5[3,0]:1-6 ");
  Session none(test::text_registry());
  EXPECT_EQ(format_targets_of(none), "");
}

// The runs of story 1 as "text:size" (or "-" without a size of their own).
std::string format_sizes(const Session& s, StoryId id = StoryId{1}, std::optional<CellAddr> cell = std::nullopt) {
  const Story* story = s.active_doc()->document->text_story(id, cell);
  std::string out;
  for (const RunSpan& r : story->runs()) {
    const auto& size = r.format->over->size;
    char number[32] = "-";
    if (size) std::snprintf(number, sizeof number, "%g", *size);
    out += story->text.substr(r.start, r.end - r.start) + ":" + number + " ";
  }
  return out;
}

TEST(TypeChar, RangesAndArgumentForms) {
  struct Case {
    const char* command;
    const char* params;
    const char* result;
    const char* runs;  // of "Hello world" with "llo w" selected
  };
  const Case cases[] = {
      {"type.char", R"({"attrs": {"size": 14}})", "null", "He:- llo w:14 orld:- "},
      {"type.char", R"({"size": 14})", "null", "He:- llo w:14 orld:- "},
      {"type.char", R"({"attrs": {"S_I_Z_E": 14}})", "null", "He:- llo w:14 orld:- "},
      {"type.char", R"({"attrs": "bold"})", "null", "Hello world:- "},
      {"type.char", R"({"attrs": null})", "null", "Hello world:- "},
      {"type.char", "[14]", "null", "Hello world:- "},
      {"type.char", R"({"size": 14, "bogus": 1})", "invalid parameters for `type.char`: unknown attribute `bogus`",
       "Hello world:- "},
      {"type.char", R"({"zzz": 1, "aaa": 1})", "invalid parameters for `type.char`: unknown attribute `aaa`",
       "Hello world:- "},
      {"type.char", R"({"size": "big"})",
       "invalid parameters for `type.char`: size: invalid type: string \"big\", expected f64", "Hello world:- "},
      {"type.char", R"({"size": 1e999})", "", "Hello world:- "},
      {"type.char", R"({"fill": "Nonexistent", "size": 14})",
       "invalid parameters for `type.char`: unknown character fill `Nonexistent`; create a swatch with "
       "`swatch.create` and use its returned name as `fill`",
       "Hello world:- "},
      {"type.char", R"({"fill": "crimson"})",
       "invalid parameters for `type.char`: unknown character fill `crimson`; create a swatch with "
       "`swatch.create` and use its returned name as `fill`",
       "Hello world:- "},
      {"type.char", R"({"fill": "Crimson", "size": 14})", "null", "He:- llo w:14 orld:- "},
      {"type.char", R"({"jidori": -1})", "invalid parameters for `type.char`: jidori: invalid value: integer `-1`, expected u32",
       "Hello world:- "},
      {"type.char", R"({"warichuLines": 1e20})",
       "invalid parameters for `type.char`: warichuLines: invalid type: floating point `100000000000000000000.0`, expected "
       "u32",
       "Hello world:- "},
      {"type.char", R"({"otfFeatures": [1]})",
       "invalid parameters for `type.char`: otfFeatures: invalid type: integer `1`, expected a string", "Hello world:- "},
      {"type.char", R"({"leading": {"kind": "points"}})",
       "invalid parameters for `type.char`: leading: missing field `value`", "Hello world:- "},
      {"type.char", R"({"otfFeatures": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["x"]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})", 
       "invalid parameters for `type.char`: otfFeatures: invalid type: sequence, expected a string", "Hello world:- "},
      {"type.char", R"({"size": 1e308})", "null", "He:- llo w:1e+308 orld:- "},
      {"type.char", R"({"size": -0.0, "attrs": 5})", "null", "Hello world:- "},
      {"type.underline", "{}", "null", "He:- llo w:- orld:- "},
      {"type.allCaps", R"({"ignored": 1})", "null", "He:- llo w:- orld:- "},
  };
  for (const Case& c : cases) {
    auto s = test::text_session();
    test::change_document(*s, [](Document& doc) { doc.swatches.push_back(Swatch{"Crimson", {}, false, true, false}); });
    DocState& d = *s->active_doc();
    d.selection.text = TextSel{StoryId{1}, 7, 2, ItemId{10}, std::nullopt};
    const DocPtr before = d.document;
    const auto parsed = json::parse(c.params);
    if (!parsed) {  // numbers past the doubles never become parameters
      EXPECT_EQ(std::string_view(c.result), "") << c.params;
      continue;
    }
    const EngineResult<json::Value> r = s->execute(c.command, *parsed);
    EXPECT_EQ(r ? json::to_compact(*r).value() : r.error().message(), c.result) << c.params;
    EXPECT_EQ(format_sizes(*s), c.runs) << c.params;
    EXPECT_EQ(d.history.undo.size(), d.document == before ? 0u : 1u) << c.params;
    if (!r) {
      EXPECT_EQ(d.document, before) << c.params;
    }
  }
}

TEST(TypeChar, UnderlineCapitalsAndClearing) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  d.selection.text = TextSel{StoryId{1}, 0, 5, ItemId{10}, std::nullopt};
  ASSERT_EQ(format_run(*s, "type.underline", "{}"), "null");
  ASSERT_EQ(format_run(*s, "type.allCaps", "{}"), "null");
  const CharFormat& hello = d.document->story(StoryId{1})->format_at(0);
  EXPECT_EQ(hello.over->underline, std::optional(true));
  EXPECT_EQ(hello.over->capitalization, std::optional(attrs::Capitalization::allCaps));
  EXPECT_EQ(d.history.undo.back().label, "All Caps");
  // Underline always sets, never toggles.
  ASSERT_EQ(format_run(*s, "type.underline", "{}"), "null");
  EXPECT_EQ(d.document->story(StoryId{1})->format_at(0).over->underline, std::optional(true));
  // Null removes the runs' own value, and equal runs merge again.
  ASSERT_EQ(format_run(*s, "type.char", R"({"underline": null, "capitalization": null})"), "null");
  EXPECT_EQ(d.document->story(StoryId{1})->chars.size(), 1u);
  EXPECT_TRUE(d.document->story(StoryId{1})->format_at(0).over.is_empty());
  // A range starting inside a character begins at its first byte.
  test::change_document(*s, [](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{1}, "a\u00e9b")); });
  d.selection.text = TextSel{StoryId{1}, 2, 3, ItemId{10}, std::nullopt};
  ASSERT_EQ(format_run(*s, "type.char", R"({"size": 9})"), "null");
  EXPECT_EQ(format_sizes(*s), "a:- \u00e9:9 b:- ");
}

// An empty story, at a caret or through its frame, keeps the change in its one run for the text typed
// later; null keys clear that run too.
TEST(TypeChar, EmptyStoriesTakeTheChangeInTheirRun) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  test::change_document(*s, [](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{3}, ""));
    ASSERT_TRUE(doc.set_story_text(StoryId{2}, ""));
    doc.story_mut(StoryId{2})->chars.front().over.edit().tracking = 30;
  });
  d.selection.text = TextSel{StoryId{3}, 0, 0, ItemId{30}, std::nullopt};
  ASSERT_EQ(format_run(*s, "type.char", R"({"size": 20})"), "null");
  EXPECT_FALSE(s->typing_format);
  EXPECT_EQ(d.document->story(StoryId{3})->chars.front().over->size, std::optional(20.0));
  ASSERT_EQ(d.history.undo.size(), 1u);
  ASSERT_TRUE(s->execute("text.insert", js(R"({"text": "abc"})")));
  EXPECT_EQ(format_sizes(*s, StoryId{3}), "abc:20 ");

  d.selection = Selection{};
  d.selection.items = {ItemId{22}};
  ASSERT_EQ(format_run(*s, "type.char", R"({"size": 8, "tracking": null})"), "null");
  const attrs::CharAttrs& run = d.document->story(StoryId{2})->chars.front().over;
  EXPECT_EQ(run->size, std::optional(8.0));
  EXPECT_EQ(run->tracking, std::nullopt);
  EXPECT_TRUE(d.document->check());
}

TEST(TypeChar, FramesAndCellsAreFormattedOnce) {
  auto s = test::text_session();
  format_add_table(*s);
  test::change_document(*s, test::thread_22_after_10);
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{10}, ItemId{22}, ItemId{40}, ItemId{30}};
  ASSERT_EQ(format_run(*s, "type.char", R"({"size": 7})"), "null");
  EXPECT_EQ(format_sizes(*s), "Hello world\n" + std::string("\xEE\x80\x89") + "\n:7 ");
  EXPECT_EQ(format_sizes(*s, StoryId{3}), "Rotated:7 ");
  EXPECT_EQ(d.history.undo.size(), 1u);

  // A cell block, as extending from one cell to another leaves it: the caret stays in the first cell.
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr{7, 0, 1}};
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 1, 1, 1}};
  ASSERT_EQ(format_run(*s, "type.char", R"({"size": 30})"), "null");
  EXPECT_EQ(format_sizes(*s, StoryId{1}, CellAddr{7, 0, 0}), "r0c0:30 ");
  EXPECT_EQ(format_sizes(*s, StoryId{1}, CellAddr{7, 0, 1}), "r0c1:- ");  // covered by the merged cell
  EXPECT_EQ(format_sizes(*s, StoryId{1}, CellAddr{7, 1, 1}), "r1c1:30 ");
  EXPECT_EQ(format_sizes(*s, StoryId{1}, CellAddr{7, 1, 0}), "r1c0:- ");
  EXPECT_TRUE(d.document->check()) << d.document->check().error().message();
  // Only pictures selected: nothing to format, no undo step.
  d.selection = Selection{};
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(format_run(*s, "type.char", R"({"size": 30})"), "command `type.char` is not available right now: select text or a text frame");
  EXPECT_EQ(d.history.undo.size(), 2u);
  EXPECT_EQ(cmd::text::format_chars(*s, js(R"({"size": 30})")).value(), json::Value());
  EXPECT_EQ(d.history.undo.size(), 2u);
}

TEST(TypeChar, FillCheck) {
  std::vector<Swatch> swatches{Swatch{"[Black]", {}, true, true, false}, Swatch{"Crimson", {}, false, true, false}};
  attrs::CharAttrs set;
  EXPECT_TRUE(cmd::text::validate_char_fill({}, set, "x"));
  set.edit().stroke = "Nothing";  // other colours are not checked
  EXPECT_TRUE(cmd::text::validate_char_fill({}, set, "x"));
  set.edit().fill = "Crimson";
  EXPECT_TRUE(cmd::text::validate_char_fill(swatches, set, "x"));
  EXPECT_EQ(cmd::text::validate_char_fill({}, set, "style.create").error().message(),
            "invalid parameters for `style.create`: unknown character fill `Crimson`; create a swatch with "
            "`swatch.create` and use its returned name as `fill`");
  set.edit().fill = "Crimson ";
  EXPECT_FALSE(cmd::text::validate_char_fill(swatches, set, "x"));
}

// ---- Paragraph formatting ----

// The local alignment of each paragraph of story 1 (or of a cell or footnote), "-" where none.
std::string para_aligns(const Session& s, std::optional<CellAddr> cell = std::nullopt) {
  std::string out;
  for (const ParaFormat& p : s.active_doc()->document->text_story(StoryId{1}, cell)->paras) {
    if (!out.empty()) out += ' ';
    out += p.para->align ? std::string(attrs::name(*p.para->align)) : "-";
  }
  return out;
}

// Story 1 holding three paragraphs: "One" 0-3, "Two" 4-7, "Three" 8-13.
std::unique_ptr<Session> para_session() {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{1}, "One\nTwo\nThree")); });
  return s;
}

TEST(TypePara, ArgumentFormsRangesAndRefusals) {
  const std::string para = "invalid parameters for `type.para`: ";
  const std::string aligns =
      "one of `left`, `center`, `right`, `leftJustified`, `centerJustified`, `rightJustified`, `fullyJustified`, "
      "`towardsSpine`, `awayFromSpine`";
  struct Case {
    const char* command;
    const char* params;
    std::uint64_t anchor;
    std::uint64_t focus;
    std::string result;
    const char* aligns;
  };
  const Case cases[] = {
      {"type.para", R"({"attrs": {"align": "center"}})", 1, 1, "null", "center - -"},  // a caret: its paragraph
      {"type.para", R"({"align": "center"})", 1, 1, "null", "center - -"},
      {"type.para", R"({"A_LIGN": "center"})", 1, 1, "null", "center - -"},
      {"type.para", R"({"align": "center", "attrs": 5})", 1, 1, "null", "- - -"},  // "attrs" holds none
      {"type.para", R"({"align": "center"})", 5, 10, "null", "- center center"},  // across two
      {"type.para", R"({"align": "center"})", 10, 5, "null", "- center center"},
      {"type.para", R"({"align": "center"})", 0, 4, "null", "center center -"},  // just after a line feed
      {"type.para", R"({"align": "center"})", 13, 13, "null", "- - center"},
      {"type.para", R"({"align": "center"})", 99, 99, "null", "- - center"},
      {"type.align", "{}", 5, 5, "null", "- left -"},
      {"type.align", R"({"align": "right"})", 5, 5, "null", "- right -"},
      {"type.align", "[1]", 5, 5, "null", "- left -"},
      {"type.alignLeft", R"({"align": "right"})", 0, 13, "null", "left left left"},
      {"type.alignCenter", "{}", 0, 13, "null", "center center center"},
      {"type.alignRight", "{}", 0, 13, "null", "right right right"},
      {"type.justify", "{}", 0, 13, "null", "leftJustified leftJustified leftJustified"},
      // Nothing given: nothing changes and no step is made.
      {"type.para", R"({"attrs": "center"})", 5, 5, "null", "- - -"},
      {"type.para", "{}", 5, 5, "null", "- - -"},
      // Refusals, reported for "type.para" whoever called; the first bad key in ascending order.
      {"type.align", R"({"align": "middle"})", 5, 5, para + "align: unknown variant `middle`, expected " + aligns, "- - -"},
      {"type.align", R"({"align": 3})", 5, 5, para + "align: invalid type: integer `3`, expected string or map", "- - -"},
      {"type.para", R"({"align": "center", "bogus": 1})", 5, 5, para + "unknown attribute `bogus`", "- - -"},
      {"type.para", R"({"zzz": 1, "aaa": 1})", 5, 5, para + "unknown attribute `aaa`", "- - -"},
      {"type.para", R"({"leftIndent": "x", "align": "center"})", 5, 5,
       para + "leftIndent: invalid type: string \"x\", expected f64", "- - -"},
      {"type.para", R"({"ruleAbove": {"colour": "Red"}})", 5, 5, para + "ruleAbove: unknown rule field `colour`", "- - -"},
      {"type.para", R"({"ruleBelow": {"weight": "x"}})", 5, 5,
       para + "ruleBelow: invalid type: string \"x\", expected f64", "- - -"},
      {"type.para", R"({"tabs": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})", 5, 5,
       para + "tabs: invalid type: sequence, expected f64", "- - -"},
  };
  for (const Case& c : cases) {
    auto s = para_session();
    DocState& d = *s->active_doc();
    d.selection.text = TextSel{StoryId{1}, c.anchor, c.focus, ItemId{10}, std::nullopt};
    const DocPtr before = d.document;
    EXPECT_EQ(format_run(*s, c.command, c.params), c.result) << c.command << " " << c.params;
    EXPECT_EQ(para_aligns(*s), c.aligns) << c.command << " " << c.params;
    EXPECT_EQ(d.history.undo.size(), d.document == before ? 0u : 1u) << c.params;
    if (c.result != "null" || std::string_view(c.aligns) == "- - -") {
      EXPECT_EQ(d.document, before) << c.params;
    }
  }
}

TEST(TypePara, LocalValuesStylesAndRules) {
  auto s = para_session();
  DocState& d = *s->active_doc();
  // The first two paragraphs have rules above in red and in blue; the third takes a green one from
  // its style, and all are centred locally.
  test::change_document(*s, [](Document& doc) {
    styles::ParagraphStyle green;
    green.name = "Green Rule";
    green.based_on = "[Basic Paragraph]";
    attrs::Rule rule;
    rule.on = true;
    rule.color = "Green";
    green.para.edit().rule_above = rule;
    doc.styles_mut().paragraph.push_back(std::move(green));
    Story& story = *doc.story_mut(StoryId{1});
    for (const char* colour : {"Red", "Blue"}) {
      rule.color = colour;
      story.paras[colour[0] == 'R' ? 0 : 1].para.edit().rule_above = rule;
    }
    story.paras[2].style = "Green Rule";
    story.paras[0].chars.edit().size = 20;
    for (ParaFormat& p : story.paras) p.para.edit().align = attrs::Align::center;
  });
  const Story before = *d.document->story(StoryId{1});
  d.selection.text = TextSel{StoryId{1}, 0, 13, ItemId{10}, std::nullopt};
  ASSERT_EQ(format_run(*s, "type.para", R"({"ruleAbove": {"weight": 3}, "align": null})"), "null");
  const Story& after = *d.document->story(StoryId{1});
  const char* colours[] = {"Red", "Blue", "Green"};
  for (std::size_t p = 0; p < 3; ++p) {
    const auto& rule = after.paras[p].para->rule_above;
    ASSERT_TRUE(rule) << p;
    EXPECT_EQ(rule->weight, 3) << p;
    EXPECT_EQ(rule->color, colours[p]) << p;
    EXPECT_TRUE(rule->on) << p;
    EXPECT_FALSE(after.paras[p].para->align) << p;  // null removed the local value
    // Only paragraph attributes change.
    EXPECT_EQ(after.paras[p].style, before.paras[p].style) << p;
    EXPECT_EQ(after.paras[p].chars, before.paras[p].chars) << p;
  }
  EXPECT_EQ(after.chars, before.chars);
  EXPECT_EQ(after.text, before.text);
  EXPECT_EQ(after.rev, before.rev + 1);
  EXPECT_EQ(para_aligns(*s), "- - -");
  EXPECT_TRUE(d.document->check());
  test::text_undo_step(d, false);
  EXPECT_EQ(d.document->story(StoryId{1})->paras, before.paras);
}

TEST(TypePara, FramesCellsFootnotesAndTextThatIsGone) {
  auto s = test::text_session();
  test::change_document(*s, [](Document& doc) { ASSERT_TRUE(doc.set_story_text(StoryId{1}, "One\nTwo")); });
  format_add_table(*s);
  test::change_document(*s, test::thread_22_after_10);
  std::uint64_t note = 0;
  test::change_document(*s, [&](Document& doc) { note = doc.story_mut(StoryId{1})->insert_note(1, "a\nb", ParaFormat{}); });
  DocState& d = *s->active_doc();
  // The thread's second frame formats every paragraph of the story, those in the first frame too.
  d.selection.items = {ItemId{22}, ItemId{40}};
  ASSERT_EQ(format_run(*s, "type.alignRight", "{}"), "null");
  EXPECT_EQ(para_aligns(*s), "right right right right");  // the table's paragraph too
  EXPECT_EQ(para_aligns(*s, CellAddr::footnote(note)), "- -");  // the footnote is text of its own
  // A cell block: the owner cells' paragraphs.
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr{7, 0, 1}};
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 1, 1, 1}};
  ASSERT_EQ(format_run(*s, "type.alignCenter", "{}"), "null");
  EXPECT_EQ(para_aligns(*s, CellAddr{7, 0, 0}), "center");
  EXPECT_EQ(para_aligns(*s, CellAddr{7, 0, 1}), "-");  // covered by the merged cell
  EXPECT_EQ(para_aligns(*s, CellAddr{7, 1, 1}), "center");
  EXPECT_EQ(para_aligns(*s, CellAddr{7, 2, 2}), "-");
  // A caret in the footnote's second paragraph.
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, 3, 3, ItemId{10}, CellAddr::footnote(note)};
  ASSERT_EQ(format_run(*s, "type.justify", "{}"), "null");
  EXPECT_EQ(para_aligns(*s, CellAddr::footnote(note)), "- leftJustified");
  EXPECT_TRUE(d.document->check()) << d.document->check().error().message();
  // Texts that are not there: a cell outside the grid, a table or note that is gone, a story that
  // is gone. Nothing changes and no step is made.
  const std::size_t steps = d.history.undo.size();
  const DocPtr before = d.document;
  for (const CellAddr cell : {CellAddr{7, 3, 0}, CellAddr{7, 0, 3}, CellAddr{8, 0, 0}, CellAddr::footnote(note + 1)}) {
    d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, cell};
    EXPECT_EQ(format_run(*s, "type.alignCenter", "{}"), "null");
  }
  d.selection.text = TextSel{StoryId{77}, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(format_run(*s, "type.alignCenter", "{}"), "null");
  EXPECT_EQ(d.document, before);
  EXPECT_EQ(d.history.undo.size(), steps);
}

// ---- Alignment and vertical stories in PDF ----

// The faces of a font file Debian's font packages install.
void para_add_faces(fonts::FontDb& db, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing: run scripts/setup";
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto faces = fonts::load_faces_from_bytes(bytes);
  ASSERT_TRUE(faces && !faces->empty()) << path;
  db.add_faces(*faces);
}

// A session over the program's registry (the text commands and the PDF export) on the text fixture
// document, composing with `db`.
std::unique_ptr<Session> para_pdf_session(fonts::FontDb& db) {
  auto s = std::make_unique<Session>();
  s->cache = std::make_shared<compose::cache::Cache>(db);
  Document doc = test::text_document();
  doc.swatches = swatch::default_swatches();  // text is filled in "[Black]"
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

struct WordBox {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // from the page's top left corner
};

// What a shell command prints, standard error included; a failing command fails the test.
std::string para_shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0) << "poppler-utils is missing: run scripts/setup\n" << command << "\n" << out;
  }
  return out;
}

// The active document exported to a PDF file of this process, removed with the object.
struct ParaPdf {
  std::string path;
  ParaPdf(Session& s, const std::string& name)
      : path((std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".pdf")).string()) {
    const EngineResult<json::Value> exported = s.execute("file.exportPdf", js("{\"path\": \"" + path + "\"}"));
    EXPECT_TRUE(exported) << (exported ? "" : exported.error().message());
  }
  ~ParaPdf() { std::filesystem::remove(path); }

  // The words pdftotext finds on the first page, in its reading order.
  std::vector<WordBox> words() const {
    const std::string out = para_shell("pdftotext -f 1 -l 1 -bbox '" + path + "' -");
    std::vector<WordBox> found;
    for (std::size_t at = out.find("<word "); at != std::string::npos; at = out.find("<word ", at + 1)) {
      WordBox w;
      const auto number = [&](const char* key) { return std::stod(out.substr(out.find(key, at) + std::strlen(key))); };
      w.x0 = number("xMin=\"");
      w.y0 = number("yMin=\"");
      w.x1 = number("xMax=\"");
      w.y1 = number("yMax=\"");
      const std::size_t open = out.find('>', at) + 1;
      w.text = out.substr(open, out.find("</word>", open) - open);
      found.push_back(std::move(w));
    }
    return found;
  }

  // The text of the first page inside the rectangle (whole points), without line ends.
  std::string text_in(double x, double y, double w, double h) const {
    const auto n = [](double v) { return std::to_string(static_cast<long>(std::lround(v))); };
    std::string out = para_shell("pdftotext -f 1 -l 1 -x " + n(x) + " -y " + n(y) + " -W " + n(w) + " -H " + n(h) + " '" +
                                 path + "' -");
    std::erase_if(out, [](char c) { return c == '\n' || c == '\f'; });
    return out;
  }
};

// A centred line sits symmetric about the frame's centre and a right-aligned one ends at the right
// inset, as poppler reads their words from the exported PDF.
TEST(TypeParaPdf, CentredAndRightAlignedLinesInDejaVuSans) {
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  para_add_faces(db, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  auto s = para_pdf_session(db);
  // Frame 10 spans x 100 to 400; its insets are 10 on the left and 6 on the right.
  test::change_document(*s, [](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, "A centred line\nRight aligned\nLeft as it was"));
    auto& over = doc.story_mut(StoryId{1})->chars.front().over.edit();
    over.font_family = "DejaVu Sans";
    over.font_style = "Book";
    doc.item_mut(ItemId{10})->content.text()->options.inset = Sides{0, 10, 0, 6};
  });
  DocState& d = *s->active_doc();
  d.selection.text = TextSel{StoryId{1}, 3, 3, ItemId{10}, std::nullopt};
  ASSERT_TRUE(s->execute("type.align", js(R"({"align": "center"})")));
  d.selection.text = TextSel{StoryId{1}, 16, 16, ItemId{10}, std::nullopt};
  ASSERT_TRUE(s->execute("type.alignRight", js("{}")));

  const std::vector<WordBox> words = ParaPdf(*s, "qv_type_align_").words();
  std::string texts;
  for (const WordBox& w : words) texts += w.text + " ";
  ASSERT_EQ(texts, "A centred line Right aligned Left as it was ");
  const double centre = (100 + 10 + 400 - 6) / 2.0;
  EXPECT_NEAR((words[0].x0 + words[2].x1) / 2, centre, 0.5);
  EXPECT_GT(words[0].x0, 150);  // really moved
  EXPECT_NEAR(words[4].x1, 400 - 6, 0.5);
  EXPECT_NEAR(words[5].x0, 110, 0.5);
}

// Noto Sans CJK text made vertical: poppler's glyph boxes run top to bottom in a column, upright, and
// the columns follow each other from right to left.
TEST(TypeParaPdf, VerticalStoryInNotoSansCjk) {
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  para_add_faces(db, "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
  auto s = para_pdf_session(db);
  const std::u32string first = U"\u7E26\u66F8\u304D\u306E\u6587\u7AE0";  // 縦書きの文章
  const std::u32string second = U"\u4E8C\u884C\u76EE\u3067\u3059";      // 二行目です
  test::change_document(*s, [&](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, test::u8(first) + "\n" + test::u8(second)));
    auto& over = doc.story_mut(StoryId{1})->chars.front().over.edit();
    over.font_family = "Noto Sans CJK JP";
    over.font_style = "Regular";
  });
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{10}};
  ASSERT_EQ(json::to_compact(s->execute("type.storyDirection", js(R"({"vertical": true})")).value()).value(),
            R"({"stories":1})");
  ASSERT_TRUE(d.document->story(StoryId{1})->vertical);

  const ParaPdf pdf(*s, "qv_story_direction_");
  const std::vector<WordBox> words = pdf.words();
  // The kanji and kana stand upright, each its own box for poppler (which lists them row by row): the
  // first paragraph's down the column at the frame's right edge from the top, the second's in the
  // column to its left.
  ASSERT_EQ(words.size(), first.size() + second.size());
  double right = 0;
  for (const WordBox& w : words) right = std::max(right, w.x0);
  std::vector<WordBox> columns[2];
  for (const WordBox& w : words) columns[w.x0 > right - 3 ? 0 : 1].push_back(w);
  for (std::size_t c = 0; c < 2; ++c) {
    std::vector<WordBox>& column = columns[c];
    std::sort(column.begin(), column.end(), [](const WordBox& a, const WordBox& b) { return a.y0 < b.y0; });
    const std::u32string& chars = c == 0 ? first : second;
    ASSERT_EQ(column.size(), chars.size()) << c;
    // poppler's boxes reach the face's ascent and descent (1.448 em for Noto Sans CJK) about a
    // glyph's em box, whose top stands at the frame's top.
    EXPECT_NEAR(column.front().y0, 100, 4) << c;
    if (c == 0) {
      EXPECT_NEAR(column.front().x1, 400, 4);
    } else {
      EXPECT_LT(column.front().x1, columns[0].front().x0 + 3);
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const WordBox& w = column[i];
      EXPECT_EQ(w.text, test::u8(chars.substr(i, 1))) << "column " << c << " glyph " << i;
      EXPECT_NEAR(w.x0, column.front().x0, 1) << "column " << c << " glyph " << i;
      // Upright: a box an advance wide and the face's height tall (a glyph lying sideways would give
      // the reverse).
      EXPECT_GT(w.y1 - w.y0, w.x1 - w.x0 + 3) << "column " << c << " glyph " << i;
    }
  }
}

// A Japanese paragraph under the hard kinsoku set in BIZ UD Mincho: as pdftotext reads the exported
// lines, none starts with a character the set keeps from a line's start (small kana, the prolonged
// sound mark, closing punctuation).
TEST(TypeParaPdf, HardKinsokuKeepsLineStartsInBizUdMincho) {
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  para_add_faces(db, "/usr/share/fonts/truetype/bizud-mincho/BIZUDMincho-Regular.ttf");
  auto s = para_pdf_session(db);
  // ちょっとコーヒーを飲みましょう。ジュースもいっぱいあります、ねぇ。
  const std::string sentence = test::u8(
      U"\u3061\u3087\u3063\u3068\u30B3\u30FC\u30D2\u30FC\u3092\u98F2\u307F\u307E\u3057\u3087\u3046\u3002"
      U"\u30B8\u30E5\u30FC\u30B9\u3082\u3044\u3063\u3071\u3044\u3042\u308A\u307E\u3059\u3001\u306D\u3047\u3002");
  std::string text;
  for (int i = 0; i < 5; ++i) text += sentence;
  const attrs::Kinsoku hard = *attrs::Kinsoku::named("HardKinsoku");
  test::change_document(*s, [&](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, text));
    Story& story = *doc.story_mut(StoryId{1});
    auto& over = story.chars.front().over.edit();
    over.font_family = "BIZ UDMincho";
    over.font_style = "Regular";
    over.language = "Japanese";
    story.paras[0].para.edit().kinsoku = hard;
    story.paras[0].para.edit().align = attrs::Align::leftJustified;
  });
  const ParaPdf pdf(*s, "qv_kinsoku_");
  const std::string shown = para_shell("pdftotext -f 1 -l 1 '" + pdf.path + "' -");
  std::size_t lines = 0;
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t nl = std::min(shown.find('\n', at), shown.size());
    const std::string_view line = std::string_view(shown).substr(at, nl - at);
    at = nl + 1;
    if (line.empty() || line == "\f") continue;
    ++lines;
    std::size_t i = 0;
    const char32_t first = utf8::next_code_point(line, i);
    EXPECT_EQ(hard.no_start.find(test::u8(std::u32string(1, first))), std::string::npos)
        << "a line starts with a character that may not start one: " << line;
  }
  EXPECT_GE(lines, 5u) << shown;
}

// A table of contents whose page numbers stand at a right tab stop with a dotted leader: as
// pdftotext -layout lays the exported page out, every number ends in the same column and dots fill
// the room before it. Set in a monospaced face, whose glyphs pdftotext's columns match one to one.
TEST(TypeParaPdf, LeaderedContentsHaveFlushRightNumbers) {
  fonts::FontDb db(fonts::FontDb::Options{.outline_cache_limit = 100, .compiled_in = false});
  para_add_faces(db, "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
  auto s = para_pdf_session(db);
  test::change_document(*s, [](Document& doc) {
    ASSERT_TRUE(doc.set_story_text(StoryId{1}, "Introduction\t1\nA longer chapter title\t23\nIndex\t456"));
    Story& story = *doc.story_mut(StoryId{1});
    auto& over = story.chars.front().over.edit();
    over.font_family = "DejaVu Sans Mono";
    over.font_style = "Book";
    for (ParaFormat& f : story.paras)
      f.para.edit().tabs = std::vector<attrs::TabStop>{{280, attrs::TabAlign::right, ".", {}}};
  });
  const ParaPdf pdf(*s, "qv_contents_");
  const std::string shown = para_shell("pdftotext -layout -f 1 -l 1 '" + pdf.path + "' -");
  std::vector<std::string> rows;
  for (std::size_t at = 0; at < shown.size();) {
    const std::size_t nl = std::min(shown.find('\n', at), shown.size());
    std::string line = shown.substr(at, nl - at);
    at = nl + 1;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
    if (!line.empty()) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 3u) << shown;
  const char* numbers[] = {"1", "23", "456"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].ends_with(numbers[i])) << rows[i];
    EXPECT_EQ(rows[i].size(), rows[0].size()) << "flush right:\n" << shown;
    EXPECT_NE(rows[i].find("....."), std::string::npos) << rows[i];
  }
  // And in points: each number ends at the stop, 280 pt from the frame's left edge.
  for (const WordBox& w : pdf.words()) {
    if (w.text == "1" || w.text == "23" || w.text == "456") {
      EXPECT_NEAR(w.x1, 100 + 280, 0.5) << w.text;
    }
  }
}

// ---- The selection attributes query ----

TEST(SelectedTextPreview, OneLineOfSixtyCharacters) {
  const std::string hundred = [] {
    std::string out;
    for (int i = 0; i < 100; ++i) out += char('a' + i % 26);
    return out;
  }();
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t start;
    std::uint64_t end;
    std::string preview;
  };
  const Case cases[] = {
      {"leading white space skipped", "\n  \u3000word  ", 0, 12, "word"},
      {"a tab and a forced break as spaces", "a\tb\u2028c\u2029d", 0, 11, "a b c d"},
      {"controls and the object marker as spaces", "a\x01" "b\u0085c\uE00Ed", 0, 10, "a b c d"},
      {"other markers stay", "a\uE00Ab", 0, 5, "a\uE00Ab"},
      {"100 characters give the first 60", hundred, 0, 100, hundred.substr(0, 60)},
      {"trailing white space inside the 60 goes", std::string(59, 'x') + "  yy", 0, 63, std::string(59, 'x')},
      {"a range past the text", "abc", 1, 4, ""},
      {"a reversed range", "abc", 2, 1, ""},
      {"a start inside a character", "\u00e9t\u00e9", 1, 3, ""},
      {"an end inside a character", "\u00e9t\u00e9", 0, 4, ""},
      {"a caret", "abc", 1, 1, ""},
      {"a part", "Hello world", 3, 8, "lo wo"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd::text::selected_text_preview(c.text, c.start, c.end), c.preview) << c.what;
  }
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\u00e9";
  EXPECT_EQ(cmd::text::selected_text_preview(accents, 0, accents.size()), accents.substr(0, 120));
}

TEST(SelectionAttrs, ResolvedValuesAtTheStart) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  test::change_document(*s, [](Document& doc) {
    Story& story = *doc.story_mut(StoryId{1});
    story.paras[0].para.edit().left_indent = 12;
    story.paras[0].para.edit().space_before = 3;
    story.paras[0].chars.edit().size = 10;
    story.format_chars(6, 11, [](CharFormat& f) {
      f.style = "Quote";
      f.over.edit().tracking = 25;
    });
  });
  d.selection.text = TextSel{StoryId{1}, 11, 6, ItemId{10}, std::nullopt};
  const EngineResult<json::Value> r = s->execute("type.selectionAttrs", js("{}"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->find("selectedText")->as_string(), "world");
  EXPECT_EQ(r->find("characterStyle")->as_string(), "Quote");
  EXPECT_EQ(r->find("charOverrides")->as_u64(), std::optional<std::uint64_t>(1));
  EXPECT_EQ(r->find("paragraphStyle")->as_string(), "[Basic Paragraph]");
  EXPECT_EQ(r->find("paraOverrides")->as_u64(), std::optional<std::uint64_t>(2));
  EXPECT_EQ(r->find("story")->as_u64(), std::optional<std::uint64_t>(1));
  EXPECT_EQ(r->find("char")->find("size")->as_f64(), std::optional(10.0));  // from the paragraph
  EXPECT_EQ(r->find("char")->find("tracking")->as_f64(), std::optional(25.0));
  EXPECT_EQ(r->find("para")->find("leftIndent")->as_f64(), std::optional(12.0));
  EXPECT_EQ(r->find("char")->if_object()->size(), attrs::char_attr_list.size());
  EXPECT_EQ(r->find("para")->if_object()->size(), attrs::para_attr_list.size());
  std::vector<std::string> keys;
  for (const json::Member& m : *r->if_object()) keys.push_back(m.key.str());
  EXPECT_EQ(keys, (std::vector<std::string>{"char", "charOverrides", "characterStyle", "para", "paraOverrides",
                                            "paragraphStyle", "selectedText", "story"}));
  // A query: nothing logged, no undo step.
  EXPECT_TRUE(s->command_log.empty());
  EXPECT_TRUE(d.history.undo.empty());

  // At a caret the run before it, with the pending format laid over.
  d.selection.text = TextSel{StoryId{1}, 6, 6, ItemId{10}, std::nullopt};
  ASSERT_TRUE(s->execute("type.char", js(R"({"size": 33})")));
  const json::Value caret = *s->execute("type.selectionAttrs", js("{}"));
  EXPECT_EQ(caret.find("selectedText")->as_string(), "");
  EXPECT_EQ(caret.find("characterStyle")->as_string(), "[None]");
  EXPECT_EQ(caret.find("charOverrides")->as_u64(), std::optional<std::uint64_t>(1));
  EXPECT_EQ(caret.find("char")->find("size")->as_f64(), std::optional(33.0));
}

// The paragraph style at the start of the selection follows the caret and every edit, undo and redo
// of a story of many paragraphs, each with a style of its own: what the query answers is the style of
// the paragraph the story itself finds there, whether the caret went forward, back or into another
// story, and whether the edit came before the caret or after it.
TEST(SelectionAttrs, TheParagraphStyleFollowsCaretsEditsAndUndo) {
  auto s = test::text_session();
  DocState& d = *s->active_doc();
  test::change_document(*s, [](Document& doc) {
    Story& story = *doc.story_mut(StoryId{1});
    std::string text;
    for (int i = 0; i < 40; ++i) text += "para " + std::to_string(i) + (i < 39 ? "\n" : "");
    Story made = Story::with_text(story.id, text, ParaFormat{});
    for (std::size_t i = 0; i < made.paras.size(); ++i) made.paras.untracked()[i].style = "P" + std::to_string(i);
    made.paras.touch();
    made.frames = story.frames;
    story = std::move(made);
  });
  std::mt19937_64 rng(11);
  for (int step = 0; step < 300; ++step) {
    const StoryId id{rng() % 5 == 0 ? 2u : 1u};
    const Story* story = d.document->story(id);
    ASSERT_NE(story, nullptr);
    const std::uint64_t at = rng() % (story->text.size() + 3);
    d.selection.text = TextSel{id, at, at, std::nullopt, std::nullopt};
    switch (rng() % 6) {
      case 0: (void)s->execute("text.insert", js(R"({"text": "x\ny"})")); break;
      case 1: (void)s->execute("text.delete", js("{}")); break;
      case 2: test::text_undo_step(d, false); break;
      case 3: test::text_undo_step(d, true); break;
      default: break;  // the caret moved only
    }
    ASSERT_TRUE(d.selection.text);
    const TextSel sel = *d.selection.text;
    const Story* now = d.document->story(sel.story);
    ASSERT_NE(now, nullptr);
    const EngineResult<json::Value> r = s->execute("type.selectionAttrs", js("{}"));
    ASSERT_TRUE(r) << "step " << step << ": " << r.error().message();
    const std::uint64_t start = std::min(sel.anchor, sel.focus);
    EXPECT_EQ(r->find("paragraphStyle")->as_string(), now->para_format_at(start).style.str())
        << "step " << step << " at " << start << " in story " << sel.story.value;
  }
}

TEST(SelectionAttrs, TargetsOfEveryKind) {
  auto s = test::text_session();
  format_add_table(*s);
  DocState& d = *s->active_doc();
  const auto query = [&] {
    const EngineResult<json::Value> r = s->execute("type.selectionAttrs", js("[1, 2]"));
    if (!r) return r.error().message();
    if (r->is_null()) return std::string("null");
    return std::to_string(*r->find("story")->as_u64()) + " " + std::string(*r->find("selectedText")->as_string());
  };
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(query(), "null");
  d.selection.items = {ItemId{30}, ItemId{22}};
  EXPECT_EQ(query(), "3 Rotated");
  d.selection = Selection{};
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{1, 1, 2, 2}};
  EXPECT_EQ(query(), "1 r1c1");
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{77}, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(query(), "no such story s77");
  d.selection.text = TextSel{StoryId{1}, 0, 0, std::nullopt, CellAddr{7, 9, 9}};
  EXPECT_EQ(query(), "no such story s1");
  d.selection = Selection{};
  EXPECT_EQ(query(), "null");
  Session none(test::text_registry());
  EXPECT_EQ(cmd::text::selection_attrs(none).error().message(), "no active document");
  EXPECT_EQ(format_run(none, "type.selectionAttrs", "{}"),
            "command `type.selectionAttrs` is not available right now: no document open");
}

// The answer is kept for the state it was read from and given again while that state stands: after
// every step of a seeded run of typing, formatting at carets and ranges, new carets and selections of
// frames, undo and redo, the answer asked twice on this thread equals the one a thread that has asked
// nothing before reads afresh.
TEST(SelectionAttrs, AskedAgainAnswersAsReadAfresh) {
  auto s = test::text_session();
  format_add_table(*s);
  DocState& d = *s->active_doc();
  d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, std::nullopt};
  const auto answer = [&] {
    const EngineResult<json::Value> r = s->execute("type.selectionAttrs", js("{}"));
    return r ? json::to_compact(*r).value() : r.error().message();
  };
  std::mt19937 rng(7);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  for (int step = 0; step < 300; ++step) {
    const Story& story = *d.document->story(StoryId{1});
    switch (pick(8)) {
      case 0: (void)s->execute("text.insert", js(R"({"text": "ab"})")); break;
      case 1: (void)s->execute("type.char", js(pick(2) ? R"({"size": 19})" : R"({"fontStyle": "Bold"})")); break;
      case 2: test::text_undo_step(d, pick(2) == 0); break;
      case 3: {
        const std::uint64_t a = pick(story.text.size() + 1), f = pick(2) ? a : pick(story.text.size() + 1);
        d.selection = Selection{};
        d.selection.text = TextSel{StoryId{1}, a, f, ItemId{10}, pick(5) == 0 ? std::optional(CellAddr{7, 1, 1}) : std::nullopt};
        break;
      }
      case 4:
        d.selection = Selection{};
        d.selection.items = {ItemId{pick(2) ? 10u : 22u}};
        break;
      default: break;  // asked again as it stands
    }
    const std::string here = answer();
    EXPECT_EQ(answer(), here) << "step " << step;
    std::string fresh;
    std::thread([&] { fresh = answer(); }).join();
    ASSERT_EQ(here, fresh) << "step " << step;
  }
}

// ---- Random runs ----

// Typing with quotes and autocorrect on, formatting, queries and random carets (inside characters,
// past the end, reversed, in cells of a table that may be gone), with undo and redo: the document
// stays consistent and valid UTF-8, each step's undo entry is the document from before it, and
// undoing everything gives back the very document the run started from.
TEST(TypingRandom, KeystrokesFormattingUndoAndRedo) {
  const std::vector<std::string> pieces = {
      "a", "b", "e", "h", "t", " ", " ", "\"", "'", "teh", "Teh", "\n", ",", "\t", "",
      "\u00e9", "\U0001F600", "\uE004", "\uE009", "\uE00A", "(", "\u2014", "x\"y'z",
  };
  const std::vector<std::string> formats = {
      R"({"size": 14})", R"({"fontStyle": "Bold"})", R"({"size": null})", R"({"underline": true})",
      R"({"tracking": 1e308})", R"({"bogus": 1})", R"({"fill": "Nope"})", R"({"attrs": {"language": "de-CH"}})",
      R"({"language": "ja"})",
  };
  constexpr int kRuns = 5;
  constexpr int kSteps = 2000;  // 10,000 steps in all, most of them keystrokes
  for (std::uint32_t seed = 1; seed <= kRuns; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    auto s = test::text_session();
    s->prefs.autocorrect = true;
    format_add_table(*s);
    if (seed % 2 == 0) test::change_document(*s, [](Document& doc) { doc.settings.track_changes = true; });
    DocState& d = *s->active_doc();
    const DocPtr original = d.document;
    // Every step kept, so undoing them all gives back the start whatever number of them changed text.
    d.history.limit = kSteps;
    d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, std::nullopt};
    for (int step = 0; step < kSteps; ++step) {
      const DocPtr before = d.document;
      const std::size_t undo_steps = d.history.undo.size();
      const std::size_t what = pick(20);
      if (what < 12) {
        std::string text;
        for (std::size_t n = 1 + pick(2); n > 0; --n) text += pieces[pick(pieces.size())];
        json::Object o;
        o.insert_or_assign("text", json::Value(std::move(text)));
        if (pick(8) == 0) o.insert_or_assign("raw", json::Value(true));
        (void)s->execute("text.insert", json::Value(std::move(o)));
      } else if (what < 14) {
        (void)s->execute("type.char", js(formats[pick(formats.size())]));
      } else if (what == 14) {
        (void)s->execute("type.selectionAttrs", js("{}"));
      } else if (what < 17) {
        // A new selection: anywhere in the story's bytes or past them, in either order, sometimes in
        // a cell or a footnote that may not exist.
        const Story& story = *d.document->story(StoryId{1});
        const std::uint64_t n = story.text.size() + 3;
        std::optional<CellAddr> cell;
        if (pick(6) == 0) cell = CellAddr{7, pick(4), pick(4)};
        if (pick(10) == 0 && !story.notes.empty()) cell = CellAddr::footnote(story.notes[pick(story.notes.size())]->id);
        const std::uint64_t a = cell ? pick(6) : pick(n);
        const std::uint64_t f = pick(3) == 0 ? a : cell ? pick(6) : pick(n);
        d.selection = Selection{};
        d.selection.text = TextSel{StoryId{1}, a, f, ItemId{10}, cell};
      } else {
        test::text_undo_step(d, what == 19);
      }
      const auto checked = d.document->check();
      ASSERT_TRUE(checked) << "seed " << seed << " step " << step << ": " << checked.error().message();
      const Story& story = *d.document->story(StoryId{1});
      ASSERT_TRUE(utf8::valid(story.text)) << "seed " << seed << " step " << step;
      if (d.history.undo.size() > undo_steps && what < 17) {
        ASSERT_EQ(d.history.undo.back().document, before) << "seed " << seed << " step " << step;
      }
    }
    while (!d.history.undo.empty()) test::text_undo_step(d, false);
    EXPECT_EQ(d.document, original) << "seed " << seed;
  }
}

}  // namespace
}  // namespace qv
