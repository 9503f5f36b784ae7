// Colours given as values: the colour notation (checked against ImageMagick), unnamed colours,
// "swatch.create", "swatch.addToSwatches", "object.color" and "object.gradient", run through
// Session::execute on the text fixture document; random runs with undo and redo; and the extremes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "color/gradient.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/style/commands.hpp"
#include "engine/text/commands.hpp"
#include "color_fixture.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "text_document.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::colour_rows;
using test::colour_run;
using test::colour_session;
using test::colour_swatch;
using test::ColourRow;
using test::js;

// Both colour models become one comparable string, with "none" for an empty optional. %g keeps six
// significant digits and drops trailing zeros, and the expected strings rely on that: 128/255
// prints as 0.501961 and 1 as plain 1.
std::string colour_text(const std::optional<Color>& c) {
  if (!c) return "none";
  char buf[160];
  if (const Color::Cmyk* k = c->as_cmyk()) {
    std::snprintf(buf, sizeof buf, "cmyk(%g,%g,%g,%g)", k->c, k->m, k->y, k->k);
  } else {
    // A colour that as_cmyk does not return is taken to be RGB, so as_rgb is dereferenced without
    // a test. A third colour model would need a branch of its own here.
    const Color::Rgb& r = *c->as_rgb();
    std::snprintf(buf, sizeof buf, "rgb(%g,%g,%g)", r.r, r.g, r.b);
  }
  return buf;
}

