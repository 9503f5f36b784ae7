/*
 * Checks how style sets and their records pass between JSON text and memory. The table tests feed
 * short texts through read_text and compare the outcome, either the record written again in
 * compact form or the reader's message, so one string pins defaults, dropped keys, key order and
 * wording at once. Later tests start from sets built in code, write them, read them back and
 * compare values and bytes. The last one hands written files to python and compares their layout
 * with python's own.
 */
#include "format/styles.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "base/tests/tool_util.hpp"
#include "doc/shared.hpp"
#include "format/ids.hpp"
#include "format/swatch.hpp"
#include "format/table_styles.hpp"

namespace qv {
namespace {

using json::test::compact;
using json::test::json;
using json::test::read_text;
using styles::CharacterStyle;
using styles::ExportTag;
using styles::ObjectStyle;
using styles::ParagraphStyle;
using styles::Styles;

// The twelve keys of a style set around lists and default names given as JSON.
std::string styles_test_set(const std::string& more = "") {
  // Seven keys are given here; the other five may be absent, and a test adds them through "more",
  // which has to begin with a comma. A key repeated in "more" comes later in the text and wins
  // over the one above, so adding a null defaultParagraph turns a good set into a faulty one.
  return R"({"paragraph": [], "character": [], "object": [], "defaultParagraph": "P", "defaultCharacter": "C",)"
         R"( "defaultTextFrame": "T", "defaultGraphicFrame": "G")" +
         more + "}";
}

// What the writer gives for such a set. The cell and table lists are written even when empty and
// even though the input left them out, while compositeFonts, mojikumiTables and exportTags appear
// only with content.
constexpr const char* kStylesTestEmpty =
    R"({"paragraph":[],"character":[],"object":[],"cell":[],"table":[],"defaultParagraph":"P",)"
    R"("defaultCharacter":"C","defaultTextFrame":"T","defaultGraphicFrame":"G"})";

// A paragraph style reads from an object or from an array of its six fields in the order name,
// basedOn, nextStyle, para, chars, shortcut. Only the name is required; a shorter array takes
// defaults for the rest. Null stands for an absent basedOn or nextStyle but is an error for the
// name, the shortcut and para. Unset links and an empty shortcut are not written, whereas para and
// chars are, even when empty.
TEST(ParagraphStyleJson, Reading) {
  const json::test::ReadTextCase cases[] = {
      {R"({"name": "Body"})", R"({"name":"Body","para":{},"chars":{}})"},
      {R"(["Body"])", R"({"name":"Body","para":{},"chars":{}})"},
      {R"({"name": "Body", "basedOn": null, "nextStyle": null, "shortcut": "", "para": {}, "chars": {}})",
       R"({"name":"Body","para":{},"chars":{}})"},
      {R"({"shortcut": "Ctrl+1", "chars": {"size": 9}, "para": {"spaceBefore": 6}, "nextStyle": "Body",
           "basedOn": "Body", "name": "Body", "Name": "x"})",
       R"({"name":"Body","basedOn":"Body","nextStyle":"Body","para":{"spaceBefore":6.0},"chars":{"size":9.0},)"
       R"("shortcut":"Ctrl+1"})"},
      {R"(["Body", null, "Next", {}, {}, "S"])", R"({"name":"Body","nextStyle":"Next","para":{},"chars":{},"shortcut":"S"})"},
      {"[]", "invalid length 0, expected struct ParagraphStyle with 6 elements"},
      {R"(["Body", null, null, {}, {}, "", 1])", "invalid length 7, expected fewer elements in array"},
      {R"({"basedOn": "X"})", "missing field `name`"},
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"name": "Body", "shortcut": null})", "invalid type: null, expected a string"},
      {R"({"name": "Body", "basedOn": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"name": "Body", "para": null})", "invalid type: null, expected struct ParaAttrs"},
      {R"({"name": "Body", "chars": "x"})", R"(invalid type: string "x", expected struct CharAttrs)"},
      {"null", "invalid type: null, expected struct ParagraphStyle"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<ParagraphStyle>(c.json), c.want) << c.json;
}

