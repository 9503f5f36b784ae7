// The stroke, opacity, effect, feather, transparency-group and global-light commands, run through
// Session::execute over the program's registry on the text command tests' document.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/object/commands.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "format/container.hpp"
#include "render/renderer.hpp"
#include "text_document.hpp"

namespace qv {
namespace {

using test::js;

// The text command tests' document with the swatches the commands look names up in.
Document look_document() {
  Document doc = test::text_document();
  // Swatch names are matched exactly by case: a request for `crimson` is refused below, with
  // `Crimson` offered as a suggestion.
  for (const char* name : {"[None]", "[Black]", "[Paper]", "Crimson"}) doc.swatches.emplace_back().name = name;
  return doc;
}

// Takes the document by value, so a test can prepare its items first and move it in. Such
// preparation is part of the starting state and makes no undo step.
std::unique_ptr<Session> look_session(Document doc = look_document()) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Gives either the error's message or the result as compact JSON. Both come back as text, so one
// comparison covers success and refusal, and a failing test shows the message that came instead of
// the result.
std::string look_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// The id must exist in the active document, as the pointer is followed without a check. The
// reference points into the document as it is now; a command may put another document in its
// place, so the tests call this again after each command.
const Item& look_item(const Session& s, std::uint64_t id) { return *s.active_doc()->document->item(ItemId{id}); }

TEST(ObjectStroke, Requests) {
  // Item 41 starts from `before`; the request gives it `after`.
  const auto unstroked = [](Stroke& s) { s = Stroke::none(); };
  // A default stroke, against `Stroke::none()` for `unstroked`. The difference matters because a
  // weight alone turns an unstroked item's stroke into the default one with that weight.
  const auto black = [](Stroke& s) { s = Stroke{}; };
  const struct {
    std::string_view params;
    // `after` is applied to a copy of what `before` made, so it names just the fields that should
    // differ. Any other field the command touches makes the comparison fail. An empty `after`
    // means that the stroke must come out exactly as it was.
    std::function<void(Stroke&)> before, after;
  } cases[] = {
      {R"({"weight": 2})", unstroked, [](Stroke& s) { s = Stroke{}; s.weight = 2; }},
      // Naming a swatch keeps the item's own settings, weight 0 too.
      {R"({"swatch": "Crimson"})", [](Stroke& s) { s = Stroke::none(); s.cap = Cap::round; s.end = Arrowhead::triangle,
                                                   s.type = StrokeType(StrokeType::Dashed{{4, 2}}); },
       [](Stroke& s) { s.swatch = "Crimson"; }},
      {R"({"swatch": "Crimson"})", [](Stroke& s) { s = Stroke::none(); s.weight = 0; }, [](Stroke& s) { s.swatch = "Crimson"; }},
      // A tint alone leaves an item without a stroke alone, and gives one that has a stroke its tint.
      {R"({"tint": 0.5, "ids": [41]})", unstroked, [](Stroke&) {}},
      {R"({"tint": 0.5, "ids": [41]})", [](Stroke& s) { s = Stroke{}; s.weight = 3; }, [](Stroke& s) { s.tint = 0.5f; }},
      {R"({"tint": 0.5, "id": 41})", unstroked, [](Stroke& s) { s = Stroke{}; s.tint = 0.5f; }},
      {R"({"miterLimit": 0})", black, [](Stroke& s) { s.miter_limit = 1; }},
      {R"({"miterLimit": 1000})", black, [](Stroke& s) { s.miter_limit = 500; }},
      {R"({"weight": -3})", black, [](Stroke& s) { s.weight = 0; }},
      {R"({"tint": 1.5})", black, [](Stroke& s) { s.tint = 1.5f; }},
      // A float cannot hold 1e300: the largest one stands for it, so the file can still be written.
      {R"({"tint": 1e300, "gapTint": -1e300})", black, [](Stroke& s) { s.tint = FLT_MAX; s.gap_tint = -FLT_MAX; }},
      // A kind that does not read is passed over alone.
      {R"({"cap": "square", "weight": 3})", black, [](Stroke& s) { s.weight = 3; }},
      {R"({"type": "dashed", "join": {"round": null}, "align": {"inside": null}, "start": "barbed", "end": 4})", black,
       [](Stroke& s) { s.join = Join::round; s.align = StrokeAlign::inside; s.start = Arrowhead::barbed; }},
      {R"({"type": {"kind": "dashed", "pattern": [6, 3]}, "cap": "projecting", "align": "outside"})", black,
       [](Stroke& s) { s.type = StrokeType(StrokeType::Dashed{{6, 3}}); s.cap = Cap::projecting; s.align = StrokeAlign::outside; }},
      {R"({"type": {"kind": "dashed"}, "gapSwatch": "[Paper]", "gapOverprint": true, "gapTint": 0.25})", black,
       [](Stroke& s) { s.gap_swatch = "[Paper]", s.gap_overprint = true; s.gap_tint = 0.25f; }},
      {R"({"weight": "2", "swatch": 5, "tint": null})", [](Stroke& s) { s = Stroke::none(); s.cap = Cap::round; },
       [](Stroke&) {}},  // a swatch key of any type keeps the item's settings
  };
  // Limits differ by field: a miter limit is held between 1 and 500 and a negative weight becomes
  // 0, but a tint of 1.5 is kept. How the target is named matters too: a lone tint with `ids`
  // skips an unstroked item, while with `id` it gives that item a default stroke. A kind may be a
  // plain name or an object keyed by the name, as in {"round": null}, but a dash without its
  // pattern is passed over.
  for (const auto& c : cases) {
    Document doc = look_document();
    c.before(doc.item_mut(ItemId{41})->stroke);
    // Copied before the document is moved into the session on the lines below; after that move
    // `doc` may no longer be read.
    Stroke want = doc.item(ItemId{41})->stroke;
    c.after(want);
    auto s = look_session(std::move(doc));
    s->active_doc()->selection.items = {ItemId{41}};
    // The count is 1 even in the cases where the stroke stays as it was, since it counts targets
    // and not differences.
    EXPECT_EQ(look_run(*s, "object.stroke", c.params), R"({"changed":1})") << c.params;
    EXPECT_EQ(look_item(*s, 41).stroke, want) << c.params;
    EXPECT_TRUE(format::save(*s->active_doc()->document)) << c.params;
  }
}

TEST(ObjectStroke, SwatchesAreCheckedFirstAndCountsAreOfIds) {
  auto s = look_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  // Id 999 names nothing, yet it is counted: the result is the number of ids asked for. The
  // existing item still gets its weight.
  EXPECT_EQ(look_run(*s, "object.stroke", R"({"weight": 4, "ids": [41, 999]})"), R"({"changed":2})");
  EXPECT_EQ(look_item(*s, 41).stroke.weight, 4);
  const DocPtr before = d.document;
  const std::string tail = "; create one with `swatch.create` and use its returned name";
  // The first two requests also carry a valid weight, and the document must stay the same, so
  // names have to be looked up before any field is written. With two unknown names, `swatch` is
  // reported ahead of `gapSwatch`.
  const struct {
    std::string_view params;
    std::string error;
  } cases[] = {
      {R"({"swatch": "crimson", "weight": 2})",
       "invalid parameters for `object.stroke`: swatch: no swatch named `crimson` (did you mean `Crimson`?)" + tail},
      {R"({"weight": 2, "gapSwatch": "Teal"})", "invalid parameters for `object.stroke`: gapSwatch: no swatch named `Teal`" + tail},
      {R"({"swatch": "Teal", "gapSwatch": "Teal"})", "invalid parameters for `object.stroke`: swatch: no swatch named `Teal`" + tail},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(look_run(*s, "object.stroke", c.params), c.error) << c.params;
    EXPECT_EQ(d.document, before) << c.params;
  }
  // Locked items and parent-spread items change like any other, and the selection stays.
  d.selection.items = {ItemId{10}, ItemId{60}};
  s->execute("object.lock", js(R"({"ids": [10]})"));
  // Set again so that the stroke request starts from both items, whatever the lock command did to
  // the selection.
  d.selection.items = {ItemId{10}, ItemId{60}};
  EXPECT_EQ(look_run(*s, "object.stroke", R"({"swatch": "[Black]", "weight": 0.5})"), R"({"changed":2})");
  EXPECT_EQ(look_item(*s, 10).stroke.weight, 0.5);
  EXPECT_EQ(look_item(*s, 60).stroke.swatch, "[Black]");
  EXPECT_EQ(d.selection.items, (std::vector{ItemId{10}, ItemId{60}}));
  ASSERT_FALSE(d.history.undo.empty());
  EXPECT_EQ(d.history.undo.back().label, "Stroke");
  Session empty;
  // Calls the command function directly instead of going through `execute`, so this is the
  // command's own answer when there is no document. The swatch name cannot be checked either, as
  // there is no swatch list to look in.
  const EngineResult<json::Value> no_doc = cmd::object::stroke(empty, js(R"({"swatch": "Crimson", "ids": [1]})"));
  ASSERT_FALSE(no_doc);
  EXPECT_EQ(no_doc.error().message(), "no active document");
}

TEST(ObjectOpacity, OpacityAndBlend) {
  Document doc = look_document();
  doc.item_mut(ItemId{41})->opacity = 0.4f;
  doc.item_mut(ItemId{41})->blend = BlendMode::Screen;
  auto s = look_session(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  // The rows run one after another on the same item, so each expected value may come from an
  // earlier row. The opacity 0 set by −1 in the fourth row is still there in the fifth, where
  // "0.5" is text and is ignored. Opacity is held between 0 and 1, and blend names match whatever
  // their case and whether a space, hyphen or underscore separates the words.
  const struct {
    std::string_view params;
    float opacity;
    BlendMode blend;
  } cases[] = {
      // Without an opacity each item keeps its own.
      {R"({"blend": "multiply"})", 0.4f, BlendMode::Multiply},
      {R"({"blend": "Color Burn", "opacity": 0.5})", 0.5f, BlendMode::ColorBurn},
      {R"({"blend": "color-burn", "opacity": 2})", 1, BlendMode::ColorBurn},
      {R"({"blend": null, "opacity": -1})", 0, BlendMode::ColorBurn},
      {R"({"opacity": "0.5", "blend": "SOFT_light"})", 0, BlendMode::SoftLight},
      {R"({"opacity": 0.25})", 0.25f, BlendMode::SoftLight},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(look_run(*s, "object.opacity", c.params), R"({"changed":1})") << c.params;
    EXPECT_EQ(look_item(*s, 41).opacity, c.opacity) << c.params;
    EXPECT_EQ(look_item(*s, 41).blend, c.blend) << c.params;
  }
  const DocPtr before = d.document;
  // A null blend was passed over in the table above, but a number is refused. Both refusals carry
  // a valid opacity of 1, so the unchanged document shows that the blend is judged before the
  // opacity is written.
  EXPECT_EQ(look_run(*s, "object.opacity", R"({"blend": 3, "opacity": 1})"),
            "invalid parameters for `object.opacity`: blend must be a string");
  EXPECT_EQ(look_run(*s, "object.opacity", R"({"blend": "nope", "opacity": 1})"),
            "invalid parameters for `object.opacity`: unknown blend mode `nope`");
  EXPECT_EQ(d.document, before);
}

TEST(ObjectEffects, OnTogglesAndDefaultsStay) {
  auto s = look_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{41}};
  EXPECT_EQ(look_run(*s, "object.dropShadow", "{}"), R"({"changed":1})");
  // Follows the item through the whole sequence and is changed by hand along with it. Since the
  // full record is compared each time, switching the shadow off must keep its other settings.
  DropShadow want;
  want.on = true;
  EXPECT_EQ(look_item(*s, 41).effects.drop_shadow, want);
  EXPECT_EQ(look_run(*s, "object.dropShadow", "{}"), R"({"changed":1})");
  want.on = false;
  EXPECT_EQ(look_item(*s, 41).effects.drop_shadow, want);
  // Settings alone toggle too; `on` sets.
  EXPECT_EQ(look_run(*s, "object.dropShadow", R"({"distance": 10})"), R"({"changed":1})");
  want.on = true;
  want.distance = 10;
  EXPECT_EQ(look_item(*s, 41).effects.drop_shadow, want);
  // The shadow is already on here, and `on` keeps it on where a request without it would have
  // switched it off. The size is text, so the old size stays.
  EXPECT_EQ(look_run(*s, "object.dropShadow", R"({"on": true, "opacity": 2, "size": "9"})"), R"({"changed":1})");
  want.opacity = 2;  // effect opacities are stored as given
  EXPECT_EQ(look_item(*s, 41).effects.drop_shadow, want);
  // The bevel uses the global light when first switched on, the shadows do not.
  s->execute("object.bevel", js("{}"));
  s->execute("object.innerShadow", js("{}"));
  EXPECT_TRUE(look_item(*s, 41).effects.bevel.on);
  EXPECT_TRUE(look_item(*s, 41).effects.bevel.global_light);
  EXPECT_TRUE(look_item(*s, 41).effects.inner_shadow.on);
  EXPECT_FALSE(look_item(*s, 41).effects.inner_shadow.global_light);
  EXPECT_FALSE(look_item(*s, 41).effects.drop_shadow.global_light);
  // Twice in one request toggles twice.
  EXPECT_EQ(look_run(*s, "object.outerGlow", R"({"ids": [41, 41]})"), R"({"changed":2})");
  EXPECT_FALSE(look_item(*s, 41).effects.outer_glow.on);
}

// Every key of every effect record reaches its own field, and nothing else.
TEST(ObjectEffects, EveryKeyReachesItsField) {
  // The expected records are filled by position, in the order of the fields and not of the JSON
  // keys: for the drop shadow that is angle, global light, distance, size, spread. Numbers within
  // a request differ from one another, so two swapped fields would be noticed. A new field in the
  // middle of a record shifts these lists.
  const struct {
    std::string_view command, params;
    std::function<void(Effects&)> want;
  } cases[] = {
      {"object.dropShadow",
       R"({"on": true, "distance": 1, "angle": 2, "globalLight": true, "opacity": 0.5, "size": 3, "spread": 4, "color": "Any"})",
       [](Effects& e) { e.drop_shadow = {true, "Any", 0.5f, 2, true, 1, 3, 4}; }},
      {"object.innerShadow",
       R"({"on": true, "distance": 1, "angle": 2, "globalLight": true, "opacity": 0.5, "size": 3, "choke": 4, "color": "Any"})",
       [](Effects& e) { e.inner_shadow = {true, "Any", 0.5f, 2, true, 1, 3, 4}; }},
      {"object.outerGlow", R"({"on": true, "opacity": 0.5, "size": 3, "spread": 4, "color": "Any"})",
       [](Effects& e) { e.outer_glow = {true, "Any", 0.5f, 3, 4}; }},
      {"object.innerGlow", R"({"on": true, "opacity": 0.5, "size": 3, "choke": 4, "center": true, "color": "Any"})",
       [](Effects& e) { e.inner_glow = {true, "Any", 0.5f, 3, 4, true}; }},
      {"object.bevel",
       R"({"on": true, "size": 1, "depth": 2, "angle": 3, "globalLight": false, "highlightOpacity": 0.5, "shadowOpacity": 0.25, "highlight": "H", "shadow": "S"})",
       [](Effects& e) { e.bevel = {true, 1, 2, 3, false, "H", 0.5f, "S", 0.25f}; }},
      {"object.satin", R"({"on": true, "opacity": 0.5, "angle": 1, "distance": 2, "size": 3, "invert": true, "color": "Any"})",
       [](Effects& e) { e.satin = {true, "Any", 0.5f, 1, 2, 3, true}; }},
      // Keys of another record, and values of another type, change nothing.
      {"object.satin", R"({"on": false, "spread": 5, "opacity": "1", "invert": 1, "color": null, "globalLight": true})",
       [](Effects&) {}},
  };
  // A fresh session for each row, because the expected value starts from the item's untouched
  // effects. The colour "Any" is not one of the names `look_document` adds and is still stored, so
  // effect colours are not looked up as stroke swatches are. The bevel row passes `globalLight` as
  // false to override what first switching it on would set.
  for (const auto& c : cases) {
    auto s = look_session();
    s->active_doc()->selection.items = {ItemId{41}};
    Effects want = look_item(*s, 41).effects;
    c.want(want);
    EXPECT_EQ(look_run(*s, c.command, c.params), R"({"changed":1})") << c.command << c.params;
    EXPECT_EQ(look_item(*s, 41).effects, want) << c.command << c.params;
  }
}

TEST(ObjectEffects, Feathers) {
  const struct {
    std::string_view command, params;
    bool was_on;
    Sides had;
    bool on;
    // The widths expected after the request. When the feather ends up on with all four at 0, each
    // becomes 9; one width above 0 is enough to prevent that, as {0, 5, 0, 0} shows. When it ends
    // up off, zeros stay. A single number sets all four sides and negative ones become 0, so −3
    // with `on` also ends as 9s.
    Sides widths;
  } directional[] = {
      {"object.directionalFeather", R"({"on": true})", false, {}, true, {9, 9, 9, 9}},
      {"object.directionalFeather", R"({"on": true, "widths": 0})", false, {1, 2, 3, 4}, true, {9, 9, 9, 9}},
      {"object.directionalFeather", R"({"on": false, "widths": 0})", true, {1, 2, 3, 4}, false, {}},
      {"object.directionalFeather", R"({"widths": [1, 2, 3]})", false, {}, true, {9, 9, 9, 9}},
      {"object.directionalFeather", R"({"widths": [1, 2, 3]})", false, {0, 5, 0, 0}, true, {0, 5, 0, 0}},
      {"object.directionalFeather", R"({"widths": [4, -2, 0, 1]})", true, {}, false, {4, 0, 0, 1}},
      {"object.directionalFeather", R"({"widths": [4, "2", 0, 1], "on": true})", false, {0, 0, 1, 0}, true, {0, 0, 1, 0}},
      {"object.directionalFeather", R"({"widths": -3, "on": true})", false, {1, 1, 1, 1}, true, {9, 9, 9, 9}},
  };
  // An array is used only if it has four numbers. [1, 2, 3] and [4, "2", 0, 1] are dropped whole,
  // not side by side, and the item keeps the widths it had. The rest of the request still counts,
  // so the feather is toggled or set all the same.
  for (const auto& c : directional) {
    Document doc = look_document();
    doc.item_mut(ItemId{41})->effects.directional_feather = {c.was_on, c.had};
    auto s = look_session(std::move(doc));
    // Puts the ids right behind the opening brace, so no selection is needed. The inserted text
    // ends with a comma, so every row must have at least one key of its own for the JSON to stay
    // valid.
    EXPECT_EQ(look_run(*s, c.command, std::string(c.params).insert(1, R"("ids": [41], )")), R"({"changed":1})") << c.params;
    EXPECT_EQ(look_item(*s, 41).effects.directional_feather, (DirectionalFeather{c.on, c.widths})) << c.params;
  }
  auto s = look_session();
  s->active_doc()->selection.items = {ItemId{41}};
  // These rows share one item. The last shows that a width of the wrong type counts as missing: it
  // gives the default 9 and does not keep the 2.5 from the row before. Unlike the directional
  // feather, an explicit width that becomes 0 stays 0.
  const struct {
    std::string_view params;
    double width;
  } basic[] = {{"{}", 9}, {R"({"width": -5})", 0}, {R"({"width": 2.5})", 2.5}, {R"({"width": "3"})", 9}};
  for (const auto& c : basic) {
    EXPECT_EQ(look_run(*s, "object.feather", c.params), R"({"changed":1})") << c.params;
    EXPECT_EQ(look_item(*s, 41).effects.feather, c.width) << c.params;
  }
}

TEST(ObjectEffects, TransparencyGroupAndGlobalLight) {
  auto s = look_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{20}};
  EXPECT_EQ(look_run(*s, "object.transparencyGroup", R"({"isolate": true})"), R"({"changed":1})");
  EXPECT_TRUE(look_item(*s, 20).isolate);
  EXPECT_FALSE(look_item(*s, 20).knockout);
  // The number 0 is not read as false, so `isolate` keeps the value from the request above while
  // `knockout` is set.
  EXPECT_EQ(look_run(*s, "object.transparencyGroup", R"({"isolate": 0, "knockout": true})"), R"({"changed":1})");
  EXPECT_TRUE(look_item(*s, 20).isolate);
  EXPECT_TRUE(look_item(*s, 20).knockout);
  EXPECT_FALSE(look_item(*s, 22).knockout);  // the members keep theirs