// The rows pin down how the scale of the numbers is chosen. An RGB array stays as it is while no
// component exceeds 1; one larger component puts the whole array on the 0 to 255 scale, so [1, 1,
// 2] gives 1/255, 1/255 and 2/255. CMYK works the same way with 100: a k of 2 turns c from 1 into
// 0.01.
TEST(ParseColor, Notations) {
  struct Case {
    std::string_view json, expect;
  };
  // The large values sit on both sides of the float limit of about 3.4e38, measured after scaling:
  // 1e40/255 is about 3.9e37 and fits, while 1e41/255 is about 3.9e38 and does not. Hex strings
  // pass with three, six or eight digits, the last two of eight being dropped, but not with four.
  constexpr Case cases[] = {
      {"[1, 1, 1]", "rgb(1,1,1)"},
      {"[1, 1, 2]", "rgb(0.00392157,0.00392157,0.00784314)"},
      {"[255, 0, 0, 7]", "rgb(1,0,0)"},
      {"[0.5, 0.25, 0]", "rgb(0.5,0.25,0)"},
      {"[255, 0]", "none"},
      {R"(["255", 0, 0])", "none"},
      {R"({"c": 1, "m": 0, "y": 0, "k": 0})", "cmyk(1,0,0,0)"},
      {R"({"c": 1, "m": 0, "y": 0, "k": 2})", "cmyk(0.01,0,0,0.02)"},
      {R"({"model": "cmyk", "c": 0, "m": 0.5, "y": 0, "k": 0})", "cmyk(0,0.5,0,0)"},
      {R"({"model": "rgb", "r": 1, "g": 0, "b": 0})", "none"},
      {R"({"c": 1, "m": 0, "y": 0})", "none"},
      {R"(" #FF8000 ")", "rgb(1,0.501961,0)"},
      {R"("ff8000")", "rgb(1,0.501961,0)"},
      {R"("#f80")", "rgb(1,0.533333,0)"},
      {R"("#ff800080")", "rgb(1,0.501961,0)"},
      {R"("#ff80")", "none"},
      {R"("#gg0000")", "none"},
      {R"("Red")", "rgb(1,0,0)"},
      {"3", "none"},
      {"null", "none"},
      {"true", "none"},
      // Components a float cannot hold after scaling are no colour (never stored as infinity).
      {R"({"c": 1e300, "m": 0, "y": 0, "k": 0})", "none"},
      {"[1e300, 0, 0]", "none"},
      {"[1e41, 0, 0]", "none"},
      {"[1e40, 0, 0]", "rgb(3.92157e+37,0,0)"},
      {"[-1e300, 0, 0]", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(colour_text(cmd::style::parse_color(js(c.json))), c.expect) << c.json;
  // A colour of a million numbers: the first three count.
  json::Array many(1'000'000, json::Value(0));
  // The 255 puts the array on the 0 to 255 scale, so the expected red also shows that the first
  // component was read from this element and the next two from the zeros.
  many[0] = json::Value(255);
  EXPECT_EQ(colour_text(cmd::style::parse_color(json::Value(std::move(many)))), "rgb(1,0,0)");
}

// Every colour string the reader accepts, with blanks around it, is the colour ImageMagick reads.
TEST(ParseColor, StringsMatchImageMagick) {
  // "Blue" beside "blue" covers letter case in names. "green" has no replacement further down, so
  // its comparison needs ImageMagick to answer with numbers.
  for (const std::string_view text : {"#f80", "#FF8000", "ff8000", "#ff800080", "#00ff7f", "#123", "#abcdef",
                                      "black", "white", "red", "green", "blue", "Blue"}) {
    // Blanks go in front and a tab behind, so the reader has to strip both kinds of whitespace.
    // ImageMagick is given the bare text.
    const std::optional<Color> c = cmd::style::parse_color(json::Value("  " + std::string(text) + "\t"));
    // The assertion ends the test here on an unread colour, before c is dereferenced below.
    ASSERT_TRUE(c) << text;
    std::string name(text);
    // Nine characters are "#" and eight digits; cutting to seven leaves "#ff8000" of "#ff800080",
    // which matches a reader that ignores alpha.
    if (name.size() == 9) name.resize(7);  // ImageMagick reads the last two digits as alpha
    // Bare hex such as "ff8000" is accepted by the reader but needs its "#" for ImageMagick. A
    // colour name added to the list is left alone unless it has six letters that are all hex
    // digits.
    if (name.size() == 6 && name.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) name = "#" + name;
    // xc: makes a canvas of one colour and the format prints its pixel at 0,0. The single quotes
    // hand the brackets and braces to convert untouched by the shell.
    const std::string command = "convert xc:'" + name + "' -format '%[pixel:p{0,0}]' info:";
    // popen starts a shell, so it succeeds even where convert is not installed. The output is then
    // empty and the test fails at the comparison, not at the assertion below.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    char buf[128] = {};
    // fread goes on until the pipe closes or the buffer is full, so the answer is not cut by a
    // short read. The count n later gives the string its length.
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
    pclose(pipe);
    const Color::Rgb& rgb = *c->as_rgb();
    // Rounding, not truncating, recovers the byte: 128/255 held as a float and multiplied by 255
    // may land just under 128, which a plain cast would turn into 127.
    const std::string mine = "srgb(" + std::to_string(int(std::lround(rgb.r * 255))) + "," +
                             std::to_string(int(std::lround(rgb.g * 255))) + "," +
                             std::to_string(int(std::lround(rgb.b * 255))) + ")";
    std::string theirs(buf, n);
    // ImageMagick names some colours instead of giving numbers.
    if (theirs == "black") theirs = "srgb(0,0,0)";
    if (theirs == "white") theirs = "srgb(255,255,255)";
    if (theirs == "red") theirs = "srgb(255,0,0)";
    if (theirs == "blue") theirs = "srgb(0,0,255)";
    EXPECT_EQ(mine, theirs) << text;
  }
}

// The rows run in order on one session, and later ones depend on the swatches and fills left by
// earlier ones. Moving or removing a row changes the numbers added to names further down.
TEST(SwatchCreate, NamesAndRefusals) {
  auto s = colour_session();
  DocState& d = *s->active_doc();
  // The object.color rows fill this item, and swatch.addToSwatches without a "swatch" parameter
  // then works on the swatch of that fill.
  d.selection.items = {ItemId{41}};
  // A name that is not a string, such as 5, is ignored and the name is built from the colour,
  // while an empty string is kept as given. A name already taken gets " 2", whether it was built
  // or given. The two equal object.color rows share one swatch, so the second reports no number.
  constexpr ColourRow rows[] = {
      {"swatch.create", R"({"color": "#ff0000"})", R"({"name":"R=255 G=0 B=0"})"},
      {"swatch.create", R"({"color": [255, 0, 0]})", R"({"name":"R=255 G=0 B=0 2"})"},
      {"swatch.create", R"({"color": {"c": 0, "m": 100, "y": 100, "k": 0}, "spot": true})",
       R"({"name":"C=0 M=100 Y=100 K=0 2"})"},  // a new document's swatches hold the name
      {"swatch.create", R"({"color": {"c": 2, "m": 50, "y": 0, "k": 0}, "name": 5})",
       R"({"name":"C=2 M=50 Y=0 K=0"})"},
      {"swatch.create", R"({"color": "#00f", "name": ""})", R"({"name":""})"},
      {"swatch.create", R"({"color": "#00f", "name": "[Black]"})", R"({"name":"[Black] 2"})"},
      {"swatch.create", "{}", "invalid parameters for `swatch.create`: missing color"},
      {"swatch.create", "[]", "invalid parameters for `swatch.create`: missing color"},
      {"swatch.create", R"({"color": "mauve"})", "invalid parameters for `swatch.create`: bad color"},
      {"swatch.create", R"({"color": {"c": 1e300, "m": 0, "y": 0, "k": 0}})",
       "invalid parameters for `swatch.create`: bad color"},
      // An unnamed colour, then Add to Swatches.
      {"object.color", R"({"color": [0, 128, 0]})", R"({"swatch":"R=0 G=128 B=0"})"},
      {"object.color", R"({"color": [0, 128, 0]})", R"({"swatch":"R=0 G=128 B=0"})"},
      {"swatch.addToSwatches", R"({"swatch": "[Black]"})",
       "invalid parameters for `swatch.addToSwatches`: special swatches are already listed"},
      {"swatch.addToSwatches", R"({"swatch": "Nope"})", "invalid parameters for `swatch.addToSwatches`: no swatch `Nope`"},
      {"swatch.addToSwatches", R"({"name": "R=255 G=0 B=0"})",
       "invalid parameters for `swatch.addToSwatches`: a swatch named `R=255 G=0 B=0` exists"},
      {"swatch.addToSwatches", "{}", R"({"name":"R=0 G=128 B=0"})"},
      {"swatch.addToSwatches", R"({"name": "Leaf"})", R"({"name":"Leaf"})"},
  };
  colour_rows(*s, rows);
  const Swatch& spot = *colour_swatch(*s, "C=0 M=100 Y=100 K=0 2");
  EXPECT_EQ(spot.value.get_if<SwatchValue::Color>()->color_type, ColorType::Spot);
  // No name was given for this swatch, yet swatch.create marks it named and shows it. The swatches
  // that colouring an object makes on its own are hidden and not named.
  EXPECT_TRUE(spot.named && !spot.hidden && !spot.locked);
  const Swatch& leaf = *colour_swatch(*s, "Leaf");
  EXPECT_TRUE(leaf.named && !leaf.hidden);
  // Giving a name renames the swatch instead of adding a copy: the old name is gone, and the item
  // filled with it now refers to "Leaf".
  EXPECT_FALSE(colour_swatch(*s, "R=0 G=128 B=0"));
  EXPECT_EQ(d.document->item(ItemId{41})->fill.swatch, "Leaf");
  // With neither a selection nor a "swatch" parameter the command has nothing to work on. That
  // refusal differs from the one for a selected id that the document lacks, tried next.
  d.selection = Selection{};
  EXPECT_EQ(colour_run(*s, "swatch.addToSwatches", js("{}")),
            "invalid parameters for `swatch.addToSwatches`: select an object or give `swatch`");
  d.selection.items = {ItemId{999}};
  EXPECT_EQ(colour_run(*s, "swatch.addToSwatches", js("{}")), "invalid parameters for `swatch.addToSwatches`: no such item");
}

// color_swatch is called directly on a document here, without a session. It returns the name of a
// swatch with the wanted value and appends one only if it finds none it can use.
TEST(SwatchCreate, ColorSwatchReuseAndSpots) {
  Document doc;
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{"Spot Red", SwatchValue::Color{Color::rgb(1, 0, 0), ColorType::Spot}, false, true, false});
  doc.swatches.push_back(Swatch{"Listed", SwatchValue::Color{Color::rgb(0, 0, 1), ColorType::Process}, false, true, false});
  const std::size_t count = doc.swatches.size();
  // The match is by value, so the listed swatch is returned under its own name, not as "R=0 G=0
  // B=255", and nothing is added.
  EXPECT_EQ(cmd::style::color_swatch(doc, Color::rgb(0, 0, 1)), "Listed");
  EXPECT_EQ(doc.swatches.size(), count);
  // The spot swatch has exactly this red but is passed over: a plain colour gets a process swatch
  // of its own, hidden and not named.
  EXPECT_EQ(cmd::style::color_swatch(doc, Color::rgb(1, 0, 0)), "R=255 G=0 B=0");
  EXPECT_TRUE(doc.swatches.back().hidden && !doc.swatches.back().named);
  EXPECT_EQ(cmd::style::color_swatch(doc, Color::cmyk(0.5f, 0.25f, 0, 1)), "C=50 M=25 Y=0 K=100");
  EXPECT_EQ(cmd::style::color_swatch(doc, Color::cmyk(0.5f, 0.25f, 0, 1)), "C=50 M=25 Y=0 K=100");
  // Three calls follow the blue one but only two swatches are added: one for the red and one for
  // the CMYK colour, which the repeated call finds again.
  EXPECT_EQ(doc.swatches.size(), count + 2);
}

// The selection (items, text or both) and the command, then what changed.
TEST(ObjectColor, ItemTextAndCaretPaths) {
  // The select function of a case fills an empty selection, so each case states its whole
  // selection. For a refused command, expect holds the message instead of the item and run
  // listing.
  struct Case {
    std::string_view name;
    std::function<void(Selection&)> select;
    std::string_view params;
    std::string_view expect;  // item 10's fill and stroke, then story 1's runs' fill and stroke
  };
  // The returned lambda copies a and b because it is called long after this one has returned.
  // Equal ends, as in text(5, 5), make a caret.
  const auto text = [](std::uint64_t a, std::uint64_t b) {
    return [a, b](Selection& sel) { sel.text = TextSel{StoryId{1}, a, b, ItemId{10}, std::nullopt}; };
  };
  // In the expected strings "-" stands for a run with no colour of its own, while items show
  // "[None]". The two blanks before "world" are the separator after a run and the blank that
  // begins the next run's text.
  const std::vector<Case> cases = {
      {"item", [](Selection& sel) { sel.items = {ItemId{10}}; }, R"({"color": [255, 0, 0]})",
       "R=255 G=0 B=0/[None] | Hello world:-/- "},
      {"Stroke is not stroke", [](Selection& sel) { sel.items = {ItemId{10}}; },
       R"({"color": [255, 0, 0], "target": "Stroke"})", "R=255 G=0 B=0/[None] | Hello world:-/- "},
      {"stroke", [](Selection& sel) { sel.items = {ItemId{10}}; }, R"({"color": [255, 0, 0], "target": "stroke"})",
       "[None]/R=255 G=0 B=0 | Hello world:-/- "},
      {"text wins over items",
       [](Selection& sel) {
         // Both kinds of selection are set at once; the item keeping "[None]" shows that only the
         // text was coloured.
         sel.items = {ItemId{10}};
         sel.text = TextSel{StoryId{1}, 0, 5, ItemId{10}, std::nullopt};
       },
       R"({"color": "#00f"})", "[None]/[None] | Hello:R=0 G=0 B=255/-  world:-/- "},
      {"ids win over text", text(0, 5), R"({"color": "#00f", "ids": [10]})",
       "R=0 G=0 B=255/[None] | Hello world:-/- "},
      {"frames as text", [](Selection& sel) { sel.items = {ItemId{10}}; }, R"({"color": "#00f", "text": true})",
       "[None]/[None] | Hello world:R=0 G=0 B=255/- "},
      {"caret", text(5, 5), R"({"color": "#00f"})", "[None]/[None] | Hello world:-/- "},
      {"no text", [](Selection& sel) { sel.items = {ItemId{40}}; }, R"({"color": "#00f", "text": true})",
       "invalid parameters for `object.color`: select the text to colour"},
      {"bad color", [](Selection& sel) { sel.items = {ItemId{10}}; }, R"({"color": [1, 2]})",
       "invalid parameters for `object.color`: missing or bad color"},
  };
  for (const Case& c : cases) {
    // Each case gets a new session, so neither unnamed swatches nor a typing format left by one
    // case can reach the next.
    auto s = colour_session();
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    c.select(d.selection);
    // Holding the pointer keeps the old document alive, so its address cannot be reused and
    // comparing pointers is enough to show that a refusal put no new document in place.
    const DocPtr before = d.document;
    const std::string got = colour_run(*s, "object.color", js(c.params));
    // Successful commands answer with a JSON object and refusals with a plain message, so the
    // first character tells them apart.
    if (!got.starts_with("{")) {
      EXPECT_EQ(got, c.expect) << c.name;
      EXPECT_EQ(d.document, before) << c.name;
      continue;
    }
    // The item and the story are looked up after the command, in the document the session holds by
    // then; before still points to the earlier one.
    const Item& item = *d.document->item(ItemId{10});
    std::string out = item.fill.swatch + "/" + item.stroke.swatch + " | ";
    const Story& story = *d.document->story(StoryId{1});
    for (const RunSpan& r : story.runs()) {
      out += story.text.substr(r.start, r.end - r.start) + ":" + r.format->over->fill.value_or("-") + "/" +
             r.format->over->stroke.value_or("-") + " ";
    }
    EXPECT_EQ(out, c.expect) << c.name;
    EXPECT_TRUE(d.document->check()) << c.name;
    // Colouring at a caret changes no run, so the string compared above looks the same as if
    // nothing had happened. Only the typing format and the new swatch show the effect.
    if (c.name == "caret") {
      // The colour waits in the typing format; the unnamed colour exists.
      ASSERT_TRUE(s->typing_format) << c.name;
      EXPECT_EQ(s->typing_format->attrs->fill, "R=0 G=0 B=255");
      EXPECT_TRUE(colour_swatch(*s, "R=0 G=0 B=255"));
    }
  }
}

Document gradient_document() {
  Document doc = test::text_document();
  doc.swatches = swatch::default_swatches();
  Gradient free;
  free.kind = GradientKind::Freeform;
  // Locations, opacities and midpoints are fractions here but percentages in the command's
  // parameters and answers: a location of 1 is reported as 100 and a midpoint of 0.5 as 50.
  free.stops = {GradientStop{0, Color::rgb(1, 0, 0), 1, 0.5f}, GradientStop{1, Color::rgb(0, 0, 1), 1, 0.5f}};
  doc.swatches.push_back(Swatch{"Free", SwatchValue::Gradient{free}, false, true, false});
  // Item 41 (a rectangle) flattened: its transform has no usable inverse.
  doc.item_mut(ItemId{41})->xf = Affine{1, 0, 0, 1e-13, 0, 0};
  return doc;
}

// All steps share one session, and the numbers in "Gradient 2" to "Gradient 5" count the distinct
// gradients made so far, so the order of the steps matters.
TEST(ObjectGradient, EdgeCases) {
  auto s = colour_session();
  {
    DocState& d = *s->active_doc();
    d.document = std::make_shared<const Document>(gradient_document());
    d.selection.items = {ItemId{10}};
  }
  DocState& d = *s->active_doc();
  // A gradient equal to an earlier one reuses its swatch, as the second radial row and the return
  // to linear show, and refused rows use up no number. Midpoints are held within 13 to 87. A
  // midpoint belongs to the gap after its stop, so reversing turns 30 into 100 - 30 = 70 on the
  // new first stop, and the last stop gets 50.
  constexpr ColourRow rows[] = {
      {"object.gradient", "{}",
       R"({"kind":"linear","stops":[{"color":"#ffffff","location":0,"midpoint":50,"opacity":100},)"
       R"({"color":"#000000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient"})"},
      {"object.gradient", R"({"kind": "radial"})",
       R"({"kind":"radial","stops":[{"color":"#ffffff","location":0,"midpoint":50,"opacity":100},)"
       R"({"color":"#000000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient 2"})"},
      {"object.gradient", R"({"kind": "radial"})",
       R"({"kind":"radial","stops":[{"color":"#ffffff","location":0,"midpoint":50,"opacity":100},)"
       R"({"color":"#000000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient 2"})"},
      {"object.gradient", R"({"kind": "linear"})",
       R"({"kind":"linear","stops":[{"color":"#ffffff","location":0,"midpoint":50,"opacity":100},)"
       R"({"color":"#000000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient"})"},
      {"object.gradient", R"({"kind": "conic"})", "invalid parameters for `object.gradient`: unknown kind conic"},
      {"object.gradient", R"({"stops": [{"color": "#f00"}]})",
       "invalid parameters for `object.gradient`: a gradient needs at least two stops"},
      {"object.gradient", R"({"stops": []})",
       "invalid parameters for `object.gradient`: a gradient needs at least two stops"},
      {"object.gradient", R"({"stops": [{"color": "#f00"}, {"location": 3}]})",
       "invalid parameters for `object.gradient`: a stop needs a color"},
      {"object.gradient", R"({"stops": [{"color": "#f00"}, 7]})",
       "invalid parameters for `object.gradient`: a stop needs a color"},
      // Locations and opacities a float cannot hold are refused like a bad stop.
      {"object.gradient", R"({"stops": [{"color": "#f00", "location": 1e308}, {"color": "#00f"}]})",
       "invalid parameters for `object.gradient`: a stop needs a color"},
      {"object.gradient", R"({"stops": [{"color": "#f00", "opacity": -1e308}, {"color": "#00f"}]})",
       "invalid parameters for `object.gradient`: a stop needs a color"},
      // Midpoints clamped, one decimal of location, stops sorted.
      {"object.gradient",
       R"({"stops": [{"color": "#00f", "location": 100, "midpoint": 95}, {"color": "#f00", "location": 33.33, "midpoint": 5, "opacity": 40}]})",
       R"({"kind":"linear","stops":[{"color":"#ff0000","location":33.3,"midpoint":13,"opacity":40},)"
       R"({"color":"#0000ff","location":100,"midpoint":87,"opacity":100}],"swatch":"Gradient 3"})"},
      {"object.gradient",
       R"({"stops": [{"color": "#f00", "location": 0, "midpoint": 30}, {"color": "#00f", "location": 100}], "reverse": true})",
       R"({"kind":"linear","stops":[{"color":"#0000ff","location":0,"midpoint":70,"opacity":100},)"
       R"({"color":"#ff0000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient 4"})"},
  };
  colour_rows(*s, rows);
  // A freeform swatch edited without a kind stays freeform, reported as linear.
  {
    // The session's document is const, so the fill is changed on a copy that then replaces it.
    Document doc = *d.document;
    doc.item_mut(ItemId{10})->fill.swatch = "Free";
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  // The new kind and stops are taken from the item's current swatch. The edit lands in a new
  // swatch, "Gradient 5", with red and blue exchanged.
  EXPECT_EQ(colour_run(*s, "object.gradient", js(R"({"reverse": true})")),
            R"({"kind":"linear","stops":[{"color":"#0000ff","location":0,"midpoint":50,"opacity":100},)"
            R"({"color":"#ff0000","location":100,"midpoint":50,"opacity":100}],"swatch":"Gradient 5"})");
  const Swatch& g5 = *colour_swatch(*s, "Gradient 5");
  EXPECT_EQ(g5.value.get_if<SwatchValue::Gradient>()->gradient.kind, GradientKind::Freeform);
  EXPECT_TRUE(g5.hidden && !g5.named);

  // Vectors: from = to or one point alone keep it; angle alone clears it; a flattened item keeps its
  // vector while its swatch changes.
  const auto vector_of = [&](std::uint64_t id) {
    // The item is fetched from the current document on each call, because every edit may have
    // replaced the document since the last one.
    const Item& it = *d.document->item(ItemId{id});
    // The suffix separates an item with an angle but no vector from one with neither.
    if (!it.fill.gradient_vector) return std::string("none") + (it.fill.gradient_angle ? " angle" : "");
    const GradientLine& l = *it.fill.gradient_vector;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%g,%g-%g,%g", l.x0, l.y0, l.x1, l.y1);
    return std::string(buf);
  };
  // Eight characters are just enough to tell a successful answer from a refusal; the stops are not
  // the point here.
  EXPECT_EQ(colour_run(*s, "object.gradient", js(R"({"ids": [10], "from": [110, 120], "to": [210, 120]})")).substr(0, 8),
            R"({"kind":)");
  EXPECT_EQ(vector_of(10), "110,120-210,120");
  colour_run(*s, "object.gradient", js(R"({"ids": [10], "from": [150, 150], "to": [150, 150]})"));
  colour_run(*s, "object.gradient", js(R"({"ids": [10], "from": [0, 0]})"));
  EXPECT_EQ(vector_of(10), "110,120-210,120");
  colour_run(*s, "object.gradient", js(R"({"ids": [10], "angle": 30})"));
  EXPECT_EQ(vector_of(10), "none angle");
  // Item 22 sits in groups moved by (50, 400) and (10, 10).
  colour_run(*s, "object.gradient", js(R"({"ids": [22], "from": [60, 410], "to": [70, 420]})"));
  // Points are given in page coordinates and stored in the item's own: 60 - 50 - 10 = 0 and 410 -
  // 400 - 10 = 0, and likewise 70 and 420 both become 10.
  EXPECT_EQ(vector_of(22), "0,0-10,10");
  colour_run(*s, "object.gradient", js(R"({"ids": [41], "from": [0, 0], "to": [100, 100]})"));
  // Page points cannot be carried into this item's coordinates without an inverse, so no vector is
  // stored. The swatch needs no such step and is still set, reusing the one from the first row.
  EXPECT_EQ(vector_of(41), "none");
  EXPECT_EQ(d.document->item(ItemId{41})->fill.swatch, "Gradient");
  // An id that is not in the document gives null here, not a refusal message.
  EXPECT_EQ(colour_run(*s, "object.gradient", js(R"({"ids": [999]})")), "null");
  EXPECT_TRUE(d.document->check());
}

// Random runs of the four colour commands with random colours, targets and selections, with undo and
// redo: the document check passes, a refusal changes nothing, undoing everything gives back the start.
TEST(ColourRandom, CommandsWithUndoAndRedo) {
  // The parameters are not matched to commands: any entry may go with any command, so runs mix
  // successes, refusals and keys the command has no use for.
  constexpr std::string_view params[] = {
      R"({"color": [255, 0, 0]})", R"({"color": {"c": 1, "m": 0, "y": 0, "k": 0}, "target": "stroke"})",
      R"({"color": "#abc", "text": true})", R"({"color": [1e300, 0, 0]})", R"({"color": "#abc", "ids": [22, 999]})",
      R"({"kind": "radial"})", R"({"reverse": true, "from": [0, 0], "to": [5, 5]})",
      R"({"stops": [{"color": "#f00", "location": 50}, {"color": "#0f0", "location": 10}], "angle": 45})",
      R"({"name": "Listed"})", R"({"swatch": "R=255 G=0 B=0", "name": "Red"})", R"({"name": "[None]"})", "{}"};
  constexpr std::string_view commands[] = {"object.color", "object.gradient", "swatch.addToSwatches", "swatch.create"};
  // The seed is ignored, so all runs begin with the same document and differ only through the
  // random numbers drawn in step.
  const auto start = [](std::uint32_t) { return colour_session(); };
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    DocState& d = *s.active_doc();
    const std::uint32_t what = rng() % 10;
    // Two values in ten go to the undo history, 8 and 9 choosing the direction. Returning nullopt
    // tells the runner that there is no command to execute in this step.
    if (what >= 8) {
      test::text_undo_step(d, what == 9);
      return std::nullopt;
    }
    d.selection = Selection{};
    if (rng() % 2) {
      // Offsets run from 0 to 11, which covers both ends of the 11 characters of "Hello world".
      // They are drawn separately, so carets and reversed ranges such as 7 to 3 occur too.
      d.selection.text = TextSel{StoryId{1}, rng() % 12, rng() % 12, ItemId{10}, std::nullopt};
    } else {
      // The first id is one of 10, 20, 30, 40 and 50; item 22 is added each time so that an item
      // inside nested groups takes part.
      d.selection.items = {ItemId{10 + 10 * (rng() % 5)}, ItemId{22}};
    }
    const std::string_view command = commands[rng() % std::size(commands)];
    const std::string_view p = params[rng() % std::size(params)];
    return test::RandomCommand{std::string(command), js(p)};
  };
  test::random_command_runs({.seeds = 10, .steps = 40, .undo_all_to_start = true}, start, step);
}

}  // namespace
}  // namespace qv
