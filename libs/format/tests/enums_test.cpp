/*
 * Checks the JSON form of string enumerations and of button actions: the text a value gives, the
 * input that reads back to it, and the exact message when input is refused. expect_names does the
 * bulk of the work from a list of names and a function that turns an index into a value, so one
 * list drives writing, reading and the expected unknown-name message. The table tests run fixed
 * inputs through json::read and fold the value or the error into one string to compare. The last
 * test goes the other way and feeds in values that have no name. The tests share no state.
 */
#include "format/enums.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/json_test_util.hpp"
#include "doc/attrs/enums.hpp"
#include "format/button_action.hpp"
#include "format/table.hpp"

namespace qv {
namespace {

using json::test::error_of;
using json::test::json;

// Every value of E, written and read back, in both outputs; `names` in declaration order is also the
// list the unknown-name message gives.
template <typename E>
void expect_names(const std::vector<std::string>& names, E (*make)(std::size_t)) {
  // Collects the tail of the unknown-name message while the loop runs, so the names are spelled
  // out once per enumeration and the message is checked against the same spelling.
  std::string listed;
  // The index doubles as the enumerator's number: names[i] has to be the name of make(i), so a
  // list in another order fails at the first misplaced name.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const E e = make(i);
    EXPECT_EQ(json::to_value(e), json::Value(names[i]));
    // The second output goes straight through a Writer, not through a Value. A lone string has no
    // members to indent, so the whole text is the name in quotes.
    json::Writer w;
    json::write(w, e);
    EXPECT_EQ(std::move(w).finish(), "\"" + names[i] + "\"");
    auto back = json::read<E>(json::Value(names[i]));
    // A failed ASSERT leaves this helper but not the calling test, so the next enumeration is
    // still checked. It also guards the dereference of `back` below.
    ASSERT_TRUE(back) << names[i];
    EXPECT_TRUE(*back == e) << names[i];
    // The other accepted spelling is an object whose one key is the name and whose value is null,
    // such as {"center": null}. A default-made Value is that null.
    json::Object one;
    one.insert_or_assign(names[i], json::Value());
    EXPECT_TRUE(json::read<E>(json::Value(one))) << names[i];
    // For `center`, `inside`, `outside` this grows from "one of `center`" to "one of `center`,
    // `inside`, `outside`": the opening words come with index 0 and the commas with the later
    // ones.
    listed += (i == 0 ? "one of `" : ", `") + names[i] + "`";
  }
  // Replaces what the loop built, so a list of two such as `cmyk` and `rgb` expects "`cmyk` or
  // `rgb`". Three names or more keep the comma form.
  if (names.size() == 2) listed = "`" + names[0] + "` or `" + names[1] + "`";  // two are not "one of"
  // json() parses JSON text, so the name needs its own quotes inside the literal. `nope` must not
  // become a name of an enumeration tested here, or this read would succeed.
  EXPECT_EQ(error_of(json::read<E>(json("\"nope\""))), "unknown variant `nope`, expected " + listed);
}

// A plain cast without a range check. It gives the right value just for enumerations whose
// enumerators count up from 0 without gaps, and the caller keeps `i` below the number of names.
template <typename E>
E by_index(std::size_t i) {
  return static_cast<E>(i);
}

// The lists must be complete and in declaration order. A list that lacks its last name would still
// write and read back what it holds; it is the message comparison at the end of expect_names that
// then fails.
TEST(FormatEnums, EveryNameWritesAndReadsBack) {
  expect_names<StrokeAlign>({"center", "inside", "outside"}, by_index<StrokeAlign>);
  expect_names<Cap>({"butt", "round", "projecting"}, by_index<Cap>);
  expect_names<Join>({"miter", "round", "bevel"}, by_index<Join>);
  expect_names<WrapMode>({"none", "boundingBox", "contour", "jumpObject", "jumpToNextColumn"}, by_index<WrapMode>);
  expect_names<AutoSize>({"off", "heightOnly", "widthOnly", "heightAndWidth", "heightAndWidthProportionally"},
                         by_index<AutoSize>);
  expect_names<ColumnsKind>({"fixedNumber", "fixedWidth", "flexibleWidth"}, by_index<ColumnsKind>);
  // Shared names sit at different places: `center` is index 3 here, 0 in StrokeAlign and 1 in
  // VerticalJustification. A lookup in the wrong enumeration's names would therefore give a wrong
  // value or none.
  expect_names<PathAlign>({"baseline", "ascender", "descender", "center"}, by_index<PathAlign>);
  expect_names<Intent>({"print", "web", "mobile"}, by_index<Intent>);
  expect_names<GridRelative>({"topOfPage", "topMargin"}, by_index<GridRelative>);
  // Two names, so the expected message takes the "or" form; GridRelative above and RowHeightMode
  // below take it too.
  expect_names<BlendSpace>({"cmyk", "rgb"}, by_index<BlendSpace>);
  expect_names<TocPageNumber>({"after", "before", "none"}, by_index<TocPageNumber>);
  expect_names<RowHeightMode>({"atLeast", "exactly"}, by_index<RowHeightMode>);
  expect_names<RowKind>({"header", "body", "footer"}, by_index<RowKind>);
  expect_names<attrs::KinsokuHang>({"none", "regular", "force"}, by_index<attrs::KinsokuHang>);
  expect_names<attrs::LeadingModel>({"roman", "akiBelow", "akiAbove", "center", "centerDown"},
                                    by_index<attrs::LeadingModel>);
  expect_names<attrs::CharacterAlignment>({"baseline", "emTop", "emCenter", "emBottom", "icfTop", "icfBottom"},
                                          by_index<attrs::CharacterAlignment>);
  expect_names<attrs::WarichuAlignment>({"auto", "left", "center", "right", "justify"},
                                        by_index<attrs::WarichuAlignment>);
  expect_names<attrs::DiacriticPosition>({"default", "openType", "openTypeFromBaseline", "loose", "medium", "tight"},
                                         by_index<attrs::DiacriticPosition>);
  expect_names<attrs::CharacterDirection>({"default", "leftToRight", "rightToLeft"},
                                          by_index<attrs::CharacterDirection>);
  expect_names<Arrowhead>({"none", "simpleWide", "simple", "triangle", "triangleWide", "barbed", "curved", "circle",
                           "circleSolid", "square", "squareSolid", "bar"},
                          by_index<Arrowhead>);
  expect_names<VerticalJustification>({"top", "center", "bottom", "justify"}, by_index<VerticalJustification>);
  expect_names<FirstBaseline>({"ascent", "capHeight", "leading", "xHeight", "fixed", "emboxHeight"},
                              by_index<FirstBaseline>);
  expect_names<Fitting>({"none", "fillProportionally", "fitProportionally", "fitContentToFrame", "centerContent"},
                        by_index<Fitting>);
  expect_names<FieldKind>({"textField", "checkBox", "comboBox", "listBox", "signature"}, by_index<FieldKind>);
  expect_names<CornerShape>({"none", "rounded", "inverseRounded", "inset", "bevel", "fancy"}, by_index<CornerShape>);
  expect_names<LiquidRule>({"off", "scale", "reCenter", "guideBased", "objectBased", "controlledByParent"},
                           by_index<LiquidRule>);
  expect_names<NoteRestart>({"never", "page", "spread", "section"}, by_index<NoteRestart>);
  expect_names<AffixIn>({"none", "reference", "text", "both"}, by_index<AffixIn>);
  expect_names<Unit>({"points", "picas", "inches", "inchesDecimal", "millimeters", "centimeters", "ciceros", "agates",
                      "pixels", "q", "ha"},
                     by_index<Unit>);
  // BlendMode is a class around its nested Value, so the index is cast to Value first and then
  // wrapped. The lambda captures nothing, which lets it convert to the plain function pointer that
  // expect_names takes.
  expect_names<BlendMode>({"Normal", "Darken", "Multiply", "ColorBurn", "Lighten", "Screen", "ColorDodge", "Overlay",
                           "SoftLight", "HardLight", "Difference", "Exclusion", "Hue", "Saturation", "Color",
                           "Luminosity"},
                          [](std::size_t i) { return BlendMode(static_cast<BlendMode::Value>(i)); });
}

// The unit reader of the preferences and the rulers' menu: a name exactly, or its one-member object.
TEST(FormatEnums, UnitReader) {
  // One input and one expected text. Names and messages cannot be mistaken for each other, so a
  // single column serves both outcomes.
  struct Case {
    const char* json;
    const char* result;  // the unit read, or the error
  };
  // Matching is by exact bytes: a capital or a leading space makes an unknown name, quoted in the
  // message as it came. In the object form the number of keys must be one and the value must be
  // null, so {"picas": 0} fails on the 0 although the name is good.
  const Case cases[] = {
      {R"("q")", "q"},
      {R"("ha")", "ha"},
      {R"({"picas": null})", "picas"},
      {R"("Points")",
       "unknown variant `Points`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, "
       "`centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"(" points")", "unknown variant ` points`, expected one of `points`, `picas`, `inches`, `inchesDecimal`, "
                       "`millimeters`, `centimeters`, `ciceros`, `agates`, `pixels`, `q`, `ha`"},
      {R"({"picas": 0})", "invalid type: integer `0`, expected unit"},
      {R"({"picas": {}})", "invalid type: map, expected unit"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"picas": null, "q": null})", "invalid value: map, expected map with a single key"},
      {"0", "invalid type: integer `0`, expected string or map"},
      {"1.0", "invalid type: floating point `1.0`, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["points"])", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    // Before `::` the name json can only mean the namespace, while json(...) calls the test helper
    // that parses text, so both uses stand side by side in one expression.
    auto u = json::read<Unit>(json(c.json));
    // On success the unit is turned into its name, on failure into the error's text. The
    // conversion to std::string gives both branches one type and makes the comparison go by
    // content.
    EXPECT_EQ(u ? std::string(units::name(*u)) : error_of(u), c.result) << c.json;
  }
  // Group members are read from buffered content, where the one-member object may hold {}.
  EXPECT_EQ(json::read<Unit>(json(R"({"picas": {}})"), json::Setting::buffered), Unit::picas);
}

// The shared rules of string enumerations, on the names several enumerations share and the names
// that look alike: a name exactly, or a one-member object holding null; nothing else.
TEST(FormatEnums, NamesAreExactAndTheirOwn) {
  // Both members own their text, since `got` is computed while the table is being filled and some
  // of the wanted messages are joined from parts.
  struct Case {
    std::string got;  // the value read, written back, or the error
    std::string want;
  };
  // The first argument serves to pick the enumeration by its type; its value is not used.
  // Different enumerations can thus stand in one table.
  const auto read_as = [](auto tag, const char* text) {
    using E = decltype(tag);
    auto e = json::read<E>(json(text));
    // A value that was read is written back as JSON and keeps its quotes, so "bevel" in quotes
    // means success and bare text is an error message.
    return e ? json::to_compact(json::to_value(*e)).value() : error_of(e);
  };
  // Three unit cases below end in the same list of eleven names, so it is written once and
  // appended to them.
  const std::string unit_names =
      "one of `points`, `picas`, `inches`, `inchesDecimal`, `millimeters`, `centimeters`, `ciceros`, `agates`, "
      "`pixels`, `q`, `ha`";
  // The same input is put to different enumerations on purpose: `Round` is refused by Cap and Join
  // with their own lists, and `bevel` is read by both Join and CornerShape. `fixed` belongs to
  // FirstBaseline and `fixedWidth` to ColumnsKind, and neither takes the other's name although one
  // is the start of the other.
  const Case cases[] = {
      {read_as(Cap{}, R"("Round")"), "unknown variant `Round`, expected one of `butt`, `round`, `projecting`"},
      {read_as(Join{}, R"("Round")"), "unknown variant `Round`, expected one of `miter`, `round`, `bevel`"},
      {read_as(Join{}, R"({"bevel": null})"), R"("bevel")"},
      {read_as(CornerShape{}, R"({"bevel": null})"), R"("bevel")"},
      {read_as(Join{}, R"({"bevel": true})"), "invalid type: boolean `true`, expected unit"},
      {read_as(Join{}, R"({"bevel": null, "round": null})"), "invalid value: map, expected map with a single key"},
      {read_as(CornerShape{}, "{}"), "invalid value: map, expected map with a single key"},
      {read_as(WrapMode{}, "1"), "invalid type: integer `1`, expected string or map"},
      {read_as(Arrowhead{}, R"("simple")"), R"("simple")"},
      {read_as(Arrowhead{}, R"("Simple")"),
       "unknown variant `Simple`, expected one of `none`, `simpleWide`, `simple`, `triangle`, `triangleWide`, "
       "`barbed`, `curved`, `circle`, `circleSolid`, `square`, `squareSolid`, `bar`"},
      {read_as(FirstBaseline{}, R"("fixed")"), R"("fixed")"},
      {read_as(FirstBaseline{}, R"("fixedWidth")"),
       "unknown variant `fixedWidth`, expected one of `ascent`, `capHeight`, `leading`, `xHeight`, `fixed`, "
       "`emboxHeight`"},
      {read_as(ColumnsKind{}, R"("fixed")"),
       "unknown variant `fixed`, expected one of `fixedNumber`, `fixedWidth`, `flexibleWidth`"},
      {read_as(StrokeAlign{}, R"("center")"), R"("center")"},
      {read_as(PathAlign{}, R"({"center": null})"), R"("center")"},
      {read_as(VerticalJustification{}, R"("center")"), R"("center")"},
      {read_as(GridRelative{}, R"({"topOfPage": null})"), R"("topOfPage")"},
      {read_as(GridRelative{}, R"({"topOfPage": 1})"), "invalid type: integer `1`, expected unit"},
      {read_as(GridRelative{}, R"({"topOfPage": null, "topMargin": null})"),
       "invalid value: map, expected map with a single key"},
      {read_as(BlendSpace{}, R"("RGB")"), "unknown variant `RGB`, expected `cmyk` or `rgb`"},
      {read_as(Intent{}, "0"), "invalid type: integer `0`, expected string or map"},
      {read_as(TocPageNumber{}, "null"), "invalid type: null, expected string or map"},
      {read_as(Unit{}, R"("Picas")"), "unknown variant `Picas`, expected " + unit_names},
      {read_as(Unit{}, R"("pica")"), "unknown variant `pica`, expected " + unit_names},
      {read_as(Unit{}, R"("pt")"), "unknown variant `pt`, expected " + unit_names},
      {read_as(Unit{}, R"("inchesDecimal")"), R"("inchesDecimal")"},
      {read_as(attrs::LeadingModel{}, R"("centerDown")"), R"("centerDown")"},
      {read_as(attrs::LeadingModel{}, R"("CenterDown")"),
       "unknown variant `CenterDown`, expected one of `roman`, `akiBelow`, `akiAbove`, `center`, `centerDown`"},
      {read_as(attrs::LeadingModel{}, R"("centre")"),
       "unknown variant `centre`, expected one of `roman`, `akiBelow`, `akiAbove`, `center`, `centerDown`"},
      {read_as(attrs::CharacterAlignment{}, R"({"icfBottom": null})"), R"("icfBottom")"},
      {read_as(attrs::CharacterAlignment{}, R"({"icfBottom": 1})"), "invalid type: integer `1`, expected unit"},
      {read_as(attrs::CharacterAlignment{}, R"({"icfTop": null, "icfBottom": null})"),
       "invalid value: map, expected map with a single key"},
      {read_as(attrs::KinsokuHang{}, "2"), "invalid type: integer `2`, expected string or map"},
      {read_as(attrs::DiacriticPosition{}, R"("openTypeFromBaseline")"), R"("openTypeFromBaseline")"},
      {read_as(attrs::CharacterDirection{}, R"(["default"])"), "invalid type: sequence, expected string or map"},
  };
  // The table keeps results and not the input text, so the index is what a failure can report.
  // Counting starts at 0.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [got, want] = cases[i];
    EXPECT_EQ(got, want) << "case " << i;
  }
}

