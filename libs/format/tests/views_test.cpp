// The JSON values the interface and the engine exchange, across the forms: the plain forms, members
// written into objects being built, and a check by an outside reader that every written form, as a
// value's text and as the file's, is JSON.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/json_write.hpp"
#include "base/tests/json_test_util.hpp"
#include "doc/attrs/char.hpp"
#include "doc/attrs/para.hpp"
#include "doc/tests/attr_gen.hpp"
#include "format/anchored_object.hpp"
#include "format/button_action.hpp"
#include "format/color.hpp"
#include "format/data_merge.hpp"
#include "format/enums.hpp"
#include "format/notes.hpp"
#include "format/pages.hpp"
#include "format/profile.hpp"
#include "format/references.hpp"
#include "format/structure.hpp"
#include "format/stroke_type.hpp"
#include "format/styles.hpp"
#include "format/table.hpp"
#include "format/text_variables.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;

// The optional pair of a flag and a 32-bit number (a docking layout's "stack").
using FlagAndNumber = std::optional<std::pair<bool, std::optional<float>>>;

TEST(JsonViews, PlainForms) {
  struct Case {
    FlagAndNumber pair;
    const char* value;
  };
  // A 32-bit number is widened to 64 bits before it is written: 0.5f is exact and stays 0.5, while
  // 0.3f shows its true value, 0.30000001192092896. Infinity has no JSON form and becomes null,
  // the same text as an absent number.
  const Case cases[] = {
      {std::pair(true, std::optional<float>()), "[true,null]"},
      {std::pair(false, std::optional<float>(0.5f)), "[false,0.5]"},
      {std::pair(false, std::optional<float>(0.3f)), "[false,0.30000001192092896]"},
      {std::pair(true, std::optional<float>(std::numeric_limits<float>::infinity())), "[true,null]"},
      {std::nullopt, "null"},
  };
  for (const Case& c : cases) {
    const json::Value v = json::to_value(c.pair);
    EXPECT_EQ(json::to_compact(v), c.value);
    auto back = json::read<FlagAndNumber>(v);
    ASSERT_TRUE(back) << c.value;
    // The first two conditions guard the dereferences in the third. The infinite case cannot come
    // back as it was, so it is compared with a pair whose number is absent; the other cases must
    // return unchanged, the widened 0.3 included, which narrows to the same float.
    if (c.pair && c.pair->second && !std::isfinite(*c.pair->second)) {
      EXPECT_EQ(*back, FlagAndNumber(std::pair(true, std::optional<float>())));  // not finite: absent
    } else {
      EXPECT_EQ(*back, c.pair) << c.value;
    }
  }
  // A pair is read from an array of exactly two elements. In the second text the 2 would do as the
  // number, so the error comes from the 1: an integer is not taken for a flag.
  EXPECT_EQ(error_of(json::read<FlagAndNumber>(json("[true]"))), "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(error_of(json::read<FlagAndNumber>(json("[1, 2]"))), "invalid type: integer `1`, expected a boolean");

  EXPECT_EQ(json::to_value(std::optional<std::string>("Vantrel")), json::Value("Vantrel"));
  EXPECT_EQ(json::to_value(std::optional<std::string>()), json::Value());
  EXPECT_EQ(json::read<std::optional<std::string>>(json("null")).value(), std::optional<std::string>());
  EXPECT_EQ(json::read<std::optional<std::string>>(json(R"("x")")).value(), std::optional<std::string>("x"));
  EXPECT_EQ(json::to_value(std::string("\u2022")), json::Value("\u2022"));
}

// Members of the objects the interface builds: a second write under a key replaces the first, and an
// absent optional value is stored as null.
TEST(JsonViews, Members) {
  // The members are written out of order and "align" twice, while the expected text has them
  // sorted by key with only the later "center". The place of a write therefore does not show in
  // the result.
  json::Object o;
  json::write_member(o, "align", attrs::Align::leftJustified);
  json::write_member(o, "singleWordJustify", attrs::Align::left);
  json::write_member(o, "align", attrs::Align::center);
  json::write_member(o, "position", std::optional<attrs::Position>());
  json::write_member(o, "leadingModel", std::optional<attrs::LeadingModel>(attrs::LeadingModel::akiAbove));
  json::write_member(o, "kinsoku", std::optional<attrs::Kinsoku>());
  json::write_member(o, "type", StrokeType(StrokeType::Dashed{{12, 4}}));
  json::write_member(o, "units", Unit::q);
  json::write_member(o, "blend", BlendMode(BlendMode::SoftLight));
  json::write_member(o, "shape", CornerShape::inverseRounded);
  json::write_member(o, "rule", LiquidRule::guideBased);
  // The values stand in the order top, bottom, inside, outside, so 54 is the inside margin.
  json::write_member(o, "margins", Margins{36, 36, 54, 36});
  json::write_member(o, "spread", SpreadRef::parent(2));
  EXPECT_EQ(json::to_compact(json::Value(o)),
            R"({"align":"center","blend":"SoftLight","kinsoku":null,"leadingModel":"akiAbove",)"
            R"("margins":{"bottom":36.0,"inside":54.0,"outside":36.0,"top":36.0},"position":null,"rule":"guideBased",)"
            R"("shape":"inverseRounded","singleWordJustify":"left","spread":{"index":2,"kind":"parent"},)"
            R"("type":{"kind":"dashed","pattern":[12.0,4.0]},"units":"q"})");
}

// The document values as command results carry them (value trees: keys sorted, 32-bit numbers
// widened) and as arguments give them, at the codecs every command shares.
template <typename T>
std::string views_read(std::string_view text) {
  // Gives either the value written back as compact text or the text of the read error, so one
  // string comparison serves both the accepted and the refused inputs. Writing back also shows
  // which defaults the reader filled in.
  auto r = json::read<T>(json(text));
  return r ? json::to_compact(json::to_value(*r)).value() : r.error().text();
}

TEST(JsonViews, DocumentValueBytes) {
  // Only x_relative is changed. The expected text then shows y_relative at its default, "anchor",
  // and the offsets and points at zero.
  AnchorPosition::Custom custom;
  custom.x_relative = AnchorRelative::pageMargin;
  MergeOptions limited;
  limited.limit = 10;
  VarKind::RunningHeader header;
  header.style = "Heading";
  Selection frames, anchors;
  frames.items = {ItemId{12}, ItemId{15}};
  // Two anchors in the same item that differ in the last number alone, each written as an array of
  // three. The other selections have no anchors, and their text leaves that key out rather than
  // giving an empty list.
  anchors.anchors = {{ItemId{7}, 0, 0}, {ItemId{7}, 0, 3}};
  // Builds a selection in story 3 from the parts that vary. An absent frame or cell leaves its key
  // out of the object. The anchor may lie after the focus, as with 9 and 4 below, and the two are
  // written as given, not sorted.
  const auto text_sel = [](std::uint64_t anchor, std::uint64_t focus, std::optional<ItemId> frame,
                           std::optional<CellAddr> cell) {
    TextSel t;
    t.story = StoryId{3};
    t.anchor = anchor;
    t.focus = focus;
    t.frame = frame;
    t.cell = cell;
    return t;
  };
  attrs::CompositeFontEntry entry;
  entry.family = "F";
  // The bytes are compared whole, so a new member, a changed default or another number form fails
  // here. Whether an empty member is written depends on the type: a variable leaves out its empty
  // affixes, a bookmark its empty children and the merge options their unset limit, while the
  // kinsoku set and the composite font entry keep their empty strings. The footnote cell's table
  // number is the largest unsigned 64-bit integer and must keep all its digits.
  const struct {
    const char* what;
    json::Value value;
    const char* bytes;
  } written[] = {
      {"above the line", json::to_value(AnchorPosition(AnchorPosition::AboveLine{AnchorAlign::center, 6, 3})),
       R"({"align":"center","kind":"aboveLine","space_after":3.0,"space_before":6.0})"},
      {"custom", json::to_value(AnchorPosition(custom)),
       R"({"keep_within_column":false,"kind":"custom","object_point":0,"ref_point":0,"x_offset":0.0,)"
       R"("x_relative":"pageMargin","y_offset":0.0,"y_relative":"anchor"})"},
      {"empty selection", json::to_value(Selection{}), R"({"content":false,"items":[]})"},
      {"two frames", json::to_value(frames), R"({"content":false,"items":[12,15]})"},
      {"anchors", json::to_value(anchors),
       R"({"anchors":[[7,0,0],[7,0,3]],"content":false,"items":[]})"},
      {"insertion point", json::to_value(text_sel(5, 5, std::nullopt, std::nullopt)), R"({"anchor":5,"focus":5,"story":3})"},
      {"dragged back", json::to_value(text_sel(9, 4, ItemId{10}, std::nullopt)),
       R"({"anchor":9,"focus":4,"frame":10,"story":3})"},
      {"footnote caret", json::to_value(text_sel(4, 4, std::nullopt, CellAddr::footnote(2))),
       R"({"anchor":4,"cell":{"col":0,"row":2,"table":18446744073709551615},"focus":4,"story":3})"},
      {"page hyperlink",
       json::to_value(Hyperlink{1, "Third", TextOrItem(StoryTextPlace{StoryId{4}, 10, 20}), HyperlinkDest::Page{2}}),
       R"({"dest":{"kind":"page","value":2},"id":1,"name":"Third","source":{"end":20,"kind":"text","start":10,"story":4}})"},
      {"url", json::to_value(HyperlinkDest(HyperlinkDest::Url{"https://example.org/"})),
       R"({"kind":"url","value":"https://example.org/"})"},
      {"bookmark's child", json::to_value(Bookmark("Part", 0, {Bookmark("Chapter", 3)})),
       R"({"children":[{"name":"Chapter","page":3}],"name":"Part","page":0})"},
      {"red condition", json::to_value(Condition{"Draft", {255, 0, 0}, true}),
       R"({"color":[255,0,0],"name":"Draft","visible":true})"},
      {"custom variable", json::to_value(TextVariable{"Edition", VarKind::Custom{"2"}, "", ""}),
       R"({"name":"Edition","text":"2","type":"custom"})"},
      {"chapter variable", json::to_value(TextVariable{"Chapter", VarKind::ChapterNumber{}, "", ""}),
       R"({"name":"Chapter","type":"chapterNumber"})"},
      {"running header", json::to_value(TextVariable{"Header", header, "Chapter ", ""}),
       R"({"before":"Chapter ","character":false,"name":"Header","style":"Heading","type":"runningHeader",)"
       R"("use":"firstOnPage"})"},
      {"next paragraphs", json::to_value(IndexRange(IndexRange::NextParagraphs{3})),
       R"({"type":"nextParagraphs","value":3})"},
      {"current page", json::to_value(IndexRange()), R"({"type":"currentPage"})"},
      {"see also", json::to_value(IndexRange(IndexRange::SeeAlso{"Fonts"})), R"({"type":"seeAlso","value":"Fonts"})"},
      {"xref format", json::to_value(XrefFormat{"Page Number", "page <pageNum/>"}),
       R"({"definition":"page <pageNum/>","name":"Page Number"})"},
      {"composite font", json::to_value(attrs::CompositeFont{"Mixed", {entry}}),
       R"({"entries":[{"baselineShift":0.0,"characters":"","family":"F","horizontalScale":1.0,"name":"",)"
       R"("relativeSize":1.0,"scaleOption":true,"style":"Regular","verticalScale":1.0}],"name":"Mixed"})"},
      {"empty kinsoku", json::to_value(attrs::Kinsoku{}),
       R"({"hanging":"","inseparable":"","name":"","noEnd":"","noStart":""})"},
      {"loaded profile", json::to_value(cms::ProfileInfo{"Artifex CMYK SWOP Profile", cms::ProfileKind::Cmyk, false}),
       R"({"builtin":false,"kind":"cmyk","name":"Artifex CMYK SWOP Profile"})"},
      {"built-in sRGB", json::to_value(cms::ProfileInfo{std::string(cms::kSrgbName), cms::ProfileKind::Rgb, true}),
       R"({"builtin":true,"kind":"rgb","name":"sRGB IEC61966-2.1"})"},
      {"gray kind", json::to_value(cms::ProfileKind(cms::ProfileKind::Gray)), R"("gray")"},
      {"merge options", json::to_value(MergeOptions{}),
       R"({"arrange":"rows","center":false,"columnSpacing":0.0,"fitting":"fitProportionally",)"
       R"("insets":[36.0,36.0,36.0,36.0],"linkImages":true,"one":1,"perPage":"single","range":"","records":"all",)"
       R"("rowSpacing":0.0})"},
      {"merge limit", json::to_value(limited),
       R"({"arrange":"rows","center":false,"columnSpacing":0.0,"fitting":"fitProportionally",)"
       R"("insets":[36.0,36.0,36.0,36.0],"limit":10,"linkImages":true,"one":1,"perPage":"single","range":"",)"
       R"("records":"all","rowSpacing":0.0})"},
      {"export tag", json::to_value(styles::ExportTag{"h2", "title"}), R"({"class":"title","tag":"h2"})"},
      {"margins", json::to_value(Margins{36, 36, 54, 36.5}),
       R"({"bottom":36.0,"inside":54.0,"outside":36.5,"top":36.0})"},
  };
  // The label goes into the failure message, since the bytes alone may not tell which case it was.
  for (const auto& c : written) EXPECT_EQ(json::to_compact(c.value).value(), c.bytes) << c.what;

  // Structures are read from an object or from an array in field order, so [10, 20, 30, 40] fills
  // top, bottom, inside and outside. The first margins text lacks both top and inside, and the
  // error names the earlier field. Margins must be complete, while a kinsoku set may stop after
  // two elements and a composite font may be empty. An enum may be a string or an object with one
  // null member, as {"pageEdge": null}, and its names are case-sensitive.
  const struct {
    std::string got;
    const char* want;
  } read[] = {
      {views_read<Margins>(R"({"bottom": 36, "outside": 36})"), "missing field `top`"},
      {views_read<Margins>(R"({"top": 36, "bottom": 36, "inside": 36})"), "missing field `outside`"},
      {views_read<Margins>("[10, 20, 30, 40]"), R"({"bottom":20.0,"inside":30.0,"outside":40.0,"top":10.0})"},
      {views_read<SpreadRef>(R"({"index": 2, "kind": "parent"})"), R"({"index":2,"kind":"parent"})"},
      {views_read<SpreadRef>(R"(["doc", 0])"), R"({"index":0,"kind":"doc"})"},
      {views_read<SpreadRef>(R"({"kind": {"parent": null}, "index": 1})"), R"({"index":1,"kind":"parent"})"},
      {views_read<SpreadRef>(R"({"kind": "doc"})"), "missing field `index`"},
      {views_read<TransitionKind>(R"("zoomIn")"), R"("zoomIn")"},
      {views_read<TransitionKind>(R"("zoom")"),
       "unknown variant `zoom`, expected one of `blinds`, `box`, `comb`, `cover`, `dissolve`, `fade`, `push`, "
       "`split`, `uncover`, `wipe`, `zoomIn`, `zoomOut`"},
      {views_read<attrs::Kinsoku>(R"(["K", "x"])"), R"({"hanging":"","inseparable":"","name":"K","noEnd":"","noStart":"x"})"},
      {views_read<attrs::CompositeFont>("{}"), R"({"entries":[],"name":""})"},
      {views_read<attrs::CompositeFontEntry>(R"({"relativeSize": "2"})"), R"(invalid type: string "2", expected f64)"},
      {views_read<AnchorRelative>(R"({"pageEdge": null})"), R"("pageEdge")"},
      {views_read<AnchorRelative>(R"("PageEdge")"),
       "unknown variant `PageEdge`, expected one of `anchor`, `textFrame`, `columnEdge`, `pageMargin`, `pageEdge`"},
  };
  for (const auto& c : read) EXPECT_EQ(c.got, c.want);
}

// Every value of E.
template <typename E, std::size_t N>
void add_every(std::vector<json::Value>& out, std::size_t n = N) {
  // Casts 0 to n - 1, so the values of E must run from 0 without gaps. N is given by hand at the
  // call: a value added to the enum is covered only once that number is raised.
  for (std::size_t i = 0; i < n; ++i) out.push_back(json::to_value(static_cast<E>(i)));
}

// Takes its bound from the table of names for E, so the range follows the table. An index into it
// is cast straight to E, which needs the names to stand in the order of the enum's values.
template <typename E>
void add_attr_enum(std::vector<json::Value>& out) {
  for (std::size_t i = 0; i < attrs::names<E>().size(); ++i) out.push_back(json::to_value(static_cast<E>(i)));
}

// The same walk for enums whose names are kept in format::EnumNames, with the same need for
// matching order.
template <typename E>
void add_format_enum(std::vector<json::Value>& out) {
  for (std::size_t i = 0; i < format::EnumNames<E>::names.size(); ++i) out.push_back(json::to_value(static_cast<E>(i)));
}

// Sends one value along both ways of writing: as a tree through json::to_value, and straight to
// text through a pretty Writer, as for the file. The value is stored before the text is made, and
// a failed ASSERT_TRUE returns from this helper only, so the calling test goes on with the value
// but without its file text.
template <typename T>
void add(std::vector<json::Value>& values, std::vector<std::string>& files, const T& x) {
  values.push_back(json::to_value(x));
  json::Writer w(json::Layout::pretty);
  json::write(w, x);
  auto text = std::move(w).finish();
  ASSERT_TRUE(text) << text.error().text();
  files.push_back(std::move(*text));
}

// jq (1.6, from scripts/setup) reads every form this program writes: each value's compact and pretty
// text and each file text, one after the other in one stream; -e makes its answer the exit status.
TEST(JsonViews, EveryWrittenFormIsJsonToJq) {
  std::vector<json::Value> values;
  std::vector<std::string> files;

  // The fixed seed 6 keeps the drawn properties the same from run to run, so a failure can be
  // repeated.
  attrs::test::Gen gen{std::mt19937(6), true};
  add(values, files, attrs::ParaProps());
  add(values, files, attrs::CharProps());
  for (int i = 0; i < 20; ++i) {
    add(values, files, gen.draw_props<attrs::ParaProps, attrs::ParaAttrFields>());
    add(values, files, gen.draw_props<attrs::CharProps, attrs::CharAttrFields>());
  }
  // Sparse attributes hold only what was set. They are tried with two members and, further down,
  // with none.
  attrs::CharAttrs sparse;
  sparse.edit().underline_offset = std::optional<double>();
  sparse.edit().kerning = attrs::Kerning::manual(-20);
  add(values, files, sparse);
  add(values, files, attrs::CharAttrs());
  attrs::ParaAttrs para_sparse;
  para_sparse.edit().tabs = std::vector<attrs::TabStop>{{36, attrs::TabAlign::char_, ".", ","}};
  add(values, files, para_sparse);
  // The kinds are cast from plain integers, with the other members filled whatever the kind is.
  // The bounds 4, 2, 11 and 3 are written by hand and have to grow with the enums for new kinds to
  // be tried.
  for (int k = 0; k < 4; ++k) add(values, files, attrs::Kerning{static_cast<attrs::Kerning::Kind>(k), 50});
  for (int k = 0; k < 2; ++k) add(values, files, attrs::Leading{static_cast<attrs::Leading::Kind>(k), 14});
  for (int k = 0; k < 11; ++k) add(values, files, attrs::NestedUntil{static_cast<attrs::NestedUntil::Kind>(k), ".!"});
  for (int k = 0; k < 3; ++k) add(values, files, attrs::SpanColumns{static_cast<attrs::SpanColumns::Kind>(k), 2});
  add(values, files, attrs::TabStop{36, attrs::TabAlign::left, "", ""});
  add(values, files, attrs::Rule{});
  add(values, files, attrs::NestedStyle{});
  add(values, files, attrs::NestedLineStyle{});
  add(values, files, attrs::GrepStyle{"Emphasis", "\\d+"});
  add(values, files, attrs::Kinsoku{"Hard", "\u3001", "", "", ""});
  // Here the bound is the last enumerator itself, hence the <=. A kind placed after style would be
  // left out.
  for (int k = 0; k <= static_cast<int>(StrokeType::Kind::style); ++k) {
    add(values, files, StrokeType::of(static_cast<StrokeType::Kind>(k)));
  }
  add(values, files, StrokeType(StrokeType::Stripes{{{0, 0.25}, {0.5, 0.5}}}));
  add(values, files, StrokeStyleDef{"New Stroke Style", StrokeType(StrokeType::Dashed{{12, 4}})});
  add(values, files, Margins{36, 36, 54, 36.5});
  add(values, files, SpreadRef::doc(0));
  add(values, files, SpreadRef::parent(2));
  FootnoteOptions notes;
  notes.rule.tint = 0.3f;
  notes.separator = "\u2003";
  add(values, files, notes);
  add(values, files, NoteRule{});
  add(values, files, std::optional<std::string>("text"));
  add(values, files, std::optional<std::pair<bool, std::optional<float>>>(std::pair(true, 0.3f)));

  // 0.1f and a third have no exact binary form and give long widened digits, while 0.25f is exact
  // and stays short.
  for (const Color& c : {Color::rgb(1, 0.1f, 0), Color::cmyk(0, 0.5f, 1, 1.0f / 3), Color::gray(0.25f)}) {
    add(values, files, c);
  }
  TableOptions table;
  // One border of the table is set and the others keep their defaults. The alternating fills and
  // strokes are present but hold defaults, so their nested objects are written too; the plain
  // TableOptions two lines after them covers the form without them.
  table.borders[1] = CellStroke{0.5, "Blue", 0.3f, StrokeType(StrokeType::Dashed{{3, 2}})};
  table.alt_rows = AltFills{};
  table.column_strokes = AltStrokes{};
  add(values, files, table);
  add(values, files, TableOptions{});
  add(values, files, std::vector<Row>{Row{}, Row{14, RowHeightMode::exactly, RowKind::footer}});
  add(values, files, std::vector<Column>{{72}, {36.5}});
  add(values, files, ButtonAction(ButtonAction::GoToPage{2}));
  add(values, files, ButtonAction(ButtonAction::GoToUrl{"https://example.org/\u00e9"}));

  // The enums go into the values only, so their names are checked as trees and not through the
  // Writer.
  add_attr_enum<attrs::Align>(values);
  add_attr_enum<attrs::NumberStyle>(values);
  add_attr_enum<attrs::Position>(values);
  add_attr_enum<attrs::Capitalization>(values);
  add_attr_enum<attrs::Digits>(values);
  add_attr_enum<attrs::ChangeMark>(values);
  add_attr_enum<attrs::StartParagraph>(values);
  add_attr_enum<attrs::GridAlign>(values);
  add_attr_enum<attrs::ListType>(values);
  add_attr_enum<attrs::Composer>(values);
  add_attr_enum<attrs::TabAlign>(values);
  add_attr_enum<attrs::TextDirection>(values);
  add_attr_enum<attrs::LeadingModel>(values);
  add_attr_enum<attrs::KinsokuHang>(values);
  add_attr_enum<attrs::CharacterDirection>(values);
  add_attr_enum<attrs::DiacriticPosition>(values);
  add_attr_enum<attrs::CharacterAlignment>(values);
  add_attr_enum<attrs::WarichuAlignment>(values);
  add_format_enum<StrokeAlign>(values);
  add_format_enum<Cap>(values);
  add_format_enum<Join>(values);
  add_format_enum<WrapMode>(values);
  add_format_enum<AutoSize>(values);
  add_format_enum<ColumnsKind>(values);
  add_format_enum<PathAlign>(values);
  add_format_enum<Intent>(values);
  add_format_enum<GridRelative>(values);
  add_format_enum<BlendSpace>(values);
  add_format_enum<TocPageNumber>(values);
  add_format_enum<RowHeightMode>(values);
  add_format_enum<RowKind>(values);
  add_format_enum<Arrowhead>(values);
  add_format_enum<VerticalJustification>(values);
  add_format_enum<FirstBaseline>(values);
  add_format_enum<Fitting>(values);
  add_format_enum<FieldKind>(values);
  add_format_enum<CornerShape>(values);
  add_format_enum<LiquidRule>(values);
  add_format_enum<NoteRestart>(values);
  add_format_enum<AffixIn>(values);
  add_every<Unit, 11>(values);
  // BlendMode is a class around its Value, so neither helper above fits: the number is cast to
  // Value first, and the class supplies the count.
  for (int m = 0; m < BlendMode::count; ++m) values.push_back(json::to_value(BlendMode(static_cast<BlendMode::Value>(m))));
  // A value made where a number had no form.
  attrs::ParaProps odd;
  // JSON has no number for NaN. The tree must still turn into text, or the assertion in the loop
  // below stops the test.
  odd.left_indent = std::nan("");
  values.push_back(odd.serialize());

  // The newline after each text keeps neighbours apart: two texts of null would otherwise run
  // together as nullnull. A value adds two texts to the count, compact and pretty, and a file text
  // adds one.
  std::string stream;
  std::size_t count = 0;
  for (const json::Value& v : values) {
    for (auto text : {json::to_compact(v), json::to_pretty(v)}) {
      ASSERT_TRUE(text) << text.error().text();
      stream += *text + "\n";
      ++count;
    }
  }
  for (const std::string& f : files) {
    stream += f + "\n";
    ++count;
  }

  // mkstemp creates the file and replaces the six X in this array, so it must be writable and not
  // a string literal. The descriptor is closed at once because the stream below opens the file
  // again by name.
  char path[] = "/tmp/qv_json_views_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // The stream is a temporary that ends with this statement, which flushes and closes the file
  // before jq starts reading.
  std::ofstream(path, std::ios::binary) << stream;
  // With -n jq does not take the first text as its input, so inputs yields all of them; without it
  // the count would be one short. Comparing the length also catches texts that parse but have
  // merged or gone missing.
  const std::string command =
      "jq -e -n '[inputs] | length == " + std::to_string(count) + "' < " + path + " > /dev/null";
  const int status = std::system(command.c_str());
  // The file is removed before the assertions, because a failed ASSERT_TRUE leaves the test at
  // once. The status is a wait status and must pass WIFEXITED before WEXITSTATUS means anything.
  std::remove(path);
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command << " (jq exits 1 for a count that differs, 2 or 5 for text it refuses)";
}

// Values as commands give them, checked by outside readers. Python (from scripts/setup) re-dumps each
// compact text with sorted keys and gives back the same bytes, so keys are in byte order and every
// number has its shortest 64-bit text; every number of a colour, a 32-bit value widened, survives a
// trip through a 32-bit float (struct 'f') unchanged, so 0.1 is written 0.10000000149011612; and jq
// sorting the keys changes nothing either.
TEST(JsonViews, WidenedNumbersAndSortedKeysToPythonAndJq) {
  std::vector<std::string> lines;
  // Kept apart from the other lines because only these have to pass the 32-bit check in the
  // script.
  std::vector<std::string> colour_lines;
  const auto text_of = [](const json::Value& v) { return json::to_compact(v).value(); };
  // Numbers without an exact binary form, such as 0.1f and a third, stand beside exact ones such
  // as 1 and -2.5. Nine samples in three colour models give 27 lines.
  const float samples[] = {0.1f, 0.3f, 1.0f / 3, 0.0f, 1.0f, 255.0f, -2.5f, 1e-3f, 0.7f};
  for (const float x : samples) {
    for (const Color& c : {Color::rgb(x, 0.2f, 1), Color::cmyk(x, 0.6f, 0.9f, 0.05f), Color::gray(x)}) {
      colour_lines.push_back(text_of(json::to_value(c)));
    }
  }
  TableOptions table;
  table.border.tint = 0.3f;
  // The four places mix a default stroke, an explicit "none" and two absent ones, so the text has
  // to tell these apart in one list.
  table.borders = {CellStroke{}, std::nullopt, CellStroke::none(), std::nullopt};
  table.alt_cols = AltFills{2, "Sky \u00e9", 0.1f, 1, "[Paper]", 0.9f, 0, 1};
  table.row_strokes = AltStrokes{};
  lines.push_back(text_of(json::to_value(table)));
  lines.push_back(text_of(json::to_value(StrokeStyleDef{"S", StrokeType(StrokeType::Stripes{{{0, 0.1}}})})));
  lines.push_back(text_of(json::to_value(ButtonAction(ButtonAction::GoToUrl{"u"}))));
  lines.push_back(text_of(json::to_value(CellRange{1, 0, 3, 2})));
  // The colour lines must come last, since the script finds them by counting back from the end: of
  // 31 lines, those from index 4 on are the 27 colours.
  lines.insert(lines.end(), colour_lines.begin(), colour_lines.end());

  const json::test::LinesFile file(lines);
  const std::string script =
      "import json, struct, sys\n"
      "lines = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
      "colours = int(sys.argv[2])\n"
      "def numbers(v):\n"
      "    if isinstance(v, dict): return [n for x in v.values() for n in numbers(x)]\n"
      "    if isinstance(v, list): return [n for x in v for n in numbers(x)]\n"
      "    return [v] if isinstance(v, float) else []\n"
      "for i, line in enumerate(lines):\n"
      "    v = json.loads(line)\n"
      "    again = json.dumps(v, sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
      "    if again != line: sys.exit('line %d: %s != %s' % (i, again, line))\n"
      "    if i >= len(lines) - colours:\n"
      "        for x in numbers(v):\n"
      "            if struct.unpack('f', struct.pack('f', x))[0] != x: sys.exit('line %d: %r' % (i, x))\n";
  // With -c the script itself is not among the arguments: sys.argv[1] is the path and sys.argv[2]
  // the number of colour lines.
  const std::string python =
      "python3 -c \"" + script + "\" " + file.path() + " " + std::to_string(colour_lines.size());
  const int status = std::system(python.c_str());
  const std::string jq = json::test::jq_keys_sorted(file.path());
  // Both commands run before the first assertion, so a Python run that ends abnormally does not
  // keep jq from being tried.
  const int jq_status = std::system(jq.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << python;
  ASSERT_TRUE(WIFEXITED(jq_status));
  EXPECT_EQ(WEXITSTATUS(jq_status), 0) << jq;
}

}  // namespace
}  // namespace qv
