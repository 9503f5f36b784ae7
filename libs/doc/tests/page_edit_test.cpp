#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/new_document.hpp"
#include "item_fixtures.hpp"

namespace qv {
namespace {

using namespace qv::testing;

// A document whose spreads hold the pages numbered in `layout` (page n has id n, is 600 + n wide and
// 800 + n tall, and carries item 100 + n: a 10 × 10 square 10 points in from its left edge). Spreads
// listed in `kept` keep their pages together. The counter stands at 1000.
Document paged(const std::vector<std::vector<std::uint64_t>>& layout, const std::vector<std::size_t>& kept = {}) {
  Document d;
  for (std::size_t s = 0; s < layout.size(); ++s) {
    Spread sp;
    sp.id = SpreadId{500 + s};
    for (const std::uint64_t n : layout[s]) {
      Page p = page_of_size(600.0 + double(n), 800.0 + double(n));
      p.id = PageId{n};
      p.margins = {1, 2, 3, double(n)};
      p.columns = {2, 5, std::nullopt};
      sp.pages.push_back(p);
    }
    layout_pages(sp.pages);
    for (const Page& p : sp.pages) sp.items.push_back(share(rect_item(100 + p.id.value, {p.x + 10, 10, p.x + 20, 20})));
    sp.allow_shuffle = std::find(kept.begin(), kept.end(), s) == kept.end();
    d.spreads.push_back(share(std::move(sp)));
  }
  d.next_id = 1000;
  return d;
}

// The spreads as text: "[1 2] *[3 4 5]" with page ids ("n" for a page id above 999, made by the
// edit), a star before a spread that keeps its pages together.
std::string layout(const Document& d) {
  std::string out;
  for (const Shared<Spread>& s : d.spreads) {
    if (!out.empty()) out += ' ';
    if (!s->allow_shuffle && s->pages.size() >= 2) out += '*';
    out += '[';
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
      if (i) out += ' ';
      const std::uint64_t id = s->pages[i].id.value;
      out += id > 999 ? "n" : std::to_string(id);
    }
    out += ']';
  }
  return out;
}

// What is wrong with the pages: a spread without pages, pages not where layout_pages puts them, an
// item 100 + n not 10 points in from the left edge of page n, or the document's own invariants.
std::string page_fault(const Document& d) {
  if (auto broken = broken_invariant(d); !broken.empty()) return broken;
  for (const Shared<Spread>& s : d.spreads) {
    if (s->pages.empty()) return "a spread without pages";
    std::vector<Page> laid = s->pages;
    layout_pages(laid);
    for (std::size_t i = 0; i < laid.size(); ++i) {
      if (laid[i].x != s->pages[i].x) return "page " + std::to_string(s->pages[i].id.value) + " not laid out";
    }
    for (const Shared<Item>& it : s->items) {
      const std::uint64_t n = it->id.value - 100;
      const std::size_t k = *s->page_of(*it);
      if (n > 99 || s->pages[k].id.value != n) continue;  // not a page's own square, or checked by layout
      if (it->bounds().x0 != s->pages[k].x + 10) return to_string(it->id) + " moved on its page";
    }
  }
  return "";
}

// The page ids in page order, and for each page the squares lying on it: "1(101) 2(102)".
std::string pages_and_items(const Document& d) {
  std::string out;
  for (const Shared<Spread>& s : d.spreads) {
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
      if (!out.empty()) out += ' ';
      const std::uint64_t id = s->pages[i].id.value;
      out += id > 999 ? "n" : std::to_string(id);
      std::string on;
      for (const Shared<Item>& it : s->items) {
        if (s->page_of(*it) != i) continue;
        on += on.empty() ? "" : ",";
        on += std::to_string(it->id.value);
      }
      out += "(" + on + ")";
    }
  }
  return out;
}

// ---- Inserting ----

