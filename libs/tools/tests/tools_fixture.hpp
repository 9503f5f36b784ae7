#pragma once
// Small documents for the tools' tests: pages, spreads, rectangles and groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "geom/shapes.hpp"
#include "tools/context.hpp"
#include "tools/tool.hpp"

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

// A document and the context a tool sees of it, rebuilt by context() after the document changed.
struct Scene {
  Document doc;
  ToolContext ctx;

  const ToolContext& context() {
    ctx.layout = CanvasLayout::make(doc, false);
    ctx.doc = std::make_shared<const Document>(doc);
    ctx.zoom = ctx.view.zoom;
    return ctx;
  }
  // The canvas point of a point of the first spread.
  Point canvas(Point spread_point) const {
    const CanvasLayout layout = CanvasLayout::make(doc, false);
    const SpreadSlot* slot = layout.slot(SpreadRef::doc(0));
    return slot ? slot->xf.apply(spread_point) : spread_point;
  }
};

// An action list as compact JSON: [{"begin": label}, {"preview": command, "params": ...},
// {"commit": true}, {"cancel": true}, {"run": command, "params": ...}, {"dialog": id, "fields": ...},
// {"setTool": id}, {"view": request}].
inline std::string actions_json(const std::vector<Action>& actions) {
  json::Array out;
  for (const Action& a : actions) {
    json::Object o;
    std::visit(
        [&](const auto& v) {
          using A = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<A, action::Begin>) {
            o.insert_or_assign("begin", v.label);
          } else if constexpr (std::is_same_v<A, action::Preview>) {
            o.insert_or_assign("preview", v.command);
            o.insert_or_assign("params", v.params);
          } else if constexpr (std::is_same_v<A, action::Commit>) {
            o.insert_or_assign("commit", true);
          } else if constexpr (std::is_same_v<A, action::Cancel>) {
            o.insert_or_assign("cancel", true);
          } else if constexpr (std::is_same_v<A, action::Run>) {
            o.insert_or_assign("run", v.command);
            o.insert_or_assign("params", v.params);
          } else if constexpr (std::is_same_v<A, action::Dialog>) {
            o.insert_or_assign("dialog", v.id);
            o.insert_or_assign("fields", v.fields);
          } else if constexpr (std::is_same_v<A, action::SetTool>) {
            o.insert_or_assign("setTool", v.id);
          } else {
            o.insert_or_assign("view", v.request);
          }
        },
        a);
    out.push_back(json::Value(std::move(o)));
  }
  return *json::to_compact(json::Value(std::move(out)));
}

inline PointerEvent event(PointerPhase phase, Point at, Mods mods = {}, std::uint8_t clicks = 1) {
  return PointerEvent{at, clicks, phase, mods};
}

// One 600 × 800 page with the items, snapping to guides and smart guides off unless a test turns them
// on. The page is centred on the canvas's x = 0: canvas x = page x − 300.
inline Scene one_page(std::vector<Item> items = {}) {
  Scene s;
  s.doc.layers = {Layer{.id = LayerId{1}, .name = "Layer 1"}};
  s.doc.spreads = {spread({page(600, 800)}, std::move(items))};
  s.ctx.view.snap_to_guides = false;
  s.ctx.view.smart_guides = false;
  return s;
}

// Events at points of one_page's page, given in its own coordinates.
namespace on_page {
inline Point at(double x, double y) { return {x - 300, y}; }
inline PointerEvent down(double x, double y, Mods m = {}) { return event(PointerPhase::Down, at(x, y), m); }
inline PointerEvent drag(double x, double y, Mods m = {}) { return event(PointerPhase::Drag, at(x, y), m); }
inline PointerEvent up(double x, double y, Mods m = {}) { return event(PointerPhase::Up, at(x, y), m); }
}  // namespace on_page

}  // namespace qv::tools::test