// The array form has four fields here: name, basedOn, chars, shortcut. A character style that
// carries nextStyle or para reads without an error and loses both when it is written again.
TEST(CharacterStyleJson, Reading) {
  const json::test::ReadTextCase cases[] = {
      {R"({"name": "Em"})", R"({"name":"Em","chars":{}})"},
      {R"({"name": "Em", "nextStyle": "x", "para": {"spaceBefore": 1}, "basedOn": null})", R"({"name":"Em","chars":{}})"},
      {R"(["Em", "Base", {"size": 8}, "S"])", R"({"name":"Em","basedOn":"Base","chars":{"size":8.0},"shortcut":"S"})"},
      {R"(["Em", null, {}, "", 5])", "invalid length 5, expected fewer elements in array"},
      {"[]", "invalid length 0, expected struct CharacterStyle with 4 elements"},
      {R"({"chars": {}})", "missing field `name`"},
      {R"({"name": "Em", "shortcut": null})", "invalid type: null, expected a string"},
      {"7", "invalid type: integer `7`, expected struct CharacterStyle"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<CharacterStyle>(c.json), c.want) << c.json;
}

// Unlike the two styles above, no field is required, so an empty object or array gives a style
// with an empty name. An absent or null optional stays unset, but an empty string counts as set:
// basedOn and paragraphStyle given as "" are written back as "". An empty fill or stroke is set as
// well and comes out with its defaults filled in.
TEST(ObjectStyleJson, Reading) {
  const json::test::ReadTextCase cases[] = {
      {"{}", R"({"name":""})"},
      {"[]", R"({"name":""})"},
      {R"(["Frame"])", R"({"name":"Frame"})"},
      {R"({"name": "F", "basedOn": null, "fill": null, "stroke": null, "paragraphStyle": null, "textFrame": null})",
       R"({"name":"F"})"},
      {R"({"fill": {}})", R"({"name":"","fill":{"swatch":"[None]","tint":1.0,"overprint":false}})"},
      {R"({"stroke": []})",
       R"({"name":"","stroke":{"swatch":"[Black]","tint":1.0,"weight":1.0,"type":{"kind":"solid"},"align":"center",)"
       R"("cap":"butt","join":"miter","miterLimit":4.0,"start":"none","end":"none","gapSwatch":"[None]","gapTint":1.0,)"
       R"("overprint":false}})"},
      {R"({"paragraphStyle": "", "basedOn": "", "cellStyle": "x"})", R"({"name":"","basedOn":"","paragraphStyle":""})"},
      {R"(["F", "B", {"swatch": "[Paper]"}, null, "P"])",
       R"({"name":"F","basedOn":"B","fill":{"swatch":"[Paper]","tint":1.0,"overprint":false},"paragraphStyle":"P"})"},
      {R"(["F", null, null, null, null, null, null])", "invalid length 7, expected fewer elements in array"},
      {R"({"name": null})", "invalid type: null, expected a string"},
      {R"({"basedOn": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"fill": 1})", "invalid type: integer `1`, expected struct Fill"},
      {R"({"stroke": "x"})", R"(invalid type: string "x", expected struct Stroke)"},
      {R"({"textFrame": true})", "invalid type: boolean `true`, expected struct TextFrameOptions"},
      {R"({"fill": {"tint": "1"}})", R"(invalid type: string "1", expected f32)"},
      {"null", "invalid type: null, expected struct ObjectStyle"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<ObjectStyle>(c.json), c.want) << c.json;

  // A set text frame is written whole, every key its own writer writes.
  auto frame = json::read<ObjectStyle>(json(R"({"textFrame": {}})"));
  ASSERT_TRUE(frame);
  ASSERT_TRUE(frame->text_frame);
  EXPECT_EQ(*frame->text_frame, TextFrameOptions{});
  const json::Value written = json(compact(*frame));
  EXPECT_EQ(written.find("textFrame")->if_object()->size(), 20u);  // all but the unset grid and path
}

// The C++ member is class_ because class is a keyword; the JSON key has no underscore. Both
// strings may be absent on reading, yet both are written even when empty, unlike the empty
// shortcut of a style.
TEST(ExportTagJson, Reading) {
  const json::test::ReadTextCase cases[] = {
      {"{}", R"({"tag":"","class":""})"},
      {"[]", R"({"tag":"","class":""})"},
      {R"(["h2"])", R"({"tag":"h2","class":""})"},
      {R"({"class": "lead", "tag": "p", "id": 1})", R"({"tag":"p","class":"lead"})"},
      {R"(["a", "b", "c"])", "invalid length 3, expected fewer elements in array"},
      {R"({"tag": null})", "invalid type: null, expected a string"},
      {R"({"class": 1})", "invalid type: integer `1`, expected a string"},
      {"5", "invalid type: integer `5`, expected struct ExportTag"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<ExportTag>(c.json), c.want) << c.json;
}

// In array form the set needs all twelve elements, even those an object may leave out: the map of
// export tags stands third and the four default names come last. Null is refused for lists, map
// and names alike, so an optional list is either absent or a real array. An error inside a record,
// such as an integer as fill, has the same text as when that record is read alone.
TEST(StylesJson, Reading) {
  const json::test::ReadTextCase cases[] = {
      {styles_test_set(), kStylesTestEmpty},
      // Given empty, the optional lists and the map are left out.
      {styles_test_set(R"(, "compositeFonts": [], "mojikumiTables": [], "exportTags": {}, "cell": [], "table": [])"),
       kStylesTestEmpty},
      {styles_test_set(R"(, "unknown": {"paragraph": 1})"), kStylesTestEmpty},
      {styles_test_set(R"(, "exportTags": {"p:Body": {}, "x:y": ["div"], "p": {"class": "c"}})"),
       R"({"exportTags":{"p":{"tag":"","class":"c"},"p:Body":{"tag":"","class":""},"x:y":{"tag":"div","class":""}},)"
       R"("paragraph":[],"character":[],"object":[],"cell":[],"table":[],"defaultParagraph":"P","defaultCharacter":"C",)"
       R"("defaultTextFrame":"T","defaultGraphicFrame":"G"})"},
      // Names are kept as they are: twice the same name, defaults naming no style.
      {styles_test_set(R"(, "paragraph": [["Body"], {"name": "Body", "basedOn": "Body"}])"),
       R"({"paragraph":[{"name":"Body","para":{},"chars":{}},{"name":"Body","basedOn":"Body","para":{},"chars":{}}],)"
       R"("character":[],"object":[],"cell":[],"table":[],"defaultParagraph":"P","defaultCharacter":"C",)"
       R"("defaultTextFrame":"T","defaultGraphicFrame":"G"})"},
      {R"([[], [], {}, [], [], [], [], [], "P", "C", "T", "G"])", kStylesTestEmpty},
      {R"([[], [], {}, [], [], [], [], [], "P", "C", "T"])", "invalid length 11, expected struct Styles with 12 elements"},
      {R"([[], [], {}])", "invalid length 3, expected struct Styles with 12 elements"},
      {R"([[], [], {}, [], [], [], [], [], "P", "C", "T", "G", null])", "invalid length 13, expected fewer elements in array"},
      {R"({"character": [], "object": [], "defaultParagraph": "P", "defaultTextFrame": "T", "defaultGraphicFrame": "G"})",
       "missing field `paragraph`"},
      {R"({"paragraph": [], "character": [], "object": [], "defaultTextFrame": "T", "defaultGraphicFrame": "G"})",
       "missing field `defaultParagraph`"},
      {styles_test_set(R"(, "defaultParagraph": null)"), "invalid type: null, expected a string"},
      {styles_test_set(R"(, "paragraph": null)"), "invalid type: null, expected a sequence"},
      {styles_test_set(R"(, "cell": {})"), "invalid type: map, expected a sequence"},
      {styles_test_set(R"(, "compositeFonts": null)"), "invalid type: null, expected a sequence"},
      {styles_test_set(R"(, "exportTags": null)"), "invalid type: null, expected a map"},
      {styles_test_set(R"(, "exportTags": [])"), "invalid type: sequence, expected a map"},
      {styles_test_set(R"(, "exportTags": {"p:Body": "h1"})"), R"(invalid type: string "h1", expected struct ExportTag)"},
      {styles_test_set(R"(, "table": [{"borders": null}])"), "invalid type: null, expected an array of length 4"},
      {styles_test_set(R"(, "object": [{"fill": 1}])"), "invalid type: integer `1`, expected struct Fill"},
      // The first faulty key in byte order: "character" before "paragraph".
      {styles_test_set(R"(, "paragraph": [{}], "character": [{}])"), "missing field `name`"},
      {"5", "invalid type: integer `5`, expected struct Styles"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text<Styles>(c.json), c.want) << c.json;
}

// The reader adds no style: empty lists open empty, not with a new document's built-in styles, and
// text still resolves, to the default attributes.
TEST(StylesJson, EmptyListsStayEmpty) {
  auto set = json::read<Styles>(json(styles_test_set()));
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->paragraph.empty());
  EXPECT_TRUE(set->cell.empty());
  EXPECT_TRUE(set->table.empty());
  // Looking up a missing style gives a null pointer, whereas resolving the same name still gives
  // attributes, so only the lookup needs a null check.
  EXPECT_EQ(set->para(styles::basic_paragraph), nullptr);
  EXPECT_EQ(set->resolve_para(styles::basic_paragraph, {}, {}), Styles{}.resolve_para(styles::basic_paragraph, {}, {}));
  // Read straight into the document's shared pointer.
  auto shared = json::read<Shared<Styles>>(json(styles_test_set()));
  ASSERT_TRUE(shared);
  EXPECT_EQ(**shared, *set);
}

// Tags set for a paragraph style and then for a character style: the map's byte order writes the
// character style's first, and the lookup finds each by its own prefix.
TEST(StylesJson, ExportTagsInByteOrder) {
  // The keys go in as p, c, x and must come out as c, p, x, so a writer that followed the order of
  // insertion would fail here.
  Styles set;
  set.export_tags["p:Body"] = {"p", "body"};
  set.export_tags["c:Emphasis"] = {"em", ""};
  set.export_tags["x:Body"] = {"div", ""};
  const std::string text = compact(set);
  EXPECT_NE(text.find(R"("exportTags":{"c:Emphasis":{"tag":"em","class":""},"p:Body":{"tag":"p","class":"body"},)"
                      R"("x:Body":{"tag":"div","class":""}})"),
            std::string::npos)
      << text;
  auto back = json::from_text<Styles>(text);
  ASSERT_TRUE(back) << back.error().text();
  // The second argument picks the prefix: true looks for "c:Emphasis", false for "p:Emphasis". The
  // null check has to stop the test before the next line follows the pointer.
  ASSERT_NE(back->export_tag("Emphasis", true), nullptr);
  EXPECT_EQ(back->export_tag("Emphasis", true)->tag, "em");
  EXPECT_EQ(back->export_tag("Body", false)->class_, "body");
  // A character style "Body" would need the key "c:Body"; neither "p:Body" nor "x:Body" may answer
  // for it.
  EXPECT_EQ(back->export_tag("Body", true), nullptr);
  // The entry with the prefix x is reached by none of these lookups but is kept, so writing the
  // set again does not lose it.
  EXPECT_EQ(back->export_tags.size(), 3u);
}

// The style set of a new document, and one holding every kind of record, written, read and written
// again: the same bytes and an equal set.
TEST(StylesJson, EveryRecordReadsBack) {
  // The first pass takes the set as constructed, the second adds to it, so defaults and given
  // values go through the same checks.
  for (const bool full : {false, true}) {
    Styles set;
    if (full) {
      attrs::CompositeFont font;
      font.name = "Mixed";
      font.entries.push_back({});
      set.composite_fonts.push_back(font);
      set.mojikumi_tables.push_back({});
      set.export_tags["p:Body"] = {"h1", "x"};
      ParagraphStyle body{"Body", "[Basic Paragraph]", "Body", {}, {}, "Ctrl+1"};
      // Neither 0.1 nor 1/3 has an exact binary form, so the sets compare equal afterwards only if
      // the writer puts out enough digits to find the same number again.
      body.para.edit().space_before = 0.1;
      body.chars.edit().size = 1.0 / 3;
      set.paragraph.push_back(body);
      CharacterStyle em{"Em", std::nullopt, {}, ""};
      // Minus zero equals plus zero in C++, so comparing the sets can't tell whether reading
      // dropped the sign. Comparing the two texts can, since the second writing would then put the
      // number out without its minus.
      em.chars.edit().tracking = -0.0;
      set.character.push_back(em);
      ObjectStyle frame{"Frame", "[None]", Fill::with_swatch("[Paper]"), Stroke{}, "Body", TextFrameOptions{}};
      frame.fill->tint = 0.3f;
      set.object.push_back(frame);
      styles::CellStyle cell;
      cell.name = "C";
      cell.fill_tint = 0.7f;
      cell.strokes[3].weight = 2;
      set.cell.push_back(cell);
      styles::TableStyle table;
      table.name = "T";
      table.row_fills.first = 0;
      set.table.push_back(table);
    }
    json::Writer w;
    json::write(w, set);
    const auto text = std::move(w).finish();
    ASSERT_TRUE(text) << text.error().text();
    const auto back = json::from_text<Styles>(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, set) << full;
    json::Writer again;
    json::write(again, *back);
    EXPECT_EQ(std::move(again).finish(), *text) << full;
  }
}

// A name-only paragraph style in the document's layout.
TEST(StylesJson, PrettyLayout) {
  json::Writer w;
  json::write(w, ParagraphStyle{"Body", std::nullopt, std::nullopt, {}, {}, ""});
  EXPECT_EQ(std::move(w).finish(), R"({
  "name": "Body",
  "para": {},
  "chars": {}
})");
}

// The document's layout, as python's json writes the same values (json.dumps with indent=2 and
// ensure_ascii=False): a style set with every kind of record and a swatch list of every variant.
// Numbers are masked, since python spells some of them otherwise (1e-05 for 0.00001).
TEST(StylesJson, PythonWritesTheSameLayout) {
  Styles set;
  set.export_tags["p:Body"] = {"p", ""};
  set.export_tags["c:Emphasis"] = {"em", "x"};
  // The name holds letters outside ASCII, which both sides must write as they are, and quotes and
  // a tab, which both must escape in the same way.
  set.paragraph.push_back({"Ünïcode \"quoted\"\t", "Body", std::nullopt, {}, {}, "Ctrl+1"});
  set.paragraph.back().para.edit().space_before = 0.00001;
  set.object.push_back({"Frame", std::nullopt, Fill{}, Stroke{}, "", TextFrameOptions{}});
  set.cell.push_back({});
  set.cell.back().inset_overrides[1] = 2;
  set.cell.back().strokes[2].weight = 0.5;
  set.table.push_back({});
  set.table.back().row_strokes.first_stroke.kind = StrokeType(StrokeType::Dashed{{3, 2}});
  std::vector<Swatch> swatches = swatch::default_swatches();
  swatches.push_back({"T", SwatchValue::Tint{"[Black]", 0.3f}, false, true, true});
  swatches.push_back({"G", SwatchValue::Gradient{Gradient{GradientKind::Radial, {{0, Color::gray(0.1f), 1, 0.5f}}}}});
  swatches.push_back({"E", SwatchValue::Gradient{Gradient{GradientKind::Linear, {}}}});
  InkManager inks;
  inks.aliases.push_back({"Gold", "Brass"});

  const auto dir = qv::test::temp_dir();
  std::string names;
  // An ASSERT leaves only the function it stands in. If writing fails here, the lambda returns,
  // its file is missing from "names" and the test itself goes on to the next record.
  const auto put = [&](const std::string& name, auto&& record) {
    json::Writer w;
    json::write(w, record);
    const auto text = std::move(w).finish();
    ASSERT_TRUE(text) << name << ": " << text.error().text();
    qv::test::write_file(dir / name, *text);
    names += " " + (dir / name).string();
  };
  put("styles.json", set);
  put("new_styles.json", Styles{});
  put("swatches.json", swatches);
  put("groups.json", std::vector<ColorGroup>{{"G", {}}, {"H", {"T", "G"}}});
  put("inks.json", inks);
  // Python keeps the keys in the order of the text, so the reprinted files differ from ours only
  // where spacing, line breaks, escapes or the spelling of numbers differ. The row of equals signs
  // keeps the files apart in the output.
  const std::string script =
      "import json, sys\n"
      "for name in sys.argv[1:]:\n"
      "    text = open(name, encoding='utf-8').read()\n"
      "    print('=====')\n"
      "    print(json.dumps(json.loads(text), indent=2, ensure_ascii=False))\n";
  qv::test::write_file(dir / "layout.py", script);
  const std::string python = qv::test::run("/usr/bin/python3 " + (dir / "layout.py").string() + names);
  std::string ours;
  // The names follow the order of the put calls, because python prints the files in the order of
  // its arguments. Python's print ends each text with a newline that the files themselves lack,
  // hence the one added here.
  for (const char* name : {"styles.json", "new_styles.json", "swatches.json", "groups.json", "inks.json"}) {
    const auto bytes = qv::test::read_file(dir / name);
    ours += "=====\n" + std::string(bytes.begin(), bytes.end()) + "\n";
  }
  EXPECT_EQ(json::test::mask_numbers(python), json::test::mask_numbers(ours));
}

}  // namespace
}  // namespace qv