TEST(InsertPages, WhereAndLike) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint64_t>> start;
    std::vector<std::size_t> kept;
    std::optional<std::size_t> after;
    std::size_t count;
    std::string want;            // layout after the edit
    std::uint64_t like;          // the page the new ones copy
    bool kept_spread_untouched;  // the kept spread is still the very same part
  };
  const Case cases[] = {
      {"at the start", {{1}, {2, 3}}, {}, std::nullopt, 2, "[n] [n 1] [2 3]", 1, false},
      {"after a spread of one page", {{1}, {2, 3}}, {}, 0, 1, "[1] [n 2] [3]", 1, false},
      {"inside a spread of two", {{1}, {2, 3}}, {}, 1, 1, "[1] [2 n] [3]", 2, false},
      {"after a spread of two", {{1}, {2, 3}, {4}}, {}, 2, 1, "[1] [2 3] [n 4]", 3, false},
      {"at the end", {{1}, {2, 3}}, {}, 2, 2, "[1] [2 3] [n n]", 3, false},
      {"past the end", {{1}, {2, 3}}, {}, 99, 1, "[1] [2 3] [n]", 3, false},
      {"largest index", {{1}, {2, 3}}, {}, SIZE_MAX, 1, "[1] [2 3] [n]", 3, false},
      // The new page pairs with the page after the kept spread, which repagination then puts after
      // the pair, as it puts every kept spread at a spread boundary.
      {"at the front of a kept spread", {{1}, {2, 3, 4}, {5}}, {1}, 0, 1, "[1] [n 5] *[2 3 4]", 1, true},
      {"inside a kept spread", {{1}, {2, 3, 4}, {5}}, {1}, 1, 2, "[1] *[2 n n 3 4] [5]", 2, false},
      {"at the end of a kept spread", {{1}, {2, 3, 4}, {5}}, {1}, 3, 1, "[1] *[2 3 4] [n 5]", 4, true},
  };
  for (const Case& c : cases) {
    Document d = paged(c.start, c.kept);
    d.repaginate();
    const Shared<Spread> kept = c.kept.empty() ? nullptr : d.spreads[1];
    const std::uint64_t next = d.next_id;
    const std::vector<PageId> made = d.insert_pages(c.after, c.count, SpreadId{7}).value();
    EXPECT_EQ(layout(d), c.want) << c.name;
    EXPECT_EQ(page_fault(d), "") << c.name;
    EXPECT_EQ(check_outcome(d), "ok") << c.name;
    // Ids from the counter in page order (the repagination's spread ids come after them).
    ASSERT_EQ(made.size(), c.count) << c.name;
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(made[i], PageId{next + 1 + i}) << c.name;
    for (const Shared<Spread>& s : d.spreads) {
      for (const Page& p : s->pages) {
        if (p.id.value < 1000) continue;
        EXPECT_EQ(p.width, 600.0 + double(c.like)) << c.name;
        EXPECT_EQ(p.height, 800.0 + double(c.like)) << c.name;
        EXPECT_EQ(p.margins, (Margins{1, 2, 3, double(c.like)})) << c.name;
        EXPECT_EQ(p.columns, (Columns{2, 5, std::nullopt})) << c.name;
        EXPECT_EQ(p.parent, SpreadId{7}) << c.name;
        EXPECT_TRUE(p.overridden.empty() && p.guides.empty() && p.show_parent_items) << c.name;
      }
    }
    if (c.kept_spread_untouched) {
      EXPECT_NE(std::find(d.spreads.begin(), d.spreads.end(), kept), d.spreads.end()) << c.name;
    }
  }
}

TEST(InsertPages, IntoAKeptSpreadMovesTheItemsOfLaterPages) {
  Document d = paged({{1, 2, 3}}, {0});
  // An item hanging off the right edge goes with the last page.
  make_mut(d.spreads[0]).items.push_back(share(rect_item(900, {1900, 0, 1920, 10})));
  ASSERT_EQ(d.insert_pages(1, 1, std::nullopt).value(), std::vector<PageId>{PageId{1001}});
  EXPECT_EQ(pages_and_items(d), "1(101) 2(102) n() 3(103,900)");
  EXPECT_EQ(d.item(ItemId{900})->bounds().x0, 1900 + 602);  // the new page is as wide as page 2
  EXPECT_EQ(page_fault(d), "");
}

