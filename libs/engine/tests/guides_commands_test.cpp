// The ruler guide commands through the session over the program's registry: where a new guide goes,
// which guides may be moved or deleted, grids of guides and their limits, refusals that change no
// byte of the document, undo and redo, and guides kept by a saved file.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include "doc/new_document.hpp"
#include "engine/guides/commands.hpp"
#include "format/container.hpp"
#include "creation_fixture.hpp"

namespace qv {
namespace guides_test {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// A document of `pages` single 612 × 792 pages with 36 pt margins, all in document spread 0, and a
// second spread of one page; parent "A" has one page, parent "B" two (the document faces by then);
// layers 1 and 9001.
Document guides_document(std::size_t pages) {
  NewDocument settings;
  // One page more than asked for: the last page is not moved below and remains as spread 1. With
  // pages = 3, four pages are made, pages 1 and 2 join page 0, and the fourth stands alone.
  settings.pages = pages + 1;
  settings.facing_pages = false;
  Document doc = Document::new_(settings);
  for (std::size_t i = 1; i < pages; ++i) EXPECT_TRUE(doc.page_to_spread(i, 0));
  doc.settings.facing_pages = true;
  doc.add_parent("B", "Body", 1, 12, {36, 36, 36, 36});
  Layer second;
  second.id = LayerId{9001};
  second.name = "Guides";
  doc.layers.push_back(second);
  // The layer id 9001 is written by hand and not taken from the counter, so the counter is raised
  // to cover it.
  doc.next_id = std::max<std::uint64_t>(doc.next_id, 9001);
  return doc;
}

// The saved form serves as the measure of equality between two states of a document. A failed save
// gives an empty vector, but it has also failed the test by then, so two failures cannot pass as
// equal documents.
std::vector<std::uint8_t> bytes_of(const Document& doc) {
  auto b = format::save(doc);
  EXPECT_TRUE(b) << b.error().text();
  return b ? *b : std::vector<std::uint8_t>{};
}

// The reference points into the document the session holds at the moment of the call. The tests
// ask for it again after a command instead of keeping it across one.
const std::vector<Guide>& guides_on(const Session& s, std::size_t page, std::size_t spread = 0) {
  return doc_of(s).spreads[spread]->pages[page].guides;
}

// The command gives `want`; a refusal leaves every byte of the document and the history as they were.
::testing::AssertionResult gives(Session& s, std::string_view name, std::string_view params, std::string_view want) {
  // Both measures are taken before the command runs. The undo count is needed beside the bytes
  // because a refusal that recorded an empty step would leave the bytes equal.
  const std::vector<std::uint8_t> before = bytes_of(doc_of(s));
  const std::size_t steps = s.active_doc()->history.undo.size();
  const std::string got = run(s, name, params);
  if (got != want) return ::testing::AssertionFailure() << name << " " << params << " gave " << got;
  // The state is compared just for answers that begin with "invalid parameters". A success such as
  // "null" or an index may change the document, so callers check its effect themselves.
  if (got.starts_with("invalid parameters") &&
      (bytes_of(doc_of(s)) != before || s.active_doc()->history.undo.size() != steps)) {
    return ::testing::AssertionFailure() << name << " " << params << " changed the document";
  }
  return ::testing::AssertionSuccess();
}

// The cases share one session, so the indexes build up from case to case. The pages lie side by
// side at 0, 612 and 1224. A position beyond either end goes to the nearest page, and 612 itself
// belongs to page 1, not page 0. A horizontal guide is placed by `at`, 0 when left out, and an
// explicit `page` wins over it. The spread guide at 1500 lies over page 2 and is still kept on
// page 0.
TEST(Guides, AddFindsItsPage) {
  auto s = session_on(guides_document(3));
  struct Case {
    const char* params;
    const char* result;
    std::size_t page;  // where the guide went
  };
  const Case cases[] = {
      {R"({"orientation": "vertical", "position": 5000})", R"({"index":0,"page":2})", 2},
      {R"({"orientation": "vertical", "position": -100})", R"({"index":0,"page":0})", 0},
      {R"({"orientation": "vertical", "position": 612})", R"({"index":0,"page":1})", 1},
      {R"({"orientation": "horizontal", "position": 100})", R"({"index":1,"page":0})", 0},
      {R"({"orientation": "horizontal", "position": 100, "at": 700})", R"({"index":1,"page":1})", 1},
      {R"({"orientation": "horizontal", "position": 100, "at": 700, "page": 2})", R"({"index":1,"page":2})", 2},
      // A vertical guide ignores `at`, even when it is not a number.
      {R"({"orientation": "vertical", "position": 10, "at": "x"})", R"({"index":2,"page":0})", 0},
      {R"({"orientation": "vertical", "position": 1500, "spreadGuide": true, "liquid": true})",
       R"({"index":3,"page":0})", 0},
  };
  // The loop stops at the first failure, because a guide that is missing or on the wrong page
  // would shift the indexes expected by the later cases.
  for (const Case& c : cases) {
    ASSERT_TRUE(gives(*s, "guide.add", c.params, c.result));
  }
  const Guide& spread_guide = guides_on(*s, 0).back();
  EXPECT_TRUE(spread_guide.spread);
  EXPECT_FALSE(spread_guide.liquid) << "a spread guide is never liquid";
  EXPECT_EQ(spread_guide.layer, LayerId{1}) << "new guides join the active layer";
  // Page 1 already holds the vertical guide at 612 and the horizontal one added with `at` 700,
  // hence index 2. Without `spreadGuide` the liquid flag is kept.
  ASSERT_TRUE(gives(*s, "guide.add", R"({"orientation": "horizontal", "position": 7, "liquid": true, "page": 1})",
                    R"({"index":2,"page":1})"));
  EXPECT_TRUE(guides_on(*s, 1).back().liquid);
  EXPECT_EQ(guides_on(*s, 1).back().position, 7);

  // The active layer is session state and no parameter of the command, so it is set directly. The
  // plain number 1 for `spread` means a document spread, and the page in the answer counts from 0
  // within that spread.
  s->active_doc()->active_layer = LayerId{9001};
  ASSERT_TRUE(gives(*s, "guide.add", R"({"orientation": "horizontal", "position": 1, "spread": 1})",
                    R"({"index":0,"page":0})"));
  EXPECT_EQ(guides_on(*s, 0, 1).back().layer, LayerId{9001});
  // Parent spreads are reached by the object form of `spread`. A bare number could not tell parent
  // 0 from document spread 0.
  ASSERT_TRUE(gives(*s, "guide.add", R"({"orientation": "vertical", "position": 1, "spread": {"kind": "parent", "index": 0}})",
                    R"({"index":0,"page":0})"));
  EXPECT_EQ(doc_of(*s).parents[0]->pages[0].guides.size(), 1u);
}

// Since a refusal must leave the document as it was, the cases can share one session in any order.
// A wrong orientation is reported for `guide`, the other errors for `guide.add`. Parameters that
// are no object, such as [1], read as if the orientation were missing. Type and range are told
// apart: page 1.0 is no integer, although its value is whole, while page 5 is an integer without a
// page.
TEST(Guides, AddRefusals) {
  auto s = session_on(guides_document(2));
  const char* const orientation = "invalid parameters for `guide`: orientation: horizontal|vertical";
  struct Case {
    const char* params;
    std::string want;
  };
  const Case cases[] = {
      {R"({"orientation": "Vertical", "position": 1})", orientation},
      {R"({"position": 1})", orientation},
      {R"({"orientation": 1, "position": 1})", orientation},
      {"[1]", orientation},
      {R"({"orientation": "vertical"})", "invalid parameters for `guide.add`: missing position"},
      {R"({"orientation": "vertical", "position": "1"})",
       "invalid parameters for `guide.add`: `position` must be a finite number"},
      {R"({"orientation": "vertical", "position": null})",
       "invalid parameters for `guide.add`: `position` must be a finite number"},
      {R"({"orientation": "horizontal", "position": 1, "at": null})",
       "invalid parameters for `guide.add`: `at` must be a finite number"},
      {R"({"orientation": "vertical", "position": 1, "page": 5})", "invalid parameters for `guide.add`: no such page"},
      {R"({"orientation": "vertical", "position": 1, "page": 1.0})",
       "invalid parameters for `guide.add`: `page` must be a non-negative integer"},
      {R"({"orientation": "vertical", "position": 1, "spread": 7})", "invalid parameters for `guide.add`: no such spread"},
      {R"({"orientation": "vertical", "position": 1, "spread": -1})",
       "invalid parameters for `guide.add`: `spread` must be a non-negative integer"},
      {R"({"orientation": "vertical", "position": 1, "spread": {"kind": "parent", "index": 3}})",
       "invalid parameters for `guide.add`: no such spread"},
  };
  for (const Case& c : cases) EXPECT_TRUE(gives(*s, "guide.add", c.params, c.want));
}

TEST(Guides, MoveAndDeleteOnlyWhatIsEditable) {
  Document doc = guides_document(1);
  std::vector<Guide>& g = doc.spread_mut(SpreadRef::doc(0))->pages[0].guides;
  const auto guide = [](double at, std::optional<LayerId> layer, bool locked = false) {
    // The fields in order are orientation, position, spread, locked, layer and liquid. The three
    // booleans are easy to swap, since the compiler accepts them in any order.
    return Guide{Orientation::vertical, at, false, locked, layer, false};
  };
  // Index 0 has no layer, index 1 is locked itself, index 2 depends on the state of layer 9001,
  // and index 3 names a layer that does not exist. Just index 1 is refused while the layers are as
  // made.
  g = {guide(10, std::nullopt), guide(20, LayerId{1}, true), guide(30, LayerId{9001}), guide(40, LayerId{777})};
  struct LayerCase {
    const char* name;
    void (*set)(Layer&);
  };
  const LayerCase held[] = {
      {"hidden", [](Layer& l) { l.visible = false; }},
      {"locked", [](Layer& l) { l.locked = true; }},
      {"guides hidden", [](Layer& l) { l.show_guides = false; }},
  };
  const std::string refused = "the guide or its layer is locked or hidden";
  for (const LayerCase& c : held) {
    // Each case works on its own copy, so that one held state does not carry over into the next.
    // The flag is set on layers[1], which is layer 9001, the layer of the guide at index 2.
    Document d = doc;
    c.set(d.layers[1]);
    auto s = session_on(d);
    for (const char* name : {"guide.move", "guide.delete"}) {
      // One set of parameters serves both commands; the position matters to the move alone.
      EXPECT_TRUE(gives(*s, name, R"({"page": 0, "index": 2, "position": 5})",
                        "invalid parameters for `" + std::string(name) + "`: " + refused))
          << c.name;
    }
  }
  auto s = session_on(doc);
  struct Case {
    const char* name;
    const char* params;
    std::string want;
  };
  // The refusals come first and the three accepted moves last, all in one session. Here a page or
  // spread that does not exist is reported as "no such guide", unlike in guide.add, which names
  // the page or the spread.
  const Case cases[] = {
      {"guide.move", R"({"page": 0, "index": 1, "position": 5})", "invalid parameters for `guide.move`: " + refused},
      {"guide.delete", R"({"page": 0, "index": 1})", "invalid parameters for `guide.delete`: " + refused},
      {"guide.move", R"({"page": 0, "index": 4, "position": 5})", "invalid parameters for `guide.move`: no such guide"},
      {"guide.move", R"({"page": 1, "index": 0, "position": 5})", "invalid parameters for `guide.move`: no such guide"},
      {"guide.delete", R"({"page": 0, "index": 0, "spread": 9})", "invalid parameters for `guide.delete`: no such guide"},
      {"guide.move", R"({"index": 0, "position": 5})", "invalid parameters for `guide.move`: missing page"},
      {"guide.move", "[]", "invalid parameters for `guide.move`: missing page"},
      {"guide.move", R"({"page": 0, "position": 5})", "invalid parameters for `guide.move`: missing index"},
      {"guide.move", R"({"page": 0, "index": 2.0, "position": 5})",
       "invalid parameters for `guide.move`: `index` must be a non-negative integer"},
      {"guide.delete", R"({"page": -1, "index": 0})",
       "invalid parameters for `guide.delete`: `page` must be a non-negative integer"},
      {"guide.move", R"({"page": 0, "index": 0})", "invalid parameters for `guide.move`: missing position"},
      {"guide.move", R"({"page": 0, "index": 0, "position": true})",
       "invalid parameters for `guide.move`: `position` must be a finite number"},
      // Free, on a visible layer, and on a layer the document no longer has.
      {"guide.move", R"({"page": 0, "index": 0, "position": 11})", "null"},
      {"guide.move", R"({"page": 0, "index": 2, "position": 33})", "null"},
      {"guide.move", R"({"page": 0, "index": 3, "position": 44})", "null"},
  };
  for (const Case& c : cases) EXPECT_TRUE(gives(*s, c.name, c.params, c.want));
  // The locked guide at index 1 keeps its 20 between the moved ones, which also shows that a move
  // does not reorder the list.
  std::vector<double> at;
  for (const Guide& x : guides_on(*s, 0)) at.push_back(x.position);
  EXPECT_EQ(at, (std::vector<double>{11, 20, 33, 44}));
  EXPECT_EQ(guides_on(*s, 0)[0].orientation, Orientation::vertical) << "a move changes only the position";

  // After deleting index 0 the others answer to the indexes below theirs.
  ASSERT_TRUE(gives(*s, "guide.delete", R"({"page": 0, "index": 0})", "null"));
  // The list is now 20, 33, 44, so index 1 is the guide at 33. It moves to 34, then index 2 takes
  // away the 44. The locked 20 at index 0 is not touched by either.
  ASSERT_TRUE(gives(*s, "guide.move", R"({"page": 0, "index": 1, "position": 34})", "null"));
  ASSERT_TRUE(gives(*s, "guide.delete", R"({"page": 0, "index": 2})", "null"));
  at.clear();
  for (const Guide& x : guides_on(*s, 0)) at.push_back(x.position);
  EXPECT_EQ(at, (std::vector<double>{20, 34}));
}

TEST(Guides, DeleteAllAndList) {
  Document doc = guides_document(2);
  Spread& spread = *doc.spread_mut(SpreadRef::doc(0));
  // The first guide is locked itself, and the one on page 1 sits on a layer that is locked below.
  // Both would be refused by guide.delete, which makes the count given by guide.deleteAll
  // meaningful.
  spread.pages[0].guides = {Guide{Orientation::vertical, 5, false, true, LayerId{1}, false},
                            Guide{Orientation::horizontal, 6, true, false, std::nullopt, false}};
  spread.pages[1].guides = {Guide{Orientation::horizontal, 700.25, false, false, LayerId{9001}, true}};
  doc.layers[1].locked = true;
  doc.spread_mut(SpreadRef::parent(1))->pages[1].guides = {Guide{Orientation::vertical, 900, false, false, {}, false}};
  auto s = session_on(doc);
  // The expected text fixes the form of the answer: keys in alphabetical order, whole positions
  // written with ".0", and indexes that start again at 0 on every page, as guide.move and
  // guide.delete take them.
  EXPECT_TRUE(gives(*s, "guide.list", "{}",
                    R"([{"index":0,"orientation":"vertical","page":0,"position":5.0,"spread":false},)"
                    R"({"index":1,"orientation":"horizontal","page":0,"position":6.0,"spread":true},)"
                    R"({"index":0,"orientation":"horizontal","page":1,"position":700.25,"spread":false}])"));
  EXPECT_TRUE(gives(*s, "guide.list", R"({"spread": {"kind": "parent", "index": 1}})",
                    R"([{"index":0,"orientation":"vertical","page":1,"position":900.0,"spread":false}])"));
  EXPECT_TRUE(gives(*s, "guide.list", R"({"spread": 1})", "[]"));
  EXPECT_TRUE(gives(*s, "guide.list", R"({"spread": 2})", "invalid parameters for `guide.list`: no such spread"));
  // A value of the wrong type gets the longer message that names both accepted forms. A negative
  // number, as in the refusals of guide.add, gets the shorter one.
  EXPECT_TRUE(gives(*s, "guide.list", R"({"spread": "0"})",
                    "invalid parameters for `guide.list`: `spread` must be a non-negative integer or {kind: "
                    "doc|parent, index}"));
  EXPECT_EQ(s->active_doc()->history.undo.size(), 0u) << "listing is no step";

  EXPECT_TRUE(gives(*s, "guide.deleteAll", "{}", R"({"deleted":3})")) << "locked guides and locked layers too";
  // Without `spread` the command works on document spread 0. The second run finds nothing there,
  // and the guide on parent 1 is still present for the next call to delete.
  EXPECT_TRUE(gives(*s, "guide.deleteAll", "{}", R"({"deleted":0})"));
  EXPECT_TRUE(gives(*s, "guide.deleteAll", R"({"spread": {"kind": "parent", "index": 1}})", R"({"deleted":1})"));
  EXPECT_TRUE(gives(*s, "guide.deleteAll", R"({"spread": 5})", "invalid parameters for `guide.deleteAll`: no such spread"));
}

// Keeps the order in which the guides are stored and does not sort, so the comparisons below also
// check the order in which a grid creates them.
std::vector<double> positions(const std::vector<Guide>& guides, Orientation o) {
  std::vector<double> out;
  for (const Guide& g : guides) {
    if (g.orientation == o) out.push_back(g.position);
  }
  return out;
}

// A grid puts guides between its tracks and none at the outer edges: n tracks give n - 1 guides
// without a gutter and 2 * (n - 1) with one, and the gutter is 12 unless given. So 1000 rows and
// 1000 columns make 2 * 999 + 2 * 999 = 3996 guides on a page. One page is within the limit of
// 10000, but the three pages of the spread would need 11988. The gutter limit itself, 1000000, is
// accepted.
TEST(Guides, CreateGuides) {
  auto s = session_on(guides_document(3));
  const std::string bad = "invalid parameters for `layout.createGuides`: ";
  struct Case {
    const char* params;
    std::string want;
  };
  const Case cases[] = {
      {R"({"rows": 1, "columns": 1})", R"({"guides":0})"},
      {R"({"rows": 2.0})", bad + "`rows` must be an integer"},
      {R"({"rows": -1})", bad + "`rows` must be an integer"},
      {R"({"columns": null})", bad + "`columns` must be an integer"},
      {R"({"rows": 1001})", bad + "`rows` must not exceed 1000"},
      {R"({"rows": 2, "rowGutter": 1000000.5})", bad + "`rowGutter` must be between 0 and 1000000"},
      {R"({"rows": 2, "columnGutter": -0.5})", bad + "`columnGutter` must be between 0 and 1000000"},
      {R"({"rows": 2, "rowGutter": null})", bad + "`rowGutter` must be a finite number"},
      {R"({"rows": 2, "page": 3})", bad + "no such page"},
      {R"({"rows": 2, "page": "0"})", bad + "`page` must be a non-negative integer"},
      {R"({"rows": 2, "spread": 2})", bad + "no such spread"},
      {R"({"rows": 1000, "columns": 1000})", bad + "a single command may create at most 10000 guides"},
      {R"({"rows": 1000, "columns": 1000, "page": 1})", R"({"guides":3996})"},
      {R"({"rows": 2, "rowGutter": 1000000, "page": 0})", R"({"guides":2})"},
  };
  for (const Case& c : cases) EXPECT_TRUE(gives(*s, "layout.createGuides", c.params, c.want));
  // The count on page 1 comes from the one accepted large grid alone, and the empty page 2 shows
  // that `page` kept the grid off the other pages.
  EXPECT_EQ(guides_on(*s, 1).size(), 3996u);
  EXPECT_TRUE(guides_on(*s, 2).empty());
  // The gutter wider than the page: the cell is negative and the positions decrease.
  EXPECT_EQ(positions(guides_on(*s, 0), Orientation::horizontal), (std::vector<double>{-499604, 500396}));

  // Rows over the margin area 36 … 756, with and without a gutter, replacing what was there.
  ASSERT_TRUE(gives(*s, "layout.createGuides", R"({"rows": 3, "removeExisting": true, "page": 0})", R"({"guides":4})"));
  // The height of 720 less two gutters of 12 leaves 696, so a row is 232 high. The first gutter
  // runs from 36 + 232 = 268 to 280, the second from 280 + 232 = 512 to 524.
  EXPECT_EQ(positions(guides_on(*s, 0), Orientation::horizontal), (std::vector<double>{268, 280, 512, 524}));
  ASSERT_TRUE(gives(*s, "layout.createGuides", R"({"rows": 3, "rowGutter": 0, "removeExisting": true, "page": 0})",
                    R"({"guides":2})"));
  // Without a gutter a row is 720 / 3 = 240 high and each boundary needs one guide: 36 + 240 = 276
  // and 276 + 240 = 516.
  EXPECT_EQ(positions(guides_on(*s, 0), Orientation::horizontal), (std::vector<double>{276, 516}));
  for (const Guide& g : guides_on(*s, 0)) {
    EXPECT_EQ(g.layer, LayerId{1});
    EXPECT_FALSE(g.locked || g.spread || g.liquid);
  }
  // "Page" is not "page": the margins.
  ASSERT_TRUE(gives(*s, "layout.createGuides",
                    R"({"columns": 2, "columnGutter": 0, "removeExisting": true, "page": 2, "fitTo": "Page"})",
                    R"({"guides":1})"));
  // Vertical positions are measured from the start of the spread, so the page's own 306 is added
  // to 1224, where page 2 begins.
  EXPECT_EQ(positions(guides_on(*s, 2), Orientation::vertical), (std::vector<double>{1224 + 306}));
  ASSERT_TRUE(gives(*s, "layout.createGuides",
                    R"({"columns": 2, "columnGutter": 0, "rows": 2, "removeExisting": true, "page": 2, "fitTo": "page"})",
                    R"({"guides":3})"));
  EXPECT_EQ(positions(guides_on(*s, 2), Orientation::vertical), (std::vector<double>{1224 + 306}));
  // Over the whole page a row is (792 - 12) / 2 = 390 high, which puts the gutter at 390 and 402.
  // With the single vertical guide that makes the three reported.
  EXPECT_EQ(positions(guides_on(*s, 2), Orientation::horizontal), (std::vector<double>{390, 402}));
  // Every page of the spread, in page order.
  ASSERT_TRUE(gives(*s, "layout.createGuides", R"({"columns": 2, "removeExisting": true})", R"({"guides":6})"));
  // The margin area of page 1 starts at 612 + 36 = 648 and is 540 wide, so a column is (540 - 12)
  // / 2 = 264 wide and the gutter runs from 912 to 924. The exact list also shows that the 1998
  // vertical guides from the large grid are gone.
  EXPECT_EQ(positions(guides_on(*s, 1), Orientation::vertical), (std::vector<double>{612 + 300, 612 + 312}));
}

TEST(Guides, GridAreaOfALeftPage) {
  Document doc = guides_document(1);
  Page& p = doc.spread_mut(SpreadRef::doc(0))->pages[0];
  p.side = PageSide::left;
  // The third margin is the inside one. On a left page it lies at the right edge, so the area ends
  // at 612 - 54 = 558.
  p.margins = {36, 36, 54, 36};
  auto s = session_on(doc);
  // Two columns without a gutter split 36 … 558 at 297; a right page would have split 54 … 576.
  ASSERT_TRUE(gives(*s, "layout.createGuides", R"({"columns": 2, "columnGutter": 0})", R"({"guides":1})"));
  EXPECT_EQ(positions(guides_on(*s, 0), Orientation::vertical), (std::vector<double>{297}));
}

TEST(Guides, GridGeometryOutOfRange) {
  const std::string bad = "invalid parameters for `layout.createGuides`: ";
  // Finite by itself, but twice this value is beyond the largest double, about 1.8e308. The cases
  // use that to overflow at chosen points of the calculation.
  constexpr double huge = 1.5e308;
  struct Case {
    const char* name;
    void (*set)(Page&);
    const char* params;
    std::string want;
  };
  // In the first case the bottom edge, height minus a negative margin, is already infinite. In the
  // second both edges are finite, about -1.5e308 and 1.5e308, and it is their distance that
  // overflows, hence the other message. The third has the same page, but fitting to the page
  // leaves the margins out, and a width of 1.5e308 can still be divided.
  const Case cases[] = {
      {"bottom beyond the largest number", [](Page& p) { p.height = huge, p.margins.bottom = -huge; },
       R"({"rows": 2})", bad + "guide geometry must be finite and within the supported range"},
      {"a span past the largest number", [](Page& p) { p.width = huge, p.margins.inside = -huge; },
       R"({"columns": 2})", bad + "guide geometry is outside the supported range"},
      {"a page beyond the largest number", [](Page& p) { p.width = huge, p.margins.inside = -huge; },
       R"({"columns": 2, "fitTo": "page"})", R"({"guides":2})"},
  };
  for (const Case& c : cases) {
    Document doc = guides_document(1);
    c.set(doc.spread_mut(SpreadRef::doc(0))->pages[0]);
    auto s = session_on(doc);
    EXPECT_TRUE(gives(*s, "layout.createGuides", c.params, c.want)) << c.name;
  }
  // Zero tracks must give zero guides: the number of gaps, count - 1, would wrap around in
  // unsigned arithmetic.
  EXPECT_EQ(cmd::guides::guide_count(0, 12), 0u);
  EXPECT_EQ(cmd::guides::guide_count(1000, 0), 999u);
  // Infinite or NaN input gives no value instead of a list with unusable positions.
  EXPECT_FALSE(cmd::guides::grid_positions(2, 0, std::numeric_limits<double>::infinity(), 0));
  EXPECT_FALSE(cmd::guides::grid_positions(2, 0, 1, std::numeric_limits<double>::quiet_NaN()));
  // One track has no inner boundary, so the answer is an empty list even with an infinite extent.
  // Count 1 is a success and not a refusal.
  EXPECT_EQ(*cmd::guides::grid_positions(1, 0, std::numeric_limits<double>::infinity(), 0), std::vector<double>{});
}

TEST(Guides, UndoRedoAndTheSavedFile) {
  auto s = session_on(guides_document(2));
  // The steps build on each other. Position 650 falls on page 1 and becomes its index 0, which the
  // move then takes. The spread guide and the grid both go to page 0, so index 2 there exists when
  // it is deleted. Spread 1 has no guides, which makes the last step one that changes nothing.
  const char* const steps[][2] = {
      {"guide.add", R"({"orientation": "vertical", "position": 650})"},
      {"guide.add", R"({"orientation": "horizontal", "position": 40.5, "spreadGuide": true})"},
      {"guide.move", R"({"page": 1, "index": 0, "position": 660})"},
      {"layout.createGuides", R"({"rows": 4, "columns": 3, "page": 0})"},
      {"guide.delete", R"({"page": 0, "index": 2})"},
      {"guide.add", R"({"orientation": "vertical", "position": 3, "spread": {"kind": "parent", "index": 0}})"},
      {"guide.deleteAll", R"({"spread": 1})"},
  };
  for (const auto& [name, params] : steps) {
    const std::vector<std::uint8_t> before = bytes_of(doc_of(*s));
    const std::string got = run(*s, name, params);
    ASSERT_FALSE(got.starts_with("invalid")) << name << " " << got;
    const std::vector<std::uint8_t> after = bytes_of(doc_of(*s));
    // Without this exit the undo below would take back the step before, since a command that
    // changed nothing has recorded none.
    if (after == before) {
      // Nothing to delete: no step either.
      EXPECT_EQ(std::string_view(name), "guide.deleteAll");
      continue;
    }
    ASSERT_TRUE(s->execute("edit.undo", test::js("{}")));
    EXPECT_EQ(bytes_of(doc_of(*s)), before) << "undo of " << name;
    // The redo is more than a check: it puts the result back, so the next step finds the guides it
    // refers to.
    ASSERT_TRUE(s->execute("edit.redo", test::js("{}")));
    EXPECT_EQ(bytes_of(doc_of(*s)), after) << "redo of " << name;
    EXPECT_TRUE(doc_of(*s).check()) << name;
  }
  // Taken from the document in memory before it is saved, as the reference for the one read back
  // from the file. The parent is listed separately because guide.list answers for one spread at a
  // time.
  const std::string list0 = run(*s, "guide.list", "{}");
  const std::string list_parent = run(*s, "guide.list", R"({"spread": {"kind": "parent", "index": 0}})");
  ASSERT_NE(list0, "[]");

  // The process id in the name keeps test processes that run at the same time from using one
  // another's file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qv_guides_" + std::to_string(::getpid()) + ".quorvel");
  ASSERT_EQ(run(*s, "file.save", R"({"path": ")" + file.string() + R"("})").find("invalid"), std::string::npos);
  const std::string opened = run(*s, "file.open", R"({"path": ")" + file.string() + R"("})");
  // Removed before the result is checked, so a failed assertion on the opening does not leave the
  // file behind.
  std::filesystem::remove(file);
  ASSERT_EQ(opened.find("invalid"), std::string::npos) << opened;
  // Opening adds a document to the session beside the first and does not replace it.
  ASSERT_EQ(s->docs.size(), 2u);
  EXPECT_EQ(run(*s, "guide.list", "{}"), list0);
  EXPECT_EQ(run(*s, "guide.list", R"({"spread": {"kind": "parent", "index": 0}})"), list_parent);
}

}  // namespace guides_test
}  // namespace qv
