#pragma once
// Small documents for the tools' tests: pages, spreads, rectangles and groups.
#include <gtest/gtest.h>

#include <vector>

#include "doc/document.hpp"
#include "geom/shapes.hpp"

namespace qv::tools::test {

inline Page page(double width, double height, PageSide side = PageSide::single) {
  Page p;
  p.width = width;
  p.height = height;
  p.side = side;
  return p;
}

inline Shared<Spread> spread(std::vector<Page> pages, std::vector<Item> items = {}, SpreadId id = {}) {
  Spread s;
  s.id = id;
  s.pages = std::move(pages);
  layout_pages(s.pages);
  for (Item& it : items) s.items.push_back(share(std::move(it)));
  return share(std::move(s));
}

inline Item rect(std::uint64_t id, Rect r, LayerId layer = LayerId{1}) {
  return Item(ItemId{id}, layer, Shape::rectangle, shapes::rectangle(r));
}

inline Item group(std::uint64_t id, std::vector<Item> members, Affine xf = {}) {
  Item g(ItemId{id}, LayerId{1}, Shape::group, PathData{});
  g.xf = xf;
  std::vector<Shared<Item>> shared;
  for (Item& m : members) shared.push_back(share(std::move(m)));
  g.content = Content::Group(std::move(shared));
  return g;
}

inline void expect_rect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

}  // namespace qv::tools::test