TEST(InsertPages, InsideARightToLeftPairEveryPageKeepsItsItems) {
  // A right-to-left pair lies [right, left] with its first page on the right: inserting between them
  // moves both pages, one of them leftwards.
  Document d = paged({{1}, {2}, {3}});
  d.settings.right_to_left_binding = true;
  d.repaginate();
  ASSERT_EQ(layout(d), "[1] [2 3]");
  ASSERT_GT(d.spreads[1]->pages[0].x, d.spreads[1]->pages[1].x);
  ASSERT_TRUE(d.insert_pages(1, 1, std::nullopt));
  EXPECT_EQ(pages_and_items(d), "1(101) 2(102) n() 3(103)");
  EXPECT_EQ(page_fault(d), "");
}

TEST(InsertPages, EmptyDocumentAndNothing) {
  Document d;
  d.settings.page_width = 500;
  d.settings.page_height = 700;
  const std::vector<PageId> made = d.insert_pages(std::nullopt, 1, std::nullopt).value();
  ASSERT_EQ(made.size(), 1u);
  ASSERT_EQ(d.spreads.size(), 1u);
  const Page& p = d.spreads[0]->pages[0];
  EXPECT_EQ(p.width, 500);
  EXPECT_EQ(p.height, 700);
  EXPECT_EQ(p.margins, (Margins{36, 36, 36, 36}));
  EXPECT_EQ(p.columns, (Columns{1, 12, std::nullopt}));
  EXPECT_FALSE(p.parent);

  // No pages asked for: nothing changes, not even the spread ids a repagination would renew.
  Document three = paged({{1}, {2, 3}});
  const Document before = three;
  EXPECT_TRUE(three.insert_pages(0, 0, SpreadId{7}).value().empty());
  EXPECT_EQ(three.spreads, before.spreads);
  EXPECT_EQ(three.next_id, before.next_id);
}

TEST(InsertPages, ADocumentHoldsAtMostTheLimit) {
  struct Case {
    const char* name;
    std::size_t start;  // pages before
    std::size_t count;
    bool fits;
  };
  const Case cases[] = {
      {"up to the limit", 3, limits::MAX_PAGES - 3, true},
      {"one past it", 3, limits::MAX_PAGES - 2, false},
      {"at the limit, one more", limits::MAX_PAGES, 1, false},
      {"a count that would wrap", 3, SIZE_MAX, false},
  };
  for (const Case& c : cases) {
    NewDocument settings;
    settings.pages = c.start;
    Document d = Document::new_(settings);
    const Document before = d;
    const auto made = d.insert_pages(std::nullopt, c.count, std::nullopt);
    ASSERT_EQ(made.has_value(), c.fits) << c.name;
    if (c.fits) {
      std::size_t pages = 0;
      for (const auto& s : d.spreads) pages += s->pages.size();
      EXPECT_EQ(pages, limits::MAX_PAGES) << c.name;
      continue;
    }
    EXPECT_EQ(made.error().message(), "a document holds at most 9,999 pages") << c.name;
    EXPECT_EQ(d.spreads, before.spreads) << c.name;
    EXPECT_EQ(d.next_id, before.next_id) << c.name;
  }
}

// ---- Deleting ----

TEST(DeletePages, PagesAndTheirItems) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint64_t>> start;
    std::vector<std::size_t> kept;
    std::vector<std::size_t> pages;
    std::string want;  // pages and items after the edit
  };
  const Case cases[] = {
      {"first page", {{1}, {2, 3}, {4, 5}}, {}, {0}, "2(102) 3(103) 4(104) 5(105)"},
      {"first of a pair", {{1}, {2, 3}, {4, 5}}, {}, {1}, "1(101) 3(103) 4(104) 5(105)"},
      {"last of a pair", {{1}, {2, 3}, {4, 5}}, {}, {2}, "1(101) 2(102) 4(104) 5(105)"},
      {"repeats count once", {{1}, {2, 3}, {4, 5}}, {}, {1, 1}, "1(101) 3(103) 4(104) 5(105)"},
      {"past the end passed over", {{1}, {2, 3}, {4, 5}}, {}, {4, 9}, "1(101) 2(102) 3(103) 4(104)"},
      {"unsorted", {{1}, {2, 3}, {4, 5}}, {}, {3, 0, 2}, "2(102) 5(105)"},
      {"last page of a kept spread", {{1}, {2, 3, 4}, {5}}, {1}, {3}, "1(101) 2(102) 3(103) 5(105)"},
      {"middle of a kept spread", {{1}, {2, 3, 4}, {5}}, {1}, {2}, "1(101) 2(102) 4(104) 5(105)"},
      {"a kept spread whole", {{1}, {2, 3}, {5}}, {1}, {1, 2}, "1(101) 5(105)"},
  };
  for (const Case& c : cases) {
    Document d = paged(c.start, c.kept);
    ASSERT_TRUE(d.delete_pages(c.pages)) << c.name;
    EXPECT_EQ(pages_and_items(d), c.want) << c.name;
    EXPECT_EQ(page_fault(d), "") << c.name;
    EXPECT_EQ(check_outcome(d), "ok") << c.name;
  }
}

