#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "item_fixtures.hpp"
#include "story_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// ---- Parent spreads ----

TEST(Parents, AddParent) {
  Document d;
  d.next_id = 40;
  d.settings.page_width = 500;
  const Margins m{1, 2, 3, 4};
  EXPECT_EQ(d.add_parent("A", "Parent", 0, 6, m), SpreadId{43});
  const Spread& s = *d.parents[0];
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_EQ(s.pages[0].id, PageId{41});
  EXPECT_EQ(s.pages[1].id, PageId{42});
  EXPECT_EQ(s.pages[0].side, PageSide::left);
  EXPECT_EQ(s.pages[1].side, PageSide::right);
  EXPECT_EQ(s.pages[0].x, 0);
  EXPECT_EQ(s.pages[1].x, 500);
  EXPECT_EQ(s.pages[0].columns.count, 1u);  // 0 taken as 1
  EXPECT_EQ(s.pages[0].columns.gutter, 6);
  EXPECT_EQ(s.pages[0].margins, m);
  EXPECT_EQ(s.parent, (ParentInfo{"A", "Parent", std::nullopt}));
  EXPECT_TRUE(s.items.empty());

  d.settings.facing_pages = false;
  d.next_id = 40;
  EXPECT_EQ(d.add_parent("B", "Single", 2, 0, m), SpreadId{42});
  ASSERT_EQ(d.parents[1]->pages.size(), 1u);
  EXPECT_EQ(d.parents[1]->pages[0].side, PageSide::single);
  EXPECT_EQ(d.parents[1]->pages[0].id, PageId{41});
}

Document three_pages() {
  Document d;
  Spread one = spread_with(1);
  one.pages[0].side = PageSide::right;
  Spread two = spread_with(2);
  two.pages[0].side = PageSide::left;
  two.pages[1].side = PageSide::right;
  d.spreads = {share(one), share(two)};
  d.next_id = 10;
  d.add_parent("A", "Parent", 1, 0, {});      // sp13, two pages
  d.settings.facing_pages = false;
  d.add_parent("B", "One", 1, 0, {});         // sp15, one page
  d.spreads.push_back(share(spread_with(0)));  // a spread without pages counts nothing
  return d;
}

TEST(Parents, ApplyParentAndGoverningPages) {
  Document d = three_pages();
  const Document snapshot = d;
  const std::size_t all[] = {0, 1, 2};
  ASSERT_TRUE(d.apply_parent(all, SpreadId{13}));
  EXPECT_EQ(d.parent_page_for(0), (std::pair<std::size_t, std::size_t>{0, 1}));  // right page: last
  EXPECT_EQ(d.parent_page_for(1), (std::pair<std::size_t, std::size_t>{0, 0}));  // left page: first
  EXPECT_EQ(d.parent_page_for(2), (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(d.parent_page_for(3), std::nullopt);
  EXPECT_FALSE(snapshot.spreads[0]->pages[0].parent);

  const std::size_t one[] = {1};
  ASSERT_TRUE(d.apply_parent(one, SpreadId{15}));
  EXPECT_EQ(d.parent_page_for(1), (std::pair<std::size_t, std::size_t>{1, 0}));  // a one-page parent
  ASSERT_TRUE(d.apply_parent(one, std::nullopt));
  EXPECT_EQ(d.parent_page_for(1), std::nullopt);

  const auto not_parent = d.apply_parent(one, SpreadId{7});
  EXPECT_EQ(not_parent.error().message(), "no parent sp7");
  EXPECT_EQ(d.apply_parent({}, SpreadId{7}).error().message(), "no parent sp7");
  EXPECT_TRUE(d.apply_parent({}, SpreadId{13}));

  const std::size_t partly[] = {1, 99};
  const auto past = d.apply_parent(partly, SpreadId{15});
  EXPECT_EQ(past.error(), DocError(DocError::NoSuchPage{99}));
  EXPECT_EQ(d.spreads[1]->pages[0].parent, SpreadId{15});  // the page before it changed

  // A parent id that no longer exists governs nothing.
  d.parents.pop_back();
  EXPECT_EQ(d.parent_page_for(1), std::nullopt);
}

TEST(Parents, NextPrefix) {
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> prefixes;  // none: a spread without a header
    std::string want;
  };
  std::vector<std::optional<std::string>> all_letters;
  for (char c = 'A'; c <= 'Z'; ++c) all_letters.push_back(std::string(1, c));
  const Case cases[] = {
      {"none", {}, "A"},
      {"A, B and D", {"A", "B", "D"}, "C"},
      {"longer and lower case do not count", {"AB", "a", std::nullopt}, "A"},
      {"all letters", all_letters, "P27"},
  };
  for (const Case& c : cases) {
    Document d;
    for (const auto& p : c.prefixes) {
      Spread s;
      if (p) s.parent = ParentInfo{*p, "", std::nullopt};
      d.parents.push_back(share(s));
    }
    EXPECT_EQ(d.next_parent_prefix(), c.want) << c.name;
  }
}

// ---- Repagination ----

// `n` loose pages of 612 × 792, each in a spread of its own, page k holding item 100 + k at its left
// edge + 10.
Document loose_pages(std::size_t n) {
  Document d;
  for (std::size_t k = 0; k < n; ++k) {
    d.spreads.push_back(share(spread_with(1, {rect_item(100 + k, {10, 10, 20, 20})}, 1000 + k)));
  }
  d.next_id = 5000;
  return d;
}

// The grouping as text: "[0R] [1L 2R]" with page ids from their item ids.
std::string grouping(const Document& d) {
  std::string out;
  for (const Shared<Spread>& s : d.spreads) {
    if (!out.empty()) out += ' ';
    out += '[';
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
      if (i) out += ' ';
      out += std::to_string(s->pages[i].id.value);
      out += "SLR"[static_cast<int>(s->pages[i].side)];
    }
    out += ']';
  }
  return out;
}