// A button's action, as the button listing reports it.
TEST(FormatEnums, ButtonActions) {
  struct Case {
    ButtonAction action;
    const char* value;
  };
  // The actions without data write nothing but their kind. Page 2 comes out as 2, with no offset
  // added, and in the URL the quotes are escaped while `&`, `=` and `?` stay as they are.
  const Case cases[] = {
      {ButtonAction::GoToPage{2}, R"({"kind":"goToPage","page":2})"},
      {ButtonAction::GoToFirstPage{}, R"({"kind":"goToFirstPage"})"},
      {ButtonAction::GoToLastPage{}, R"({"kind":"goToLastPage"})"},
      {ButtonAction::GoToNextPage{}, R"({"kind":"goToNextPage"})"},
      {ButtonAction::GoToPreviousPage{}, R"({"kind":"goToPreviousPage"})"},
      {ButtonAction::GoToUrl{"https://example.org/?a=1&b=\"2\""},
       R"({"kind":"goToUrl","url":"https://example.org/?a=1&b=\"2\""})"},
  };
  // Both ways of writing are held to one expected text, so the order of the keys counts in each:
  // "kind" has to precede "page" and "url".
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_compact(json::to_value(c.action)), c.value);
    EXPECT_EQ(json::test::compact(c.action), c.value);  // "kind" first in a file too
  }
}