TEST(DeletePages, ItemsOffTheOuterEdgesAndThreads) {
  Document d = paged({{1, 2}, {3}});
  Spread& s = make_mut(d.spreads[0]);
  s.items.push_back(share(rect_item(901, {-80, 0, -60, 10})));       // off the left edge of page 1
  s.items.push_back(share(rect_item(902, {1500, 0, 1600, 10})));     // off the right edge of page 2
  s.items.push_back(share(text_frame(903, 9, {700, 0, 800, 10})));   // on page 2, in a thread of two
  make_mut(d.spreads[1]).items.push_back(share(text_frame(904, 9, {0, 0, 50, 10})));
  d.stories.insert_or_assign(StoryId{9}, story_through(9, {903, 904}));
  s.items.push_back(share(text_frame(905, 8, {700, 0, 800, 10})));   // the only frame of its story
  d.stories.insert_or_assign(StoryId{8}, story_through(8, {905}));
  ASSERT_EQ(check_outcome(d), "ok");

  const Document before = d;
  ASSERT_TRUE(d.delete_pages(std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(pages_and_items(d), "3(103,904)");
  EXPECT_EQ(d.story(StoryId{9})->frames, item_ids({904}));
  EXPECT_EQ(d.story(StoryId{8}), nullptr);
  EXPECT_EQ(check_outcome(d), "ok");
  EXPECT_EQ(page_fault(before), "");  // the snapshot is untouched
  EXPECT_EQ(before.story(StoryId{9})->frames.size(), 2u);
}

TEST(DeletePages, Refusals) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint64_t>> start;
    std::vector<std::size_t> pages;
  };
  const Case cases[] = {
      {"every page, repeated", {{1, 2}}, {0, 0}},
      {"past the end of a one-page document", {{1}}, {5}},
      {"as many entries as pages", {{1}, {2, 3}}, {0, 1, 7}},
      {"no spreads", {}, {}},
  };
  for (const Case& c : cases) {
    Document d = paged(c.start);
    const Document before = d;
    EXPECT_EQ(d.delete_pages(c.pages), std::unexpected(DocError::other("a document needs at least one page"))) << c.name;
    EXPECT_EQ(d.spreads, before.spreads) << c.name;
  }
}

// ---- Moving ----

TEST(MovePage, AmongLoosePages) {
  struct Case {
    const char* name;
    std::size_t from, to;
    std::string want;
    std::string want_layout;  // facing pairs again
  };
  const Case cases[] = {
      {"first to third", 0, 2, "2(102) 3(103) 1(101) 4(104)", "[2] [3 1] [4]"},
      {"last to first", 3, 0, "4(104) 1(101) 2(102) 3(103)", "[4] [1 2] [3]"},
      {"one on", 1, 2, "1(101) 3(103) 2(102) 4(104)", "[1] [3 2] [4]"},
  };
  for (const Case& c : cases) {
    Document d = paged({{1}, {2, 3}, {4}});
    d.repaginate();
    ASSERT_TRUE(d.move_page(c.from, c.to)) << c.name;
    EXPECT_EQ(pages_and_items(d), c.want) << c.name;
    EXPECT_EQ(layout(d), c.want_layout) << c.name;
    EXPECT_EQ(page_fault(d), "") << c.name;
  }
  Document d = paged({{1}, {2, 3}, {4}});
  const Document before = d;
  EXPECT_TRUE(d.move_page(2, 2));
  EXPECT_EQ(d.spreads, before.spreads);
  EXPECT_EQ(d.move_page(0, 4), std::unexpected(DocError(DocError::NoSuchPage{4})));
  EXPECT_EQ(d.move_page(7, 1), std::unexpected(DocError(DocError::NoSuchPage{7})));
  EXPECT_EQ(d.spreads, before.spreads);
  EXPECT_TRUE(d.settings.facing_pages);
}