Document numbered(std::size_t n) {
  Document d = loose_pages(n);
  for (std::size_t k = 0; k < n; ++k) make_mut(d.spreads[k]).pages[0].id = PageId{k};
  return d;
}

TEST(Repaginate, Groupings) {
  struct Case {
    const char* name;
    std::size_t pages;
    bool facing, rtl;
    std::vector<Section> sections;
    std::string want;
  };
  const auto first = [](std::optional<std::uint32_t> number, std::size_t start = 0) {
    Section s;
    s.start = start;
    s.start_number = number;
    return std::vector<Section>{s};
  };
  const Case cases[] = {
      {"five facing pages", 5, true, false, {}, "[0R] [1L 2R] [3L 4R]"},
      {"six facing pages", 6, true, false, {}, "[0R] [1L 2R] [3L 4R] [5L]"},
      {"start number 2", 4, true, false, first(2), "[0L 1R] [2L 3R]"},
      {"start number 3", 3, true, false, first(3), "[0R] [1L 2R]"},
      {"no start number", 3, true, false, first(std::nullopt), "[0R] [1L 2R]"},
      {"first section later", 3, true, false, first(2, 2), "[0R] [1L 2R]"},
      {"right to left", 3, true, true, {}, "[0L] [1R 2L]"},
      {"single pages", 3, false, false, {}, "[0S] [1S] [2S]"},
  };
  for (const Case& c : cases) {
    Document d = numbered(c.pages);
    d.settings.facing_pages = c.facing;
    d.settings.right_to_left_binding = c.rtl;
    d.sections = c.sections;
    d.repaginate();
    EXPECT_EQ(grouping(d), c.want) << c.name;
  }
}

TEST(Repaginate, PlacesPagesAndCarriesItems) {
  Document d = numbered(3);
  d.settings.right_to_left_binding = true;
  make_mut(d.spreads[2]).pages[0].width = 500;
  // An item left of its page stays with it and keeps its offset.
  make_mut(d.spreads[1]).items.push_back(share(rect_item(200, {-50, 0, -40, 10})));
  const Document snapshot = d;
  d.repaginate();
  ASSERT_EQ(grouping(d), "[0L] [1R 2L]");
  const Spread& pair = *d.spreads[1];
  EXPECT_EQ(pair.pages[1].x, 0);    // page 2 on the left
  EXPECT_EQ(pair.pages[0].x, 500);  // page 1 at page 2's width
  // Items follow their pages; the later page's items come in front.
  ASSERT_EQ(pair.items.size(), 3u);
  EXPECT_EQ(pair.items[0]->id, ItemId{101});
  EXPECT_EQ(pair.items[0]->xf.e, 500);
  EXPECT_EQ(pair.items[1]->id, ItemId{200});
  EXPECT_EQ(pair.items[1]->xf.e, 500);
  EXPECT_EQ(pair.items[2]->id, ItemId{102});
  EXPECT_EQ(pair.items[2]->xf.e, 0);
  EXPECT_EQ(snapshot.spreads[1]->items[0]->xf.e, 0);  // the snapshot's items are not moved
  // New spread ids from the counter, in document order.
  EXPECT_EQ(d.spreads[0]->id, SpreadId{5001});
  EXPECT_EQ(d.spreads[1]->id, SpreadId{5002});
  EXPECT_EQ(d.next_id, 5002u);

  // Again without changes: the same grouping, new ids.
  d.repaginate();
  EXPECT_EQ(grouping(d), "[0L] [1R 2L]");
  EXPECT_EQ(d.spreads[0]->id, SpreadId{5003});

  // Without facing pages, every page alone at x = 0, whatever its size.
  d.settings.facing_pages = false;
  d.repaginate();
  EXPECT_EQ(grouping(d), "[0S] [1S] [2S]");
  for (const auto& s : d.spreads) EXPECT_EQ(s->pages[0].x, 0);
  // Item 200 stood left of page 1, over page 2 of the pair: it now goes with page 2.
  ASSERT_EQ(d.spreads[1]->items.size(), 1u);
  EXPECT_EQ(d.spreads[1]->items[0]->xf.e, 0);
  ASSERT_EQ(d.spreads[2]->items.size(), 2u);
  EXPECT_EQ(d.spreads[2]->items[0]->id, ItemId{200});
  EXPECT_EQ(d.spreads[2]->items[0]->xf.e, 500);
}