  // The global light needs no selection.
  d.selection.items.clear();
  // Angles are brought into the range from −180 up to but not including 180 by whole turns: 540 −
  // 360 = 180, which is outside and becomes −180, and −190 + 360 = 170. The tiny negative angle
  // has to come out as 0.0; comparing the text also tells it from −0.0, which the numeric
  // comparison would accept as equal.
  const struct {
    std::string_view params;
    std::string result;
    double angle;
  } cases[] = {
      {R"({"angle": 90})", R"({"angle":90.0})", 90},       {R"({"angle": 180})", R"({"angle":-180.0})", -180},
      {R"({"angle": 540})", R"({"angle":-180.0})", -180},  {R"({"angle": -190})", R"({"angle":170.0})", 170},
      {R"({"angle": 359.5})", R"({"angle":-0.5})", -0.5}, {R"({"angle": 1e300})", "", 0},
      {R"({"angle": -1e-300})", R"({"angle":0.0})", 0},
  };
  for (const auto& c : cases) {
    const std::string got = look_run(*s, "object.globalLight", c.params);
    const double stored = d.document->settings.global_light;
    // Checked for every row, including 1e300, whose exact result is left open by an empty
    // `result`. There it matters only that the stored angle is in range.
    EXPECT_TRUE(stored >= -180 && stored < 180) << c.params;
    if (!c.result.empty()) {
      EXPECT_EQ(got, c.result) << c.params;
      EXPECT_EQ(stored, c.angle) << c.params;
    }
  }
  const DocPtr before = d.document;
  // A missing angle, a wrong type and parameters that are not an object all get the same message.
  // None is treated as 0, which would silently turn the light.
  for (const std::string_view params : {"{}", R"({"angle": "90"})", R"({"angle": null})", "[90]"}) {
    EXPECT_EQ(look_run(*s, "object.globalLight", params), "invalid parameters for `object.globalLight`: angle required")
        << params;
  }
  EXPECT_EQ(d.document, before);
  // The last undo step is still one made by the accepted angles above, since the refusals added
  // none.
  EXPECT_EQ(d.history.undo.back().label, "Global Light…");
}

// Effect sizes are stored as given; drawing an item whose shadow is a billion points wide stays
// within the renderer's limits.
TEST(ObjectEffects, HugeSizesAreStoredAndDrawnWithinLimits) {
  Document doc = test::pages_document(1);
  doc.next_id = 1000;
  auto s = look_session(std::move(doc));
  // The id is read from the generated document, so the test does not depend on how the fixture
  // numbers its items.
  const std::uint64_t id = s->active_doc()->document->spreads[0]->items[0]->id.value;
  // One set of keys serves all five commands. A key that a record does not have, such as `choke`
  // for the drop shadow, is ignored, and the request still counts as a change.
  for (const char* command : {"object.dropShadow", "object.outerGlow", "object.innerGlow", "object.satin", "object.bevel"}) {
    EXPECT_EQ(look_run(*s, command, "{\"id\": " + std::to_string(id) + R"(, "on": true, "size": 1e9, "distance": 1e9, "spread": 1e9, "choke": 1e9})"),
              R"({"changed":1})")
        << command;
  }
  EXPECT_EQ(look_run(*s, "object.feather", "{\"id\": " + std::to_string(id) + R"(, "width": 1e9})"), R"({"changed":1})");
  const Item& item = look_item(*s, id);
  EXPECT_EQ(item.effects.drop_shadow.size, 1e9);
  EXPECT_EQ(item.effects.outer_glow.spread, 1e9);
  EXPECT_EQ(item.effects.feather, 1e9);
  Renderer renderer;
  renderer.threads = 0;
  const std::optional<Rendered> page = renderer.render_page(*s->active_doc()->document, 0, false, 1, RenderOptions{});
  ASSERT_TRUE(page);
  // The width is widened to 64 bits before multiplying, so a huge page cannot wrap round to a
  // small product and pass the limit by mistake.
  EXPECT_LE(std::uint64_t(page->width) * page->height, raster::kMaxPixels);
  // The stored sizes must also survive being written, not just drawn. The error text is read only
  // when saving failed, as there is none to read otherwise.
  const auto saved = format::save(*s->active_doc()->document);
  EXPECT_TRUE(saved) << (saved ? "" : saved.error().text());
}

}  // namespace
}  // namespace qv