TEST(MovePage, WithSpreadsKeepingPagesTogether) {
  // Without facing pages the page order comes out exactly as asked; a kept spread stays kept when a
  // page moves within it.
  struct Case {
    const char* name;
    std::vector<std::vector<std::uint64_t>> start;
    std::vector<std::size_t> kept;
    std::size_t from, to;
    std::string want;
  };
  const std::vector<std::vector<std::uint64_t>> five = {{1}, {2, 3, 4}, {5}, {6}};
  const Case cases[] = {
      {"within, to its end", five, {1}, 1, 3, "[1] *[3 4 2] [5] [6]"},
      {"within, to its front", five, {1}, 3, 1, "[1] *[4 2 3] [5] [6]"},
      {"out of it, to the end", five, {1}, 2, 5, "[1] *[2 4] [5] [6] [3]"},
      {"out of it, to the front", five, {1}, 3, 0, "[4] [1] *[2 3] [5] [6]"},
      {"into it", five, {1}, 4, 2, "[1] *[2 5 3 4] [6]"},
      {"to its front edge", five, {1}, 5, 1, "[1] [6] *[2 3 4] [5]"},
      {"to its back edge", five, {1}, 0, 3, "*[2 3 4] [1] [5] [6]"},
      {"within a pair", {{1}, {2, 3}, {4}}, {1}, 1, 2, "[1] *[3 2] [4]"},
      {"out of a pair", {{1}, {2, 3}, {4}}, {1}, 1, 3, "[1] [3] [4] [2]"},
      {"from one kept spread into another", {{1, 2}, {3, 4}}, {0, 1}, 0, 2, "[2] *[3 1 4]"},
  };
  for (const Case& c : cases) {
    Document d = paged(c.start, c.kept);
    d.settings.facing_pages = false;
    ASSERT_TRUE(d.move_page(c.from, c.to)) << c.name;
    EXPECT_EQ(layout(d), c.want) << c.name;
    EXPECT_EQ(page_fault(d), "") << c.name;
    EXPECT_EQ(check_outcome(d), "ok") << c.name;
  }
}

TEST(MovePage, IntoAKeptSpreadWithFacingPages) {
  Document d = paged({{1}, {2, 3, 4}, {5}, {6}}, {1});
  d.repaginate();
  ASSERT_EQ(layout(d), "[1] *[2 3 4] [5 6]");
  ASSERT_TRUE(d.move_page(4, 2));
  EXPECT_EQ(pages_and_items(d), "1(101) 2(102) 5(105) 3(103) 4(104) 6(106)");
  EXPECT_EQ(layout(d), "[1] *[2 5 3 4] [6]");
  EXPECT_EQ(page_fault(d), "");
}

// ---- A page into another spread ----

TEST(PageToSpread, MovesThePageWithItsItems) {
  struct Case {
    const char* name;
    std::size_t page, spread;
    std::string want;         // layout
    std::string want_items;   // pages and items
  };
  const Case cases[] = {
      {"the only page of its spread", 0, 1, "*[2 3 1] [4 5]", "2(102) 3(103) 1(101) 4(104) 5(105)"},
      {"first of a pair", 3, 1, "[1] *[2 3 4] [5]", "1(101) 2(102) 3(103) 4(104) 5(105)"},
      {"last of a pair to the front", 2, 0, "*[1 3] [2] [4 5]", "1(101) 3(103) 2(102) 4(104) 5(105)"},
  };
  for (const Case& c : cases) {
    Document d = paged({{1}, {2, 3}, {4, 5}});
    ASSERT_TRUE(d.page_to_spread(c.page, c.spread)) << c.name;
    EXPECT_EQ(layout(d), c.want) << c.name;
    EXPECT_EQ(pages_and_items(d), c.want_items) << c.name;
    EXPECT_EQ(page_fault(d), "") << c.name;
  }

  // Already there: nothing changes.
  Document d = paged({{1}, {2, 3}});
  const Document before = d;
  EXPECT_TRUE(d.page_to_spread(2, 1));
  EXPECT_EQ(d.spreads, before.spreads);
}