TEST(Repaginate, KeptSpreads) {
  // Loose pages 0, 1; a kept spread of three pages; loose pages 2, 3, 4; two kept spreads in a row.
  Document d = numbered(5);
  Spread kept = spread_with(3, {rect_item(300, {0, 0, 1, 1})}, 77);
  kept.allow_shuffle = false;
  for (std::size_t i = 0; i < 3; ++i) kept.pages[i].id = PageId{10 + i};
  Spread kept2 = spread_with(2, {}, 78);
  kept2.allow_shuffle = false;
  kept2.pages[0].id = PageId{20};
  kept2.pages[1].id = PageId{21};
  Spread kept3 = kept2;
  kept3.id = SpreadId{79};
  kept3.pages[0].id = PageId{30};
  kept3.pages[1].id = PageId{31};
  d.spreads.insert(d.spreads.begin() + 2, share(kept));
  d.spreads.push_back(share(kept2));
  d.spreads.push_back(share(kept3));
  // A one-page spread that does not shuffle is regrouped all the same.
  make_mut(d.spreads[0]).allow_shuffle = false;
  const Shared<Spread> kept_ptr = d.spreads[2];
  d.repaginate();
  EXPECT_EQ(grouping(d), "[0R] [1L 2R] [10S 11S 12S] [3L 4R] [20S 21S] [30S 31S]");
  EXPECT_EQ(d.spreads[2], kept_ptr);
  EXPECT_TRUE(d.spreads[0]->allow_shuffle);
}

TEST(Repaginate, ItemsOfASpreadWithoutPagesGoWithTheNearestPage) {
  Document d = numbered(2);
  Spread pageless;
  pageless.items.push_back(share(rect_item(400, {0, 0, 1, 1})));
  d.spreads.insert(d.spreads.begin(), share(pageless));  // before any page: the first page takes it
  d.spreads.push_back(share(pageless));                  // after: the last page before it
  make_mut(d.spreads.back()).items[0] = share(rect_item(401, {0, 0, 1, 1}));
  d.repaginate();
  EXPECT_EQ(grouping(d), "[0R] [1L]");
  std::set<std::uint64_t> ids;
  for (const ItemId id : d.all_items()) ids.insert(id.value);
  EXPECT_EQ(ids, (std::set<std::uint64_t>{100, 101, 400, 401}));
  EXPECT_EQ(d.page_of_item(ItemId{400}), 0u);
  EXPECT_EQ(d.page_of_item(ItemId{401}), 1u);

  // Without any loose page the spread stays as it is.
  Document alone;
  alone.spreads.push_back(share(pageless));
  alone.repaginate();
  ASSERT_EQ(alone.spreads.size(), 1u);
  EXPECT_EQ(alone.spreads[0]->items.size(), 1u);
}

// ---- New documents ----

