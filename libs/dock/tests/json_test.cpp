/*
 * Checks how docking values are read from JSON and written to it, down to the exact wording of a
 * refusal. Most tests are tables of input and wanted text: run_read_cases sends each row through
 * read_as, which picks the C++ type, and read_back then goes from text to value to compact text.
 * The other tests use two forms of the same value: the settings text (settings_text, from_text)
 * and the in-memory JSON value (to_value, json::read), which differ in key order, number digits
 * and the handling of NaN and infinity. Nesting depth is tested at its limits in both forms. Two
 * tests hand the written files to jq and to python3 with numpy, so those programs must be present
 * where the tests run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "base/tests/tool_util.hpp"
#include "dock/json.hpp"
#include "dock/tests/dock_test_util.hpp"

namespace qv::docking::test {
namespace {

// A docking value's compact text in declaration order: what the settings text holds, without the
// indentation.
template <typename T>
std::string compact_of(const T& x) {
  // The compact layout puts in no spaces or line breaks, so a wanted text in the tables can be one
  // plain string.
  json::Writer w(json::Layout::compact);
  // The limit is set before the first write, so the value is written under the docking depth and
  // not under the limit the writer starts with.
  w.set_max_depth(kTextDepth);
  json::Codec<T>::write(w, x);
  // finish is called on an rvalue, so the writer is spent here. A failed write becomes ordinary
  // text with a prefix, and a table row then shows the reason as a mismatch.
  auto t = std::move(w).finish();
  return t ? *t : "unwritable: " + t.error().text();
}

// The text read as a T and written back, or the reader's exact message.
template <typename T>
std::string read_back(std::string_view text) {
  // A value that reads but is changed on the way shows up too, because the result is written
  // again: an unknown key disappears, a missing optional field comes back as null.
  auto v = from_text<T>(text);
  // The error text leaves by the same return as a good value, which lets one wanted column serve
  // both accepted and refused input.
  if (!v) return v.error().text();
  return compact_of(*v);
}

// Names the C++ type a row is read as, at run time, so that rows for different types fit in one
// vector. A new entry also needs its case in read_as.
enum class Type { layout, node, entry, window, location, placement, zone, axis, size, action, locations };

std::string read_as(Type t, std::string_view text) {
  switch (t) {
    case Type::layout: return read_back<Layout>(text);
    case Type::node: return read_back<Node>(text);
    case Type::entry: return read_back<Entry>(text);
    case Type::window: return read_back<Window>(text);
    case Type::location: return read_back<Location>(text);
    case Type::placement: return read_back<Placement>(text);
    case Type::zone: return read_back<Zone>(text);
    case Type::axis: return read_back<SplitAxis>(text);
    case Type::size: return read_back<SplitSize>(text);
    case Type::action: return read_back<Action>(text);
    case Type::locations: return read_back<Locations>(text);
  }
  // Reached only by a value that matches none of the cases above.
  return "";
}

// Holds bare pointers, so the texts must outlive the table. The rows use string literals, directly
// or through a local pointer to one.
struct ReadCase {
  Type type;
  const char* input;
  const char* want;  // the value written back, or the reader's message
};

void run_read_cases(const std::vector<ReadCase>& cases) {
  // EXPECT and not ASSERT, so one failing row does not hide the rows after it. The input is
  // printed because the failure's source position is the same for each row.
  for (const ReadCase& c : cases) EXPECT_EQ(read_as(c.type, c.input), c.want) << c.input;
}

// The root is written as null even where the input had no such key.
constexpr const char* kEmpty = R"({"root":null,"floating":[]})";

// A missing root means null, but floating is required. Keys match by exact case, so "Root" is an
// unknown key and is ignored with its content. When a key is given twice the last one counts: the
// earlier [1] would be refused as a window, yet the row reads. The array form takes exactly two
// elements, and too few and too many have different messages. Input order does not matter, and
// whole numbers in a rect come back as floats, 3e2 as 300.0.
TEST(DockJson, LayoutForms) {
  run_read_cases({
      {Type::layout, R"({"root": null, "floating": []})", kEmpty},
      {Type::layout, R"({"floating": []})", kEmpty},
      {Type::layout, R"({"root": null})", "missing field `floating`"},
      {Type::layout, R"({"Root": {"Tabs": {"panels": ["a"], "active": 0}}, "floating": []})", kEmpty},
      {Type::layout, R"({"floating": [1], "floating": []})", kEmpty},
      {Type::layout, R"([null, []])", kEmpty},
      {Type::layout, R"([null])", "invalid length 1, expected struct Layout with 2 elements"},
      {Type::layout, R"([null, [], 7])", "invalid length 3, expected fewer elements in array"},
      {Type::layout, R"(7)", "invalid type: integer `7`, expected struct Layout"},
      {Type::layout, R"({"floating": {}})", "invalid type: map, expected a sequence"},
      {Type::layout, R"({"floating": [], "root": {"Tabs": {"panels": ["a", "b"], "active": 1}}})",
       R"({"root":{"Tabs":{"panels":["a","b"],"active":1}},"floating":[]})"},
      {Type::layout, R"({"root": {"Split": {"second": {"Tabs": {"active": 0, "panels": []}}, "first": {"Stack": {"entries": []}},
          "size": {"FixedSecond": 280}, "axis": "Vertical"}}, "floating": [{"rect": [1, 2.5, 3e2, 4], "active": 0, "panels": ["c"]}]})",
       R"({"root":{"Split":{"axis":"Vertical","size":{"FixedSecond":280.0},"first":{"Stack":{"entries":[]}},)"
       R"("second":{"Tabs":{"panels":[],"active":0}}}},"floating":[{"panels":["c"],"active":0,"rect":[1.0,2.5,300.0,4.0]}]})"},
  });
}

// A node is a map with exactly one key, the variant's name, so an empty map and a map with two
// keys get the same message. The content must itself be a map: the array form that records accept
// is refused here. For an index the form of the number counts, so 1.0 is refused although it is
// whole.
TEST(DockJson, NodeForms) {
  // The index 1 lies past the single panel and still reads and writes back unchanged: reading
  // checks the form of the index, not its fit with the panels.
  const char* tabs = R"({"Tabs":{"panels":["a"],"active":1}})";
  run_read_cases({
      {Type::node, R"({"Tabs": {"panels": ["a"]}})", "missing field `active`"},
      {Type::node, R"({"Tabs": {"panels": ["a"], "active": 0, "extra": 1}})", R"({"Tabs":{"panels":["a"],"active":0}})"},
      {Type::node, R"({"Tabs": {"panels": ["a"], "active": 1}})", tabs},
      {Type::node, R"({"Tabs": {"panels": ["a"], "active": 1.0}})", "invalid type: floating point `1.0`, expected usize"},
      {Type::node, R"({"Tabs": {"panels": ["a"], "active": -1}})", "invalid value: integer `-1`, expected usize"},
      {Type::node, R"({"Tabs": {"panels": ["a"], "active": 1.5}})", "invalid type: floating point `1.5`, expected usize"},
      {Type::node, R"({"Tabs": {"panels": [1], "active": 0}})", "invalid type: integer `1`, expected a string"},
      {Type::node, R"({"Tabs": {"panels": [], "active": 0}, "Stack": {"entries": []}})",
       "invalid value: map, expected map with a single key"},
      {Type::node, R"({})", "invalid value: map, expected map with a single key"},
      {Type::node, R"("Tabs")", "invalid type: unit variant, expected struct variant Node::Tabs"},
      {Type::node, R"({"Tabs": ["a", 0]})", "invalid type: sequence, expected struct variant Node::Tabs"},
      {Type::node, R"({"Tabs": null})", "invalid type: null, expected struct variant Node::Tabs"},
      {Type::node, R"({"Tab": {}})", "unknown variant `Tab`, expected one of `Split`, `Tabs`, `Stack`"},
      {Type::node, R"([])", "invalid type: sequence, expected string or map"},
      {Type::node, R"({"Stack": {"entries": [{"panel": "s", "open": false, "note": 1}]}})",
       R"({"Stack":{"entries":[{"panel":"s","open":false,"height":null}]}})"},
      {Type::node, R"({"Split": {"axis": "horizontal", "size": {"Ratio": 0.5}, "first": {"Stack": {"entries": []}}, "second": {"Stack": {"entries": []}}}})",
       "unknown variant `horizontal`, expected `Horizontal` or `Vertical`"},
      {Type::node, R"({"Split": {"axis": "Horizontal", "size": 0.5, "first": {"Stack": {"entries": []}}, "second": {"Stack": {"entries": []}}}})",
       "invalid type: floating point `0.5`, expected string or map"},
      {Type::node, R"({"Split": {"axis": "Horizontal", "size": {"Ratio": 0.5}, "first": {"Stack": {"entries": []}}}})",
       "missing field `second`"},
  });
}

// A variant without content is written as a bare string, but {"Left": null} is read as well and
// comes back as "Left". A variant with content never reads from the bare name, even when its
// fields are all optional: "Tab" is refused while {"Tab": {}} gives a null before. The last two
// rows sit on either side of the largest 32-bit value, 3.4028235e38.
TEST(DockJson, EnumerationForms) {
  run_read_cases({
      {Type::axis, R"("Horizontal")", R"("Horizontal")"},
      {Type::axis, R"("horizontal")", "unknown variant `horizontal`, expected `Horizontal` or `Vertical`"},
      {Type::zone, R"("Left")", R"("Left")"},
      {Type::zone, R"({"Left": null})", R"("Left")"},
      {Type::zone, R"({"Left": 1})", "invalid type: integer `1`, expected unit"},
      {Type::zone, R"({"Left": {}})", "invalid type: map, expected unit"},
      {Type::zone, R"("Middle")", "unknown variant `Middle`, expected one of `Center`, `Left`, `Right`, `Top`, `Bottom`"},
      {Type::placement, R"({"Split": "Right"})", R"({"Split":"Right"})"},
      {Type::placement, R"({"Split": {"Left": null}})", R"({"Split":"Left"})"},
      {Type::placement, R"("Split")", "invalid type: unit variant, expected newtype variant Placement::Split"},
      {Type::placement, R"("Tab")", "invalid type: unit variant, expected struct variant Placement::Tab"},
      {Type::placement, R"({"Tab": {}})", R"({"Tab":{"before":null}})"},
      {Type::placement, R"({"Tab": {"before": "b"}})", R"({"Tab":{"before":"b"}})"},
      {Type::size, R"({"Ratio": 0.5})", R"({"Ratio":0.5})"},
      {Type::size, R"({"FixedFirst": 240})", R"({"FixedFirst":240.0})"},
      {Type::size, R"(0.5)", "invalid type: floating point `0.5`, expected string or map"},
      {Type::size, R"("Ratio")", "invalid type: unit variant, expected newtype variant SplitSize::Ratio"},
      {Type::size, R"({"Ratio": "0.5"})", "invalid type: string \"0.5\", expected f32"},
      // Past the 32-bit range a number is a wrong form, never an infinity.
      {Type::size, R"({"FixedFirst": 1e39})",
       "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected f32"},
      {Type::size, R"({"FixedFirst": 3.4028235e38})", R"({"FixedFirst":3.4028235e+38})"},
  });
}

// In map form an optional field may be left out; in array form its place must be filled, if only
// with null. So {"panel": "a", "open": true} reads, while ["a", true] is refused with length 2 of
// 3. Fixed-size parts such as rect and stack need their exact length.
TEST(DockJson, RecordForms) {
  const char* entry = R"({"panel":"a","open":true,"height":null})";
  // What a location holds when only its placement is given: four nulls and an empty sibling list.
  // Sibling has no null form, so leaving it out is accepted and an explicit null is refused.
  const char* only_placement = R"({"floating":null,"anchor":null,"placement":{"Tab":{"before":null}},"size":null,"stack":null,"sibling":[]})";
  run_read_cases({
      {Type::entry, R"({"panel": "a", "open": true})", entry},
      {Type::entry, R"(["a", true, null])", entry},
      {Type::entry, R"(["a", true])", "invalid length 2, expected struct StackEntry with 3 elements"},
      {Type::entry, R"(["a", true, null, 1])", "invalid length 4, expected fewer elements in array"},
      {Type::entry, R"({"panel": "a"})", "missing field `open`"},
      {Type::entry, R"({"panel": "a", "open": 1})", "invalid type: integer `1`, expected a boolean"},
      {Type::entry, R"({"panel": "a", "open": false, "height": 0.1})", R"({"panel":"a","open":false,"height":0.1})"},
      {Type::window, R"({"panels": ["a"], "active": 0, "rect": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
      {Type::window, R"({"panels": ["a"], "active": 0, "rect": [1, 2, 3, 4, 5]})",
       "invalid length 5, expected fewer elements in array"},
      {Type::window, R"([["a"], 0, [1, 2, 3, 4]])", R"({"panels":["a"],"active":0,"rect":[1.0,2.0,3.0,4.0]})"},
      {Type::window, R"({"panels": ["a"], "rect": [1, 2, 3, 4]})", "missing field `active`"},
      {Type::location, R"({"placement": {"Tab": {}}})", only_placement},
      {Type::location, R"({"anchor": "a"})", "missing field `placement`"},
      {Type::location, R"([null, null, {"Tab": {}}, null, null])", only_placement},
      {Type::location, R"([null, null, {"Tab": {}}, null])", "invalid length 4, expected struct Location with 6 elements"},
      {Type::location, R"([[1, 2, 3, 4], "d", {"Split": "Right"}, {"Ratio": 0.25}, [false, 80], ["d", "e"]])",
       R"({"floating":[1.0,2.0,3.0,4.0],"anchor":"d","placement":{"Split":"Right"},"size":{"Ratio":0.25},"stack":[false,80.0],"sibling":["d","e"]})"},
      {Type::location, R"({"placement": {"Tab": {}}, "stack": [true]})", "invalid length 1, expected a tuple of size 2"},
      {Type::location, R"({"placement": {"Tab": {}}, "stack": [true, null]})",
       R"({"floating":null,"anchor":null,"placement":{"Tab":{"before":null}},"size":null,"stack":[true,null],"sibling":[]})"},
      {Type::location, R"({"placement": {"Tab": {}}, "sibling": null})", "invalid type: null, expected a sequence"},
      {Type::location, R"({"placement": {"Tab": {}}, "floating": [0, 0, 1]})", "invalid length 3, expected an array of length 4"},
      {Type::locations, R"({"pages": {"placement": {"Tab": {}}}, "layers": {"placement": {"Tab": {}}}, "align": {"anchor": "x", "placement": {"Split": "Left"}}})",
       R"({"align":{"floating":null,"anchor":"x","placement":{"Split":"Left"},"size":null,"stack":null,"sibling":[]},)"
       R"("layers":{"floating":null,"anchor":null,"placement":{"Tab":{"before":null}},"size":null,"stack":null,"sibling":[]},)"
       R"("pages":{"floating":null,"anchor":null,"placement":{"Tab":{"before":null}},"size":null,"stack":null,"sibling":[]}})"},
      {Type::locations, R"([])", "invalid type: sequence, expected a map"},
      {Type::locations, R"({"a": 1})", "invalid type: integer `1`, expected struct Location"},
  });
}

// Whether a field may be left out depends on the action: Open reads without an anchor and writes
// null, while Move without one is refused. In the same way ResizeStack may omit its height, but
// SetStackOpen needs its open flag. A split path holds booleans, so 0 does not stand for false,
// and an empty path is valid.
TEST(DockJson, ActionForms) {
  run_read_cases({
      {Type::action, R"({"Close": {"panel": "layers"}})", R"({"Close":{"panel":"layers"}})"},
      {Type::action, R"("Close")", "invalid type: unit variant, expected struct variant Action::Close"},
      {Type::action, R"({"Close": ["layers"]})", "invalid type: sequence, expected struct variant Action::Close"},
      {Type::action, R"({"Open": {"panel": "layers"}})", R"({"Open":{"panel":"layers","anchor":null}})"},
      {Type::action, R"({"Open": {"panel": "layers", "anchor": null}})", R"({"Open":{"panel":"layers","anchor":null}})"},
      {Type::action, R"({"ResizeStack": {"panel": "swatches"}})", R"({"ResizeStack":{"panel":"swatches","height":null}})"},
      {Type::action, R"({"SetStackOpen": {"panel": "swatches"}})", "missing field `open`"},
      {Type::action, R"({"ResizeSplit": {"path": [], "size": {"Ratio": 0.3}}})", R"({"ResizeSplit":{"path":[],"size":{"Ratio":0.3}}})"},
      {Type::action, R"({"ResizeSplit": {"path": [false, true], "size": {"FixedFirst": 240}}})",
       R"({"ResizeSplit":{"path":[false,true],"size":{"FixedFirst":240.0}}})"},
      {Type::action, R"({"ResizeSplit": {"path": [0], "size": {"Ratio": 0.3}}})", "invalid type: integer `0`, expected a boolean"},
      {Type::action, R"({"Float": {"panel": "color", "rect": [100, 100, 260]}})", "invalid length 3, expected an array of length 4"},
      {Type::action, R"({"Float": {"panel": "color", "rect": [100, 100, 260, 320]}})",
       R"({"Float":{"panel":"color","rect":[100.0,100.0,260.0,320.0]}})"},
      {Type::action, R"({"Dock": {"panel": "color"}})",
       "unknown variant `Dock`, expected one of `Move`, `Float`, `Close`, `Activate`, `Open`, `OpenAt`, `MoveFloating`, "
       "`ResizeSplit`, `SetStackOpen`, `ResizeStack`"},
      {Type::action, R"({"Move": {"panel": "layers", "anchor": "pages", "placement": {"Split": "Bottom"}, "extra": 1}})",
       R"({"Move":{"panel":"layers","anchor":"pages","placement":{"Split":"Bottom"}}})"},
      {Type::action, R"({"Move": {"panel": "layers", "placement": {"Split": "Bottom"}}})", "missing field `anchor`"},
      {Type::action, R"({"OpenAt": {"panel": "a", "anchor": "b", "placement": {"Tab": {"before": "c"}}}})",
       R"({"OpenAt":{"panel":"a","anchor":"b","placement":{"Tab":{"before":"c"}}}})"},
      {Type::action, R"({"MoveFloating": {"panel": "a", "rect": [0, 0, 1, 1]}})", R"({"MoveFloating":{"panel":"a","rect":[0.0,0.0,1.0,1.0]}})"},
      {Type::action, R"({"Activate": {"panel": "a"}})", R"({"Activate":{"panel":"a"}})"},
      {Type::action, R"({"Close": {"panel": "a"}, "Open": {"panel": "a"}})", "invalid value: map, expected map with a single key"},
  });
  // Every variant's name is written as it stands, in table order.
  const std::vector<Action> all = {
      Action::Move{"a", "b", Placement::tab()}, Action::Float{"a", {0, 0, 1, 1}}, Action::Close{"a"}, Action::Activate{"a"},
      Action::Open{"a", std::nullopt}, Action::OpenAt{"a", "b", Placement::split(Zone::Top)},
      Action::MoveFloating{"a", {0, 0, 1, 1}}, Action::ResizeSplit{{true}, SplitSize::ratio(0.5f)},
      Action::SetStackOpen{"a", false}, Action::ResizeStack{"a", 3.0f}};
  // The index pairs each action with its name in kActionNames, so the list above must keep that
  // table's order and must not be longer. A new variant needs an entry in the list to be checked
  // here.
  for (std::size_t i = 0; i < all.size(); ++i) {
    const json::Value v = to_value(all[i]);
    // Must stop the test on failure, because the next line dereferences the same pointer.
    ASSERT_NE(v.if_object(), nullptr);
    EXPECT_EQ(v.if_object()->members()[0].key.view(), kActionNames[i]);
    EXPECT_EQ(json::read<Action>(v).value(), all[i]) << kActionNames[i];
  }
}

// The settings text has the shortest 32-bit digits; the value commands return widens them.
TEST(DockJson, NumberTexts) {
  // The short notation gives a horizontal split whose second side is fixed at 240, with a tab
  // group holding a on the first side and a stack holding b at height 0.1 on the second.
  Layout l = layout("(H s240 [a] | {b:0.1})");
  const std::string text = settings_text(l).value();
  EXPECT_NE(text.find("\"FixedSecond\": 240.0"), std::string::npos) << text;
  // The line break in the searched text makes the match exact: 0.10000000149011612 starts with the
  // same digits but would not match. It also relies on height being the entry's last member, with
  // no comma after it.
  EXPECT_NE(text.find("\"height\": 0.1\n"), std::string::npos) << text;
  const std::string value_text = json::to_compact(to_value(l)).value();
  // The in-memory value has its keys in name order, so floating comes before root and height
  // before open, unlike the declaration order of the settings text. The nearest 32-bit number to
  // 0.1 widens to 0.10000000149011612.
  EXPECT_EQ(value_text,
            R"({"floating":[],"root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["a"]}},)"
            R"("second":{"Stack":{"entries":[{"height":0.10000000149011612,"open":true,"panel":"b"}]}},"size":{"FixedSecond":240.0}}}})");
  // The extra digits do no harm: both forms narrow to the same 32-bit number, so both give back an
  // equal layout.
  EXPECT_EQ(from_text<Layout>(text).value(), l);
  EXPECT_EQ(json::read<Layout>(to_value(l)).value(), l);
}

// A number that is not finite has no settings text: the text is refused, naming the member, and the
// value holds null there (which reads back as no height).
TEST(DockJson, NonFiniteNumbersAreNotWritten) {
  Layout l = layout("{b}");
  l.root->if_stack()->entries[0].height = std::numeric_limits<float>::quiet_NaN();
  const auto text = settings_text(l);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(), "the number NaN has no JSON form (key `height`)");
  const json::Value v = to_value(l);
  const auto back = json::read<Layout>(v).value();
  // The height is checked by itself because the layouts cannot be compared: the NaN was lost on
  // the way, and NaN is not equal even to itself.
  EXPECT_EQ(back.root->if_stack()->entries[0].height, std::nullopt);
  // The dash stands for no root, so the layout is a single floating window.
  Layout w = layout("- / [a]@0,0,1,1");
  w.floating[0].rect[2] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(settings_text(w));
  // A rect is made of four plain numbers with no null form. The null that reads as a missing
  // height above is therefore an error here.
  EXPECT_EQ(json::read<Layout>(to_value(w)).error().text(), "invalid type: null, expected f32");
}

// A nested JSON value of Nodes built in memory, past any parse's limit.
json::Value split_chain(std::size_t levels) {
  json::Object tabs;
  tabs.insert_or_assign("panels", json::Array());
  tabs.insert_or_assign("active", 0);
  json::Object node;
  node.insert_or_assign("Tabs", std::move(tabs));
  // Kept as its own value because it is used many times: as the end of the chain and, copied, as
  // the first child of each split.
  const json::Value leaf(std::move(node));
  json::Value v = leaf;
  // Starts at 1 because the leaf is already one level: 64 levels are 63 splits around one leaf.
  for (std::size_t i = 1; i < levels; ++i) {
    json::Object split;
    json::Object size;
    size.insert_or_assign("Ratio", 0.5);
    split.insert_or_assign("axis", "Horizontal");
    split.insert_or_assign("size", std::move(size));
    split.insert_or_assign("first", leaf);
    // The chain so far is moved into the new split, and v gets its next value at the end of the
    // round. The tree thus grows from the innermost node outwards.
    split.insert_or_assign("second", std::move(v));
    json::Object outer;
    outer.insert_or_assign("Split", std::move(split));
    v = json::Value(std::move(outer));
  }
  return v;
}

// A layout text whose tree is a chain of `levels` nodes ending in a stack entry.
std::string nested_layout_text(std::size_t levels) {
  std::string text = R"({"root": )";
  for (std::size_t i = 1; i < levels; ++i) {
    // Each round leaves two braces open, the node's and the split's, and ends where the second
    // child must follow.
    text += R"({"Split": {"axis": "Vertical", "size": {"Ratio": 0.5}, "first": {"Tabs": {"panels": [], "active": 0}}, "second": )";
  }
  text += R"({"Stack": {"entries": [{"panel": "s", "open": true, "height": 5}]}})";
  // Closes the two braces of each split, so this loop must run as often as the one above.
  for (std::size_t i = 1; i < levels; ++i) text += "}}";
  return text + R"(, "floating": []})";
}

TEST(DockJson, DepthLimits) {
  // A million nested brackets: the parse refuses them.
  const std::string brackets(1000000, '[');
  EXPECT_EQ(from_text<Layout>(brackets).error().message, "recursion limit exceeded");
  // A tree of 64 levels reads from a value; one more level is refused by the reader itself.
  auto ok = json::read<Node>(split_chain(64));
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(json::read<Node>(split_chain(65)).error().text(), "docking tree is nested deeper than 64 levels");
  // The deepest valid layout writes as text and reads back; one level more is refused both ways.
  Layout deepest;
  // The chain continues through second children, which is what the walk below relies on. The root
  // must be a split, since it is dereferenced at once.
  deepest.root = chain(63);
  Node::Split* last = &*deepest.root->if_split();
  while (last->second->if_split()) last = last->second->if_split();
  // A stack ends the chain because its entries are objects inside an array, one JSON level more
  // than the plain strings in a tab group's panels.
  last->second = Node::stack({Entry{"s", true, 5.0f}});
  // Checked first, so that a failure further down concerns the text and not a badly built tree.
  ASSERT_TRUE(deepest.validate());
  const auto text = settings_text(deepest);
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_EQ(from_text<Layout>(*text).value(), deepest);
  Layout deeper;
  deeper.root = chain(65);
  // The chain runs through second, yet the message names first: both children of the split on
  // level 64 are too deep, and first is written before second.
  EXPECT_EQ(settings_text(deeper).error().text(), "docking tree is nested deeper than 64 levels (key `first`)");
  // As text: the deepest tree reads under the docking parse limit, one level more does not.
  EXPECT_TRUE(from_text<Layout>(nested_layout_text(64)));
  // In JSON levels, 64 nodes make 131: one for the layout object, two for each of 63 splits and
  // four for the stack down to its entry. One more split makes 133, which the parser refuses
  // before the docking reader sees a node.
  EXPECT_EQ(from_text<Layout>(nested_layout_text(65)).error().message, "recursion limit exceeded");
}

// Every field of every record is written, in declaration order, with "sibling" always.
TEST(DockJson, WrittenForms) {
  Location loc;
  loc.placement = Placement::tab();
  EXPECT_EQ(compact_of(loc),
            R"({"floating":null,"anchor":null,"placement":{"Tab":{"before":null}},"size":null,"stack":null,"sibling":[]})");
  Locations map;
  // The keys go in out of order on purpose. They come out in byte order: the capital Z before the
  // small letters, and the accented letter last, as its first byte is above the ASCII range.
  for (const char* k : {"pages", "layers", "align", "Zed", "\xc3\xa9t\xc3\xa9"}) map[k] = loc;
  const std::string text = compact_of(map);
  std::vector<std::size_t> at;
  // The quotes belong to the searched text, so a key cannot match inside a longer word.
  for (const char* k : {"\"Zed\"", "\"align\"", "\"layers\"", "\"pages\"", "\"\xc3\xa9t\xc3\xa9\""}) at.push_back(text.find(k));
  // A key that is not found gives npos, the largest value, which breaks the order unless it is
  // last. Checking the last position for npos therefore covers the others too.
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << text;
  EXPECT_EQ(from_text<Locations>(settings_text(map).value()).value(), map);
}

// ---- Real checks ---------------------------------------------------------------------------------------

// The example layout of the settings file, in its own indentation.
constexpr const char* kExample = R"({"root": {"Split": {"axis": "Horizontal", "size": {"FixedSecond": 280.0},
  "first": {"Tabs": {"panels": ["pages", "layers"], "active": 0}},
  "second": {"Stack": {"entries": [{"panel": "swatches", "open": true, "height": null}]}}}},
 "floating": [{"panels": ["color"], "active": 0, "rect": [900.0, 120.0, 260.0, 320.0]}]})";

// Sorting the keys and laying both files out alike leaves only differences in content. The path
// stands in single quotes in the command, so it must not contain one.
std::string jq_sorted(const std::filesystem::path& file) { return qv::test::run("jq -S . '" + file.string() + "'"); }

TEST(DockJson, ExampleLayoutWritesBackEqualUnderJq) {
  const Layout l = from_text<Layout>(kExample).value();
  // The star marks the active tab, here pages at index 0.
  EXPECT_EQ(show(l), "(H s280 [*pages layers] | {swatches}) / [*color]@900,120,260,320");
  const auto dir = qv::test::temp_dir();
  qv::test::write_file(dir / "example.json", std::string(kExample));
  qv::test::write_file(dir / "written.json", settings_text(l).value());
  const std::string want = jq_sorted(dir / "example.json");
  // Shows that jq really printed the layout. If both runs gave nothing, the comparison below would
  // hold for two empty strings.
  EXPECT_NE(want.find("\"FixedSecond\""), std::string::npos) << want;
  EXPECT_EQ(jq_sorted(dir / "written.json"), want);
}

// python3 reads every text written, refusing any key given twice, and numpy's float32 agrees with
// both number texts: the settings text has the shortest digits that read back to the same 32-bit
// value, the value the 32-bit number widened exactly.
TEST(DockJson, PythonAndNumpyReadTheTexts) {
  // Covers the edges of the 32-bit format: its largest value, smallest normal and smallest
  // subnormal, both zeros, and 16777216, which is 2^24, above which odd whole numbers can no
  // longer be held.
  const float numbers[] = {0.1f, 0.3f, 1.0f / 3, 240.0f, 0.0f, -0.0f, 1e-7f, 1e-6f, 123456.79f, 16777216.0f, 16777218.0f,
                           3.4028235e38f, 1.17549435e-38f, 1e-45f, 999999.94f, 1e6f, 0.5f, 2.5e-5f, 7e12f, 1e13f};
  Layout l;
  std::vector<Entry> entries;
  // Each number becomes the height of its own stack entry, so the order of entries is the order of
  // numbers and the script can pair them by position.
  for (std::size_t i = 0; i < std::size(numbers); ++i) entries.push_back(Entry{"p" + std::to_string(i), i % 2 == 0, numbers[i]});
  l.root = Node::stack(entries);
  const auto dir = qv::test::temp_dir();
  std::string bits;
  // The numbers reach python as bit patterns written as integers, so the expected values do not
  // depend on the number texts under test.
  for (const float f : numbers) bits += std::to_string(std::bit_cast<std::uint32_t>(f)) + "\n";
  qv::test::write_file(dir / "bits.txt", bits);
  qv::test::write_file(dir / "text.json", settings_text(l).value());
  qv::test::write_file(dir / "value.json", json::to_compact(to_value(l)).value());
  // Other written texts, read for their keys only.
  Locations hidden;
  hidden["pages"] = layout("(H r0.3 [pages] | [layers])").location("pages").value();
  hidden["color"] = layout("- / [color]@1,2,3,4").location("color").value();
  qv::test::write_file(dir / "hidden.json", settings_text(hidden).value());
  qv::test::write_file(dir / "action.json", settings_text(Action(Action::Move{"a", "b", Placement::tab(Key("c"))})).value());
  qv::test::write_file(dir / "example.json", settings_text(from_text<Layout>(kExample).value()).value());
  // The script has the JSON parser hand over numbers as strings, because parsed floats would hide
  // the digits. Decimal compares by value, so exponent and plain notation of one number agree
  // while a surplus digit does not. Decimal also treats 0.0 and -0.0 as equal, and the comparison
  // of bytes catches a lost sign. A duplicate key raises an error, so the closing line is never
  // printed.
  const std::string script = R"(
import json, sys
from decimal import Decimal
import numpy as np
d = sys.argv[1]
def refuse(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)): raise ValueError('duplicate key')
    return dict(pairs)
def load(name):
    return json.load(open(d + '/' + name), object_pairs_hook=refuse, parse_float=str, parse_int=str)
for name in ['hidden.json', 'action.json', 'example.json']: load(name)
bits = [int(line) for line in open(d + '/bits.txt')]
text = load('text.json')['root']['Stack']['entries']
value = load('value.json')['root']['Stack']['entries']
bad = 0
for b, t, v in zip(bits, text, value):
    f = np.array([b], np.uint32).view(np.float32)[0]
    shortest = Decimal(np.format_float_positional(f, unique=True, trim='0'))
    widened = Decimal(repr(float(f)))
    if Decimal(t['height']) != shortest or np.float32(t['height']).tobytes() != f.tobytes():
        print('text', b, t['height'], shortest); bad += 1
    if Decimal(v['height']) != widened:
        print('value', b, v['height'], widened); bad += 1
print('checked', len(bits), 'bad', bad)
)";
  qv::test::write_file(dir / "check.py", script);
  // The whole output is compared, so a line printed for a bad number or a script that stops early
  // both fail the test. The interpreter is named by its full path, and it is that one which needs
  // numpy.
  EXPECT_EQ(qv::test::run("/usr/bin/python3 '" + (dir / "check.py").string() + "' '" + dir.string() + "'"),
            "checked " + std::to_string(std::size(numbers)) + " bad 0\n");
}

// JSON levels of a value, counted without recursion.
std::size_t json_depth(const json::Value& root) {
  std::size_t deepest = 0;
  // Each item carries the number of containers around it. A plain number as root gives 0, an empty
  // array 1, and {"a": [1]} gives 2.
  std::vector<std::pair<const json::Value*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    // The pair is copied, not referenced, because pop_back destroys the element on the next line.
    auto [v, d] = stack.back();
    stack.pop_back();
    if (const auto* a = v->if_array()) {
      deepest = std::max(deepest, d + 1);
      for (const auto& e : *a) stack.emplace_back(&e, d + 1);
    } else if (const auto* o = v->if_object()) {
      deepest = std::max(deepest, d + 1);
      for (const auto& m : *o) stack.emplace_back(&m.value, d + 1);
    }
  }
  return deepest;
}

// The deepest layout the program can hold, its 37 panels in a chain of splits, saved in a workspace of
// the settings file, reads back under that file's parse limit.
TEST(DockJson, DeepestStoredLayoutReadsBackInASettingsFile) {
  Layout l;
  l.root = chain(37);
  ASSERT_TRUE(l.validate());
  Locations hidden;
  hidden["k36"] = l.location("k36").value();
  // Unlike compact_of, this sets no depth limit, so the file must also fit under the limit the
  // writer starts with.
  json::Writer w(json::Layout::pretty);
  w.begin_object();
  w.key("docking");
  json::write(w, l);
  w.key("customWorkspaces");
  // The workspace repeats the layout inside an array and an object, two levels deeper than the
  // copy at the top, so this copy decides the depth of the file.
  w.begin_array();
  w.begin_object();
  w.key("name");
  w.string("Deep");
  w.key("docking");
  json::write(w, l);
  w.key("dockingHidden");
  json::write(w, hidden);
  w.end_object();
  w.end_array();
  w.end_object();
  const std::string text = std::move(w).finish().value();
  const json::ParseOptions settings_file;  // the settings file's own parse
  const json::Value v = json::parse(text, settings_file).value();
  const std::size_t depth = json_depth(v);
  // Guards the test itself against a tree that is too shallow. With one panel to a leaf there are
  // 36 splits of two levels each, 72 in all. The file object, array, workspace and layout around
  // them add four, and the last node at least two: 78.
  EXPECT_GE(depth, 78u);
  EXPECT_LT(depth, settings_file.max_depth);
  // A reference into v, so v must stay alive and unchanged for the two reads below.
  const json::Value& workspace = (*v.find("customWorkspaces")->if_array())[0];
  EXPECT_EQ(json::read<Layout>(*workspace.find("docking")).value(), l);
  EXPECT_EQ(json::read<Locations>(*workspace.find("dockingHidden")).value(), hidden);
}

}  // namespace
}  // namespace qv::docking::test