TEST(PageToSpread, OnlyItemsStrictlyOverThePageGoUnlessItIsAlone) {
  // An item off the outer edge of a page stays behind, with the page that is now outermost.
  Document d = paged({{1, 2}, {3}});
  make_mut(d.spreads[0]).items.push_back(share(rect_item(901, {-80, 0, -60, 10})));
  ASSERT_TRUE(d.page_to_spread(0, 1));
  EXPECT_EQ(pages_and_items(d), "2(102,901) 3(103) 1(101)");
  EXPECT_EQ(d.item(ItemId{901})->bounds().x0, -80);
  EXPECT_EQ(page_fault(d), "");

  // The only page of its spread takes everything along, the spread going with it.
  Document alone = paged({{1}, {2, 3}});
  make_mut(alone.spreads[0]).items.push_back(share(rect_item(902, {700, 0, 720, 10})));
  ASSERT_TRUE(alone.page_to_spread(0, 1));
  EXPECT_EQ(pages_and_items(alone), "2(102) 3(103) 1(101,902)");
  EXPECT_EQ(alone.item(ItemId{902})->bounds().x0, 602 + 603 + 700);
  EXPECT_EQ(page_fault(alone), "");
}

TEST(PageToSpread, AFlippedPairCarriesItsItems) {
  // A right page joined by a left page lies as a right-to-left pair, the new page on the left: the
  // items of both follow their pages.
  Document d = paged({{1}, {2, 3}});
  d.repaginate();
  ASSERT_EQ(layout(d), "[1] [2 3]");
  ASSERT_TRUE(d.page_to_spread(1, 0));
  EXPECT_EQ(layout(d), "*[1 2] [3]");
  EXPECT_EQ(d.spreads[0]->pages[1].x, 0);
  EXPECT_EQ(pages_and_items(d), "1(101) 2(102) 3(103)");
  EXPECT_EQ(page_fault(d), "");
}

TEST(PageToSpread, Refusals) {
  Document ten = paged({{1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}});
  const Document before = ten;
  EXPECT_EQ(ten.page_to_spread(0, 1), std::unexpected(DocError::other("a spread holds at most 10 pages")));
  EXPECT_EQ(ten.page_to_spread(0, 2), std::unexpected(DocError::other("no spread 2")));
  EXPECT_EQ(ten.page_to_spread(11, 2), std::unexpected(DocError(DocError::NoSuchPage{11})));
  EXPECT_EQ(ten.spreads, before.spreads);

  Document nine = paged({{1}, {2, 3, 4, 5, 6, 7, 8, 9, 10}});
  ASSERT_TRUE(nine.page_to_spread(0, 1));
  ASSERT_EQ(nine.spreads.size(), 1u);
  EXPECT_EQ(nine.spreads[0]->pages.size(), 10u);
  EXPECT_FALSE(nine.spreads[0]->allow_shuffle);
}

// ---- Together ----

TEST(PageEdits, ANewDocumentStaysSoundThroughASequence) {
  NewDocument settings;
  settings.pages = 6;
  settings.primary_text_frame = true;
  Document d = Document::new_(settings);
  ASSERT_EQ(check_outcome(d), "ok");
  const Document snapshot = d;
  ASSERT_TRUE(d.insert_pages(2, 3, std::nullopt));
  ASSERT_TRUE(d.page_to_spread(4, 1));
  ASSERT_TRUE(d.move_page(0, 7));
  ASSERT_TRUE(d.move_page(3, 1));
  ASSERT_TRUE(d.delete_pages(std::vector<std::size_t>{0, 2, 4}));
  EXPECT_EQ(check_outcome(d), "ok");
  EXPECT_EQ(broken_invariant(d), "");
  std::size_t pages = 0;
  for (const auto& s : d.spreads) pages += s->pages.size();
  EXPECT_EQ(pages, 6u);
  EXPECT_EQ(check_outcome(snapshot), "ok");
  EXPECT_EQ(snapshot.spreads.size(), 4u);
}

}  // namespace
}  // namespace qv