// Unlike the other names here these begin with a capital, so the usual slips are a space between
// the words or a small first letter. Each is refused; nothing is folded or trimmed.
TEST(FormatEnums, BlendModesKeepTheirCapitalsAndNoSpaces) {
  EXPECT_EQ(json::read<BlendMode>(json(R"("ColorBurn")")), BlendMode(BlendMode::ColorBurn));
  EXPECT_FALSE(json::read<BlendMode>(json(R"("Color Burn")")));
  EXPECT_FALSE(json::read<BlendMode>(json(R"("colorBurn")")));
  EXPECT_FALSE(json::read<BlendMode>(json(R"("normal")")));
}

// A byte that names no value is never made by this program; should one appear, a file refuses it
// and a value holds null.
TEST(FormatEnums, ByteWithoutNameHasNoForm) {
  json::Writer w;
  // Arrowhead has twelve names, numbered 0 to 11, so 200 is far outside. The write call itself
  // reports nothing: the writer keeps the error and finish() hands it over in place of the text.
  json::write(w, static_cast<Arrowhead>(200));
  EXPECT_EQ(error_of(std::move(w).finish()), "enumeration value 200 has no name");
  // Eleven units take the numbers 0 to 10, so 11 is the first without a name; for the sixteen
  // blend modes it is 16. Adding a unit or a blend mode means raising these numbers.
  EXPECT_EQ(json::to_value(static_cast<Unit>(11)), json::Value());
  EXPECT_EQ(json::to_value(BlendMode(static_cast<BlendMode::Value>(16))), json::Value());
}

}  // namespace
}  // namespace qv