TEST(NewDocuments, PresetsAgreeWithPaperconfAndUnits) {
  // Sizes in points as `paperconf -p NAME -s` (libpaper-utils 1.1.29) prints them, and the millimetre
  // sizes as `units -d 15 -t 'N mm' point` (GNU units 2.22) converts them.
  struct Case {
    const char* name;
    double width, height, tolerance;
  };
  const Case cases[] = {
      {"Letter", 612, 792, 0},
      {"Legal", 612, 1008, 0},
      {"Tabloid", 792, 1224, 0},
      {"Letter - Half", 396, 612, 0},  // paperconf: halfletter
      {"A3", 841.89, 1190.55, 0.005},
      {"A4", 595.276, 841.89, 0.0005},
      {"A5", 419.528, 595.276, 0.0005},
      {"A6", 297.638, 419.528, 0.0005},
      {"B5", 498.898, 708.661, 0.0005},
      {"A3", 841.889763779528, 1190.55118110236, 1e-9},
      {"A4", 595.275590551181, 841.889763779528, 1e-9},
      {"A5", 419.527559055118, 595.275590551181, 1e-9},
      {"A6", 297.637795275591, 419.527559055118, 1e-9},
      {"B5", 498.897637795276, 708.661417322835, 1e-9},
  };
  for (const Case& c : cases) {
    const auto p = NewDocument::from_preset(c.name);
    ASSERT_TRUE(p) << c.name;
    EXPECT_NEAR(p->width, c.width, c.tolerance) << c.name;
    EXPECT_NEAR(p->height, c.height, c.tolerance) << c.name;
  }
}

TEST(NewDocuments, Presets) {
  struct Case {
    const char* name;
    std::optional<const char*> found;
    Unit units;
    Intent intent;
  };
  const Case cases[] = {
      {"a4", "A4", Unit::millimeters, Intent::print},
      {"A4 ", std::nullopt, Unit::points, Intent::print},
      {"letter - half", "Letter - Half", Unit::picas, Intent::print},
      {"business card", "Business Card", Unit::picas, Intent::print},
      {"web 1920 \u00D7 1080", "Web 1920 \u00D7 1080", Unit::pixels, Intent::web},
      {"Web 1920 x 1080", std::nullopt, Unit::points, Intent::print},
      {"MOBILE 390 \u00D7 844", "Mobile 390 \u00D7 844", Unit::pixels, Intent::mobile},
      {"Tablet 1024 \u00D7 1366", "Tablet 1024 \u00D7 1366", Unit::pixels, Intent::mobile},
  };
  for (const Case& c : cases) {
    const auto p = NewDocument::from_preset(c.name);
    ASSERT_EQ(p.has_value(), c.found.has_value()) << c.name;
    if (!p) continue;
    EXPECT_EQ(p->title, "Untitled-1") << c.name;
    EXPECT_EQ(p->units, c.units) << c.name;
    EXPECT_EQ(p->intent, c.intent) << c.name;
    EXPECT_EQ(p->facing_pages, c.intent == Intent::print) << c.name;
    EXPECT_EQ(p->pages, 1u);
    EXPECT_EQ(p->gutter, 12);
    EXPECT_EQ(p->margins, (Margins{36, 36, 36, 36}));
    EXPECT_EQ(p->start_number, 1u);
    EXPECT_EQ(p->columns, 1u);
    EXPECT_FALSE(p->primary_text_frame);
  }
}

