// The object command table and the flag, fill-and-stroke, label and layer commands, run through
// Session::execute over the program's registry on the text command tests' document.
#include "engine/object/commands.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "random_run.hpp"
#include "text_document.hpp"

namespace qv {
namespace {

using test::js;

// Each call builds a fresh session around its own document, so no test sees another's edits. The
// preference is set before the document is added, so the document is never open in this session
// with smart text reflow on.
std::unique_ptr<Session> object_session(Document doc = test::text_document()) {
  auto s = std::make_unique<Session>();
  s->prefs.smart_text_reflow = false;
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Folds both outcomes into one string, so a test can compare either with a single literal: the
// error's message on failure, the result as compact JSON on success. A command with nothing to
// report yields the text "null", as object.unlockAll does below.
std::string object_run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Looks the item up in the document the session holds at this moment. An edit puts another
// document in its place, so call this again after every command, and copy the item if its old
// state is needed later. The id must exist, because the result is dereferenced unchecked.
const Item& object_item(const Session& s, std::uint64_t id) { return *s.active_doc()->document->item(ItemId{id}); }

// Pins the table's length and the place of ten sample records, so adding, removing or moving a
// record shows up here even if its own row is not among the samples.
TEST(ObjectCommandTable, RecordsInOrder) {
  const std::vector<CommandSpec> specs = cmd::object::specs();
  ASSERT_EQ(specs.size(), 67u);
  const struct {
    std::size_t position;
    std::string_view name, label;
    std::optional<std::string_view> shortcut;
    std::vector<std::string_view> menu;
    bool recorded, undoable;
  } rows[] = {
      {1, "frame.create", "Create Frame", std::nullopt, {}, true, true},
      {7, "transform.again", "Transform Again", "Cmd+Alt+3", {"Object", "Transform Again"}, true, true},
      {13, "transform.info", "Transform Values", std::nullopt, {}, false, false},
      {24, "object.showAll", "Show All on Spread", "Cmd+Alt+3", {"Object"}, true, true},
      {34, "object.exportOptions", "Object Export Options…", std::nullopt, {"Object"}, true, true},
      {43, "object.textWrap", "Text Wrap", "Cmd+Alt+W", {"Window"}, true, true},
      {56, "tool.polygonSettings", "Polygon Settings…", std::nullopt, {}, true, false},
      {64, "object.altText", "Object Export Options", std::nullopt, {"Object"}, true, true},
      {66, "object.findByLabel", "Find by Script Label", std::nullopt, {}, false, false},
      {67, "object.setLayer", "Move to Layer", std::nullopt, {}, true, true},
  };
  for (const auto& r : rows) {
    // Positions count from 1, hence the subtraction: row 34, object.exportOptions, is specs[33],
    // the record whose parameter text is compared after the loop.
    const CommandSpec& s = specs[r.position - 1];
    EXPECT_EQ(s.name, r.name) << r.position;
    EXPECT_EQ(s.label, r.label) << r.name;
    EXPECT_EQ(s.shortcut, r.shortcut) << r.name;
    EXPECT_EQ(s.menu, r.menu) << r.name;
    EXPECT_EQ(s.recorded, r.recorded) << r.name;
    EXPECT_EQ(s.undoable, r.undoable) << r.name;
  }
  EXPECT_EQ(specs[33].params,
            "{ids?, artifact?: bool (tagged PDF decoration), rasterize?: bool (EPUB/HTML image), "
            "align?: left|center|right|\"\", pageBreakBefore?: bool, altText?}");
  for (std::size_t p = 15; p <= 18; ++p) EXPECT_EQ(specs[p - 1].params, "{}") << p;
  // Looked up by name instead of by position, so this also shows that the last record of the table
  // can be found through the registry.
  EXPECT_EQ(find_command("object.setLayer")->params, "{layer, ids?}");
}

// An explicit object list stands in for an empty selection, but only with existing ids and never for
// locked objects.
TEST(ObjectCommands, IdsWaiveAnEmptySelection) {
  auto s = object_session();
  // A new session has nothing selected, so only the ids make this command available.
  EXPECT_EQ(object_run(*s, "object.lock", R"({"ids": [10]})"), R"({"changed":1})");
  EXPECT_TRUE(object_item(*s, 10).locked);
  // One unknown id is enough to refuse the whole list while nothing is selected, even though item
  // 10 exists. With a selection the same kind of id is let through and counted, as
  // TargetsAndCounts shows.
  EXPECT_EQ(object_run(*s, "object.lock", R"({"ids": [10, 999]})"),
            "command `object.lock` is not available right now: no object with id 999");
  EXPECT_EQ(object_run(*s, "object.hide", "{}"), "command `object.hide` is not available right now: nothing selected");
  // has_doc records run on an empty selection.
  EXPECT_EQ(object_run(*s, "object.setFlags", R"({"ids": [30], "hidden": true})"), R"({"changed":1})");
  // Every selected object locked: never waived.
  s->active_doc()->selection.items = {ItemId{10}};
  // Item 30 is unlocked and named explicitly, yet the selection decides: it holds only item 10,
  // which the first command of this test locked.
  EXPECT_EQ(object_run(*s, "object.swapFillStroke", R"({"ids": [30]})"),
            "command `object.swapFillStroke` is not available right now: the selected objects are locked");
  // A selection holding only an id the document lacks gets the same answer as a locked one, since
  // neither contains an object that could be edited.
  s->active_doc()->selection.items = {ItemId{999}};
  EXPECT_EQ(object_run(*s, "object.swapFillStroke", "{}"),
            "command `object.swapFillStroke` is not available right now: the selected objects are locked");
}

// The reported count is the number of usable ids in the request, not of items that really changed:
// the missing 999 counts as 1 with nothing locked, and 20 given twice counts as 2.
TEST(ObjectCommands, TargetsAndCounts) {
  // In the first row the string "10", the fraction 5.5 and the negative -1 are passed over, which
  // leaves 30 and a count of 1. An empty ids list means no targets and does not fall back to the
  // selection; leaving ids out does, so "{}" locks the selected item 41.
  const struct {
    std::string_view name, params, result;
    std::vector<std::uint64_t> locked;  // items locked after
  } cases[] = {
      {"object.lock", R"({"ids": ["10", 5.5, -1, 30]})", R"({"changed":1})", {30}},
      {"object.lock", R"({"ids": []})", R"({"changed":0})", {}},
      {"object.lock", R"({"ids": [999]})", R"({"changed":1})", {}},
      {"object.lock", R"({"id": 22})", R"({"changed":1})", {22}},
      {"object.lock", R"({"ids": [20, 20]})", R"({"changed":2})", {20}},
      {"object.lock", "{}", R"({"changed":1})", {41}},
      {"object.setFlags", R"({"ids": [10], "hidden": "yes", "locked": 1})", R"({"changed":1})", {}},
  };
  for (const auto& c : cases) {
    auto s = object_session();
    DocState& d = *s->active_doc();
    // With an existing item selected the command is available whatever the ids say, so the row
    // naming 999 reaches the handler instead of being refused beforehand.
    d.selection.items = {ItemId{41}};
    // Copied by value after the selection is set, because d refers to the live state that the
    // command is about to change.
    const std::uint64_t revision = d.revision;
    EXPECT_EQ(object_run(*s, c.name, c.params), c.result) << c.params;
    // Locking clears the selection, which raises the revision even when nothing was locked; setting
    // flags that are no flags changes neither, and leaves it.
    EXPECT_EQ(d.revision, revision + (c.name == "object.setFlags" ? 0 : 1)) << c.params;
    // Goes through unnamed items as well, so a lock that lands on the wrong item fails the row
    // just as a missing one does.
    for (const std::uint64_t id : {10, 20, 22, 30, 40, 41, 50}) {
      const bool locked = std::find(c.locked.begin(), c.locked.end(), id) != c.locked.end();
      EXPECT_EQ(object_item(*s, id).locked, locked) << c.params << " item " << id;
    }
  }
}

// Follows one session through a chain of commands in which each step relies on the locks,
// visibility and selection left by the one before, so the order of the blocks matters.
TEST(ObjectCommands, LockHideAndTheirUndoing) {
  auto s = object_session();
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{10}, ItemId{30}};
  EXPECT_EQ(object_run(*s, "object.lock", "{}"), R"({"changed":2})");
  EXPECT_TRUE(d.selection.empty());
  // Locking has just emptied the selection, so these ids carry the command alone. Item 22 is a
  // group member and item 60 a parent item, the two kinds that object.unlockAll passes over below.
  EXPECT_EQ(object_run(*s, "object.lock", R"({"ids": [22, 60]})"), R"({"changed":2})");
  EXPECT_TRUE(object_item(*s, 60).locked);
  // Unlocking reaches the top-level items of every document spread, not members or parent items.
  EXPECT_EQ(object_run(*s, "object.unlockAll", "{}"), "null");
  EXPECT_FALSE(object_item(*s, 10).locked);
  EXPECT_FALSE(object_item(*s, 30).locked);
  EXPECT_TRUE(object_item(*s, 22).locked);
  EXPECT_TRUE(object_item(*s, 60).locked);

  // Hiding without ids needs a selection, and the earlier lock cleared it.
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(object_run(*s, "object.hide", "{}"), R"({"changed":1})");
  EXPECT_TRUE(object_item(*s, 40).hidden);
  EXPECT_TRUE(d.selection.empty());
  EXPECT_EQ(object_run(*s, "object.showAll", "{}"), "null");
  EXPECT_FALSE(object_item(*s, 40).hidden);
  // Five commands have edited the document so far: two locks, unlockAll, hide and showAll. The
  // selections assigned directly in between add no undo step.
  ASSERT_EQ(d.history.undo.size(), 5u);
  EXPECT_EQ(d.history.undo.back().label, "Show All on Spread");

  // Showing and locking at once empties the selection; showing alone keeps it.
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(object_run(*s, "object.setFlags", R"({"ids": [40], "hidden": false, "locked": true})"), R"({"changed":1})");
  EXPECT_TRUE(d.selection.empty());
  EXPECT_TRUE(object_item(*s, 40).locked);
  d.selection.items = {ItemId{40}};
  // The selected item is locked at this point and the command still runs, unlike
  // object.swapFillStroke, which refuses such a selection. Without that, a locked item could not
  // be unlocked through its own flag.
  EXPECT_EQ(object_run(*s, "object.setFlags", R"({"hidden": false, "locked": false})"), R"({"changed":1})");
  EXPECT_EQ(d.selection.items, std::vector{ItemId{40}});
  EXPECT_FALSE(object_item(*s, 40).locked);
}

TEST(ObjectCommands, SwapAndDefaultFillAndStroke) {
  Document doc = test::text_document();
  doc.layers.push_back(Layer{});
  doc.layers.back().id = LayerId{2};
  doc.layers.back().locked = true;
  // Every item prepared here gets an overprinting fill and a stroke tint of 1, so the checks can
  // tell what a swap exchanges (swatch and tint) from what stays with the fill (overprint).
  const auto set = [&](std::uint64_t id, std::string fill, float fill_tint, std::string stroke, double weight) {
    Item& it = *doc.item_mut(ItemId{id});
    it.fill.swatch = std::move(fill);
    it.fill.tint = fill_tint;
    it.fill.overprint = true;
    it.stroke.swatch = std::move(stroke);
    it.stroke.tint = 1;
    it.stroke.weight = weight;
  };
  set(10, "[Paper]", 0.5f, "[None]", 0);
  set(30, "[None]", 1, "[Black]", 0);
  set(40, "[Paper]", 1, "[Black]", 3);
  // Three kinds of lock are set up here: on the item itself (40), on the enclosing group (20,
  // around 22) and on the layer (41). The first and the last keep an item from being swapped.
  doc.item_mut(ItemId{40})->locked = true;
  doc.item_mut(ItemId{20})->locked = true;  // its member 22 is named by its own id below
  set(22, "[Paper]", 1, "[None]", 2);
  set(41, "[Paper]", 1, "[None]", 2);
  doc.item_mut(ItemId{41})->layer = LayerId{2};  // a locked layer
  set(50, "[Paper]", 1, "[None]", 2);
  doc.item_mut(ItemId{50})->layer = LayerId{77};  // a layer the document lacks: unlocked
  auto s = object_session(std::move(doc));
  s->active_doc()->selection.items = {ItemId{10}};

  // Of the six ids, 40 is skipped for its own lock and 41 for its layer's, which leaves 10, 30, 22
  // and 50: a count of 4. Unlike in object.lock, skipped items are not counted.
  EXPECT_EQ(object_run(*s, "object.swapFillStroke", R"({"ids": [10, 30, 40, 22, 41, 50]})"), R"({"changed":4})");
  EXPECT_EQ(object_item(*s, 10).fill.swatch, "[None]");
  // The tints travel with their swatches: the fill had 0.5 and the stroke 1, and now they have
  // changed places.
  EXPECT_EQ(object_item(*s, 10).fill.tint, 1.0f);
  EXPECT_TRUE(object_item(*s, 10).fill.overprint);
  EXPECT_EQ(object_item(*s, 10).stroke.swatch, "[Paper]");
  EXPECT_EQ(object_item(*s, 10).stroke.tint, 0.5f);
  // The weight was 0, which would leave the newly gained [Paper] stroke without any width, so the
  // swap raises it to 1. Item 30 also had weight 0 but receives [None], and its weight stays 0.
  EXPECT_EQ(object_item(*s, 10).stroke.weight, 1.0);
  EXPECT_EQ(object_item(*s, 30).stroke.swatch, "[None]");
  EXPECT_EQ(object_item(*s, 30).stroke.weight, 0.0);
  EXPECT_EQ(object_item(*s, 40).fill.swatch, "[Paper]");  // locked
  EXPECT_EQ(object_item(*s, 22).fill.swatch, "[None]");   // its group's lock does not protect it
  EXPECT_EQ(object_item(*s, 41).fill.swatch, "[Paper]");  // on a locked layer
  EXPECT_EQ(object_item(*s, 50).fill.swatch, "[None]");

  // Twice is as before.
  const Item before = object_item(*s, 10);
  // The id is listed twice, so one command swaps the item twice and counts 2. The comparison
  // starts from the state after the first swap, where the weight is already 1, and not from the
  // original weight of 0.
  EXPECT_EQ(object_run(*s, "object.swapFillStroke", R"({"ids": [10, 10]})"), R"({"changed":2})");
  EXPECT_EQ(object_item(*s, 10).fill, before.fill);
  EXPECT_EQ(object_item(*s, 10).stroke, before.stroke);

  // Item 40 is still locked and is left out of the count. Item 30 came out of the swap with a
  // [Black] fill and a [None] stroke of weight 0, so all three values checked below have to
  // change.
  EXPECT_EQ(object_run(*s, "object.defaultFillStroke", R"({"ids": [30, 40]})"), R"({"changed":1})");
  EXPECT_EQ(object_item(*s, 30).fill.swatch, "[None]");
  EXPECT_EQ(object_item(*s, 30).stroke.swatch, "[Black]");
  EXPECT_EQ(object_item(*s, 30).stroke.weight, 1.0);
}

TEST(ObjectCommands, MatchAttributes) {
  Document doc = test::text_document();
  Item& source = *doc.item_mut(ItemId{40});
  source.fill.swatch = "[Paper]";
  source.opacity = 0.25f;
  source.wrap.mode = WrapMode::boundingBox;
  source.label = "source";
  // The target starts with a different wrap mode from the source, so finding boundingBox
  // afterwards proves that the mode was copied.
  doc.item_mut(ItemId{22})->wrap.mode = WrapMode::contour;
  auto s = object_session(std::move(doc));
  s->active_doc()->selection.items = {ItemId{41}};  // with a selection, a missing id is only counted
  // The count of 3 includes the source itself, item 40, and the absent 999; only item 22 can show
  // a difference.
  EXPECT_EQ(object_run(*s, "object.matchAttributes", R"({"from": 40, "ids": [22, 40, 999]})"), R"({"changed":3})");
  const Item& target = object_item(*s, 22);
  EXPECT_EQ(target.fill.swatch, "[Paper]");
  EXPECT_EQ(target.opacity, 0.25f);
  EXPECT_EQ(target.wrap.mode, WrapMode::boundingBox);  // the wrap comes too
  // The source's label is not among the copied attributes: the target keeps its own empty one.
  EXPECT_EQ(target.label, "");
  // The source id has to be a non-negative JSON integer. The real number 3.0 and the negative -1
  // get the same answer as leaving it out, whereas the well-formed but unknown 999 below gets a
  // different error.
  for (const std::string_view params : {R"({"from": 3.0, "ids": [22]})", R"({"from": -1, "ids": [22]})", R"({"ids": [22]})"}) {
    EXPECT_EQ(object_run(*s, "object.matchAttributes", params), "invalid parameters for `object.matchAttributes`: missing from")
        << params;
  }
  EXPECT_EQ(object_run(*s, "object.matchAttributes", R"({"from": 999, "ids": [22]})"), "no such item i999");
}

// Labels match only as a whole and in exact case: "price" on item 30 and "Price " with its
// trailing space on item 40 are not found. The search does reach the group member 22 and the
// parent item 60.
TEST(ObjectCommands, FindByLabel) {
  Document doc = test::text_document();
  doc.item_mut(ItemId{10})->label = "Price";
  doc.item_mut(ItemId{22})->label = "Price";
  doc.item_mut(ItemId{60})->label = "Price";
  doc.item_mut(ItemId{30})->label = "price";
  doc.item_mut(ItemId{40})->label = "Price ";
  auto s = object_session(std::move(doc));
  DocState& d = *s->active_doc();
  const DocPtr before = d.document;
  const std::size_t logged = s->command_log.size();
  EXPECT_EQ(object_run(*s, "object.findByLabel", R"({"label": "Price"})"), R"({"ids":[10,22,60]})");
  EXPECT_EQ(object_run(*s, "object.findByLabel", R"({"label": "none"})"), R"({"ids":[]})");
  // No label given: every item without one, members and parent items included.
  EXPECT_EQ(object_run(*s, "object.findByLabel", "{}"), R"({"ids":[20,21,41,50]})");
  // The command only reads: the session must still hold the same document as before, with no undo
  // step. The command log must not grow either, in keeping with the record's false flags in the
  // table test.
  EXPECT_EQ(d.document, before);
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_EQ(s->command_log.size(), logged);
}

TEST(ObjectCommands, SetLayer) {
  Document doc = test::text_document();
  doc.layers.push_back(Layer{});
  doc.layers.back().id = LayerId{2};
  auto s = object_session(std::move(doc));
  DocState& d = *s->active_doc();
  // Item 20 is a group, chosen to show that the move applies to the named item alone and does not
  // descend to member 22.
  d.selection.items = {ItemId{20}};
  EXPECT_EQ(object_run(*s, "object.setLayer", R"({"layer": 2})"), R"({"changed":1})");
  EXPECT_EQ(object_item(*s, 20).layer, LayerId{2});
  EXPECT_EQ(object_item(*s, 22).layer, LayerId{1});  // members keep their own
  // Taken after the successful move, so each refused request below must leave exactly this
  // document in place.
  const DocPtr before = d.document;
  // A negative number or a string is treated as if no layer had been given. Only a usable number
  // is looked up among the layers, so 5 gets an error that names it.
  const struct {
    std::string_view params, error;
  } cases[] = {
      {"{}", "invalid parameters for `object.setLayer`: missing layer"},
      {R"({"layer": -2})", "invalid parameters for `object.setLayer`: missing layer"},
      {R"({"layer": "2"})", "invalid parameters for `object.setLayer`: missing layer"},
      {R"({"layer": 5})", "invalid parameters for `object.setLayer`: no layer 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(object_run(*s, "object.setLayer", c.params), c.error) << c.params;
    EXPECT_EQ(d.document, before) << c.params;
  }
}

// Keeps the given order, which the suggestion test depends on. The fields after the name are set
// by position, so a change in the order of Swatch's members has to be followed here.
std::vector<Swatch> object_swatches(std::initializer_list<std::string_view> names) {
  std::vector<Swatch> out;
  for (const std::string_view n : names) out.push_back(Swatch{std::string(n), {}, false, true, false});
  return out;
}

// Only an exact name is accepted. Anything else is refused, and a looser comparison then serves
// just to find a suggestion: " [[BLACK]] " loses its spaces and brackets and is folded to "black",
// which is also what "[Black]" becomes.
TEST(ObjectCommands, KnownSwatchAndItsSuggestion) {
  const std::vector<Swatch> swatches = object_swatches({"[None]", "[Black]", "Été Rouge", "ΟΔΟΣ"});
  // Calls the check directly, without a session. The last two arguments reappear in the message as
  // the command's name and the parameter at fault.
  const auto message = [&](std::span<const Swatch> list, std::string_view name) -> std::string {
    const EngineResult<void> r = cmd::object::known_swatch(list, name, "object.fill", "swatch");
    return r ? "ok" : r.error().message();
  };
  // Ends every refusal, whether or not a suggestion comes before it.
  const std::string tail = "; create one with `swatch.create` and use its returned name";
  const struct {
    std::string_view name, expected;
  } cases[] = {
      {"[Black]", "ok"},
      {"black", "no swatch named `black` (did you mean `[Black]`?)"},
      {" [[BLACK]] ", "no swatch named ` [[BLACK]] ` (did you mean `[Black]`?)"},
      {"été rouge", "no swatch named `été rouge` (did you mean `Été Rouge`?)"},
      {"[οδος]", "no swatch named `[οδος]` (did you mean `ΟΔΟΣ`?)"},  // the final sigma folds alike
      {"Blue", "no swatch named `Blue`"},
      {"", "no swatch named ``"},
  };
  for (const auto& c : cases) {
    const std::string want =
        c.expected == "ok" ? "ok" : "invalid parameters for `object.fill`: swatch: " + std::string(c.expected) + tail;
    EXPECT_EQ(message(swatches, c.name), want) << c.name;
  }
  // With no swatches at all there is nothing to suggest, so the message goes straight from the
  // name to the closing advice.
  EXPECT_EQ(message({}, "Black"), "invalid parameters for `object.fill`: swatch: no swatch named `Black`" + tail);
  // The first match in swatch order is suggested.
  EXPECT_EQ(message(object_swatches({"Teal", "[teal]"}), "TEAL"),
            "invalid parameters for `object.fill`: swatch: no swatch named `TEAL` (did you mean `Teal`?)" + tail);
}

// Swatch names fold as Python's str.lower folds them (full Unicode lower case, final sigma included).
TEST(ObjectCommands, SwatchNameFoldingMatchesPython) {
  const std::vector<std::string> names = {"[Black]", "ÉTÉ", "ΟΔΟΣ", "ΣΑΣ Α", "İSTANBUL", "ǅ",
                                          "ＡＢＣ",  "Ⅻ",   "ẞ",    "КИЇВ",  "Straße"};
  // The names travel as hex digits, so neither shell quoting nor Python's decoding of its
  // arguments can alter them. "É", for example, is the bytes C3 89 and is sent as c389.
  std::string hex_args;
  for (const std::string& n : names) {
    hex_args += ' ';
    for (const unsigned char c : n) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex_args += kDigits[c >> 4];
      hex_args += kDigits[c & 15];
    }
  }
  // The line break inside the quoted script is needed, because Python does not allow a for
  // statement to follow an import on the same line.
  const std::string command =
      "python3 -c 'import sys\nfor a in sys.argv[1:]: print(bytes.fromhex(a).decode().lower())'" + hex_args +
      " 2>/dev/null";
  // popen starts a shell, which succeeds even where python3 is absent. A missing interpreter, or a
  // script that fails while printing, shows only in the exit status that pclose returns.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) GTEST_SKIP() << "no python3";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pclose(pipe) != 0) GTEST_SKIP() << "no python3";
  std::vector<std::string> lowered;
  // Cuts the output into one entry per name. The output was gathered in full first, because fgets
  // may return a long line in pieces.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lowered.push_back(out.substr(start, end - start));
  }
  // Has to stop the test on a mismatch, since the loop below indexes lowered by the positions of
  // names.
  ASSERT_EQ(lowered.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(detail::to_lower(names[i]), lowered[i]) << names[i];
  // Fixed expectations, independent of Python's answer though reached only when it ran: a
  // word-final sigma, one code point growing into two, and a stray byte that is no valid UTF-8
  // turning into the replacement character.
  EXPECT_EQ(detail::to_lower("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(detail::to_lower("İ"), "i\u0307");
  EXPECT_EQ(detail::to_lower("a\xff"), "a\uFFFD");
}

TEST(ObjectCommands, Fill) {
  Document doc = test::text_document();
  doc.swatches = object_swatches({"[None]", "[Black]", "Crimson"});
  // Overprint and angle are given values that object.fill does not set, so the checks can show
  // that it leaves them alone.
  doc.item_mut(ItemId{10})->fill.overprint = true;
  doc.item_mut(ItemId{10})->fill.gradient_angle = 30;
  doc.item_mut(ItemId{40})->locked = true;
  doc.item_mut(ItemId{40})->fill = Fill{"[Black]", 0.5f, std::nullopt, std::nullopt, false};
  auto s = object_session(std::move(doc));
  DocState& d = *s->active_doc();
  d.selection.items = {ItemId{10}};
  EXPECT_EQ(object_run(*s, "object.fill", R"({"swatch": "Crimson"})"), R"({"changed":1})");
  EXPECT_EQ(object_item(*s, 10).fill.swatch, "Crimson");
  EXPECT_EQ(object_item(*s, 10).fill.tint, 1.0f);
  EXPECT_TRUE(object_item(*s, 10).fill.overprint);  // the rest of the fill stays
  EXPECT_EQ(object_item(*s, 10).fill.gradient_angle, 30);
  // Item 99 does not exist but is counted, as the selected item 10 already makes the command
  // available.
  EXPECT_EQ(object_run(*s, "object.fill", R"({"swatch": "[Black]", "tint": 0.25, "ids": [10, 40, 99]})"),
            R"({"changed":3})");
  EXPECT_EQ(object_item(*s, 40).fill.swatch, "[Black]");  // locked items change too
  EXPECT_EQ(object_item(*s, 40).fill.tint, 0.25f);
  // A tint alone keeps each item's swatch; null counts as absent.
  s->execute("object.fill", js(R"({"swatch": "Crimson", "ids": [10]})"));
  // The number 5 is no swatch name and is ignored, so this is a request for a tint alone. A tint
  // of 0 is a real value and must not be mistaken for a missing one.
  EXPECT_EQ(object_run(*s, "object.fill", R"({"tint": 0, "swatch": 5, "ids": [10, 40]})"), R"({"changed":2})");
  EXPECT_EQ(object_item(*s, 10).fill, (Fill{"Crimson", 0.0f, 30.0, std::nullopt, true}));
  EXPECT_EQ(object_item(*s, 40).fill.swatch, "[Black]");
  EXPECT_EQ(object_item(*s, 40).fill.tint, 0.0f);
  // A swatch given without a tint resets the tint to 1, here from the 0 set just before.
  EXPECT_EQ(object_run(*s, "object.fill", R"({"tint": null, "swatch": "[None]", "ids": [40]})"), R"({"changed":1})");
  EXPECT_EQ(object_item(*s, 40).fill.tint, 1.0f);

  const DocPtr before = d.document;
  const std::string tint_error = "invalid parameters for `object.fill`: `tint` is 0..1";
  const struct {
    std::string_view params;
    std::string error;
  } cases[] = {
      {"[]", "invalid parameters for `object.fill`: missing swatch"},
      {"{}", "invalid parameters for `object.fill`: missing swatch"},
      {R"({"swatch": 3, "tint": null})", "invalid parameters for `object.fill`: missing swatch"},
      {R"({"tint": 1.5, "swatch": "Nope"})", tint_error},  // the tint is checked first
      {R"({"tint": -0.01})", tint_error},
      {R"({"tint": "0.5"})", tint_error},
      {R"({"tint": 1e300})", tint_error},
      {R"({"swatch": "crimson"})",
       "invalid parameters for `object.fill`: swatch: no swatch named `crimson` (did you mean `Crimson`?); create "
       "one with `swatch.create` and use its returned name"},
  };
  // Every refusal must come before the first edit, so the session still holds the same document
  // after each row.
  for (const auto& c : cases) {
    EXPECT_EQ(object_run(*s, "object.fill", c.params), c.error) << c.params;
    EXPECT_EQ(d.document, before) << c.params;
  }
  Session empty;
  // The handler itself, past the availability check.
  const EngineResult<json::Value> no_doc = cmd::object::fill(empty, js(R"({"swatch": "Crimson", "ids": [1]})"));
  ASSERT_FALSE(no_doc);
  EXPECT_EQ(no_doc.error().message(), "no active document");
}

// Random runs of these commands with undo and redo: the document stays sound and every step undoes to
// the document before it.
TEST(ObjectCommands, RandomSequencesUndoToTheDocumentBefore) {
  // Rows without ids act on whatever the step function selected last, so the same command meets
  // different targets in the course of a run.
  const char* commands[][2] = {
      {"object.lock", R"({"ids": [10, 22]})"},      {"object.hide", "{}"},
      {"object.unlockAll", "{}"},                    {"object.showAll", "{}"},
      {"object.setFlags", R"({"locked": false})"},  {"object.swapFillStroke", "{}"},
      {"object.defaultFillStroke", R"({"ids": [30, 50]})"}, {"object.matchAttributes", R"({"from": 40})"},
      {"object.setLayer", R"({"layer": 1, "ids": [20]})"}, {"object.findByLabel", R"({"label": ""})"},
      {"object.arrange", R"({"to": "forward"})"},   {"object.sendToBack", "{}"},
      {"object.group", "{}"},                        {"object.ungroup", "{}"},
      {"object.content", R"({"type": "text"})"},     {"object.content", R"({"ids": [10, 22, 40, 50]})"},
      {"object.fit", R"({"mode": "fitFrameToContent"})"}, {"object.fit", R"({"mode": "none"})"},
      {"object.fittingOptions", R"({"fitting": "fillProportionally", "autoFit": true, "crop": 2})"},
  };
  // The seed is ignored: each run begins with the same document and differs only in its steps. The
  // graphic in item 40 gets a size of 30 by 20, which gives the fitting commands real proportions
  // to work with.
  const auto start = [](std::uint32_t) {
    Document doc = test::text_document();
    doc.item_mut(ItemId{40})->content.graphic()->size = {30, 20};
    return object_session(std::move(doc));
  };
  // Draws all its choices from the generator passed in, so a given seed repeats the same sequence.
  // An empty result means that this step changed only the selection and has no command to run.
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    DocState& d = *s.active_doc();
    if (rng() % 5 == 0) {
      d.selection.items.clear();
      // Each of the seven items is taken with a chance of one in three, so about 6 % of these
      // selections are empty. Group member 22 and parent item 60 can be picked too.
      for (const std::uint64_t id : {10, 22, 30, 40, 41, 50, 60}) {
        if (rng() % 3 == 0) d.selection.items.push_back(ItemId{id});
      }
      return std::nullopt;
    }
    const auto& [name, params] = commands[rng() % std::size(commands)];
    return test::RandomCommand{name, js(params)};
  };
  // Eight seeds of 40 steps make 320 steps, of which about a fifth only change the selection.
  test::random_command_runs({.seeds = 8, .steps = 40}, start, step);
}

}  // namespace
}  // namespace qv