TEST(NewDocuments, FromPresets) {
  const Document letter = Document::new_(*NewDocument::from_preset("Letter"));
  EXPECT_EQ(letter.title, "Untitled-1");
  ASSERT_EQ(letter.spreads.size(), 1u);
  ASSERT_EQ(letter.spreads[0]->pages.size(), 1u);
  EXPECT_EQ(letter.spreads[0]->pages[0].side, PageSide::right);
  EXPECT_EQ(letter.settings.horizontal_units, Unit::picas);
  EXPECT_EQ(letter.settings.vertical_units, Unit::picas);
  EXPECT_TRUE(letter.settings.facing_pages);
  EXPECT_EQ(letter.settings.blend_space, BlendSpace::cmyk);
  ASSERT_EQ(letter.layers.size(), 1u);
  EXPECT_EQ(letter.layers[0].id, LayerId{1});
  EXPECT_EQ(letter.layers[0].name, "Layer 1");
  ASSERT_EQ(letter.parents.size(), 1u);
  EXPECT_GT(letter.parents[0]->id.value, 1u);
  EXPECT_EQ(letter.parents[0]->parent->prefix, "A");
  EXPECT_EQ(letter.parents[0]->parent->name, "Parent");
  EXPECT_EQ(letter.spreads[0]->pages[0].parent, letter.parents[0]->id);
  EXPECT_EQ(letter.sections.size(), 1u);
  EXPECT_EQ(letter.sections[0].start_number, 1u);
  EXPECT_EQ(letter.swatches, swatch::default_swatches());
  EXPECT_EQ(letter.text_variables.size(), 7u);
  EXPECT_EQ(letter.text_variables[1].name, "Creation Date");
  EXPECT_EQ(letter.text_variables[1].kind, VarKind(VarKind::CreationDate{"MM/dd/yy"}));
  ASSERT_EQ(letter.xref_formats.size(), 11u);
  EXPECT_EQ(letter.xref_formats[0], (XrefFormat{"Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />"}));
  EXPECT_EQ(letter.xref_formats[5], (XrefFormat{"Paragraph Number", "<paraNum />"}));
  EXPECT_EQ(letter.xref_formats[8], (XrefFormat{"Page Number", "page <pageNum />"}));
  EXPECT_EQ(letter.xref_formats[10].definition, "\"<partialPara delim=\":\" includeDelim=\"false\" />\"");
  EXPECT_GT(letter.created, 0);
  EXPECT_EQ(letter.modified, 0);
  EXPECT_TRUE(letter.stories.empty());
  EXPECT_FALSE(letter.settings.primary_story);

  const Document web = Document::new_(*NewDocument::from_preset("Web 1920 \u00D7 1080"));
  EXPECT_EQ(web.settings.horizontal_units, Unit::pixels);
  EXPECT_FALSE(web.settings.facing_pages);
  EXPECT_EQ(web.settings.blend_space, BlendSpace::rgb);
  EXPECT_EQ(web.spreads[0]->pages[0].side, PageSide::single);
}

TEST(NewDocuments, PagesColumnsAndPrimaryFrames) {
  NewDocument nd;
  nd.pages = 0;
  nd.columns = 0;
  nd.start_number = 0;
  const Document one = Document::new_(nd);
  ASSERT_EQ(one.spreads.size(), 1u);
  EXPECT_EQ(one.spreads[0]->pages.size(), 1u);
  EXPECT_EQ(one.spreads[0]->pages[0].columns.count, 1u);
  EXPECT_EQ(one.parents[0]->pages[0].columns.count, 1u);
  EXPECT_EQ(one.sections[0].start_number, 1u);

  nd.pages = 3;
  nd.columns = 0;
  nd.gutter = 9;
  nd.margins = {10, 20, 30, 40};  // top, bottom, inside, outside
  nd.primary_text_frame = true;
  const Document d = Document::new_(nd);
  ASSERT_EQ(d.spreads.size(), 2u);  // the first page alone on the right, then a pair
  EXPECT_EQ(d.spreads[0]->pages[0].side, PageSide::right);
  EXPECT_EQ(d.spreads[1]->pages.size(), 2u);
  std::vector<ItemId> frames;
  for (const auto& s : d.spreads) {
    for (const auto& it : s->items) frames.push_back(it->id);
  }
  ASSERT_EQ(frames.size(), 3u);
  ASSERT_TRUE(d.settings.primary_story);
  const Story& story = *d.story(*d.settings.primary_story);
  EXPECT_EQ(story.frames, frames);  // threaded in page order
  EXPECT_EQ(d.stories.size(), 1u);
  for (const ItemId f : frames) {
    const TextFrame* t = d.item(f)->content.text();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->story, story.id);
    EXPECT_EQ(t->options.columns, 1u);
    EXPECT_EQ(t->options.gutter, 9);
  }
  // Frame rectangles are the margin boxes: a right page has the inside margin on its left.
  const Item& first = *d.item(frames[0]);
  EXPECT_EQ(first.path, shapes::rectangle({30, 10, 612 - 40, 792 - 20}));
  // The second page is a left page at x = 0 of the second spread: outside margin on its left.
  EXPECT_EQ(d.item(frames[1])->path, shapes::rectangle({40, 10, 612 - 30, 792 - 20}));
  EXPECT_EQ(d.item(frames[2])->path, shapes::rectangle({612 + 30, 10, 2 * 612 - 40, 792 - 20}));

  // The counter holds the largest id given: the story made with the last frame (merged away since).
  std::uint64_t largest = 0;
  for (const auto& sp : d.spreads) {
    largest = std::max(largest, sp->id.value);
    for (const Page& p : sp->pages) largest = std::max(largest, p.id.value);
  }
  EXPECT_LT(largest, frames.back().value);
  EXPECT_EQ(d.next_id, frames.back().value + 1);
  EXPECT_EQ(check_message(story), "ok");
}

}  // namespace
}  // namespace qv
