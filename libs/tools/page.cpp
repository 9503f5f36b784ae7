/*
 * Resolves a pointer position to a page handle, a liquid control or a page, and answers with
 * commands, previews or a dialog. The page_tool helpers translate between document-wide page
 * indices, canvas boxes and handle numbers for the pointer, overlay and cursor code. A resize runs
 * from press, which fills resize_ and sends Begin, through drag, which sends previews, to the Up
 * case, which empties resize_ and sends Commit or Cancel. Page indices count from zero here and
 * are raised by one when written into JSON.
 */
#include "tools/page.hpp"

#include <algorithm>
#include <cmath>

#include "doc/document.hpp"
#include "geom/units.hpp"
#include "tools/context.hpp"
#include "tools/detail/gesture.hpp"
#include "tools/params.hpp"

namespace qv::tools {
namespace page_tool {
namespace {

constexpr double kHandleReach = 5;    // screen pixels, on both axes
constexpr double kControlReach = 6;   // screen pixels from a control's centre
constexpr double kPinOffset = 14;     // screen pixels outside the object's edge
constexpr double kResizeOffset = 10;  // screen pixels from the object's centre

// A document-wide page index as its spread index and the page itself.
struct PageAt {
  std::size_t spread = 0;
  // Points into the document's own page list, so it must not be kept across a change to the
  // document.
  const Page* page = nullptr;
};
// Walks the spreads with `first` as the index of the current spread's first page. The unsigned
// subtraction cannot wrap, because moving past a spread proves that index is at least the new
// `first`. With spreads of 1, 2 and 2 pages, index 3 fails at 3 < 1 and 2 < 2, then gives spread
// 2, page 0. Empty spread slots hold no pages, and an index past the end gives none.
std::optional<PageAt> page_at(const Document& doc, std::size_t index) {
  std::size_t first = 0;
  for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
    if (!doc.spreads[i]) continue;
    const std::vector<Page>& pages = doc.spreads[i]->pages;
    if (index - first < pages.size()) return PageAt{i, &pages[index - first]};
    first += pages.size();
  }
  return std::nullopt;
}

// Half-open on the right and bottom, so a point on the edge shared by two adjoining boxes belongs
// to only one of them.
bool contains(const Rect& r, Point p) { return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1; }

// The first page, in document order, whose canvas box holds the point.
std::optional<std::size_t> page_under(const ToolContext& ctx, Point at) {
  if (!ctx.doc) return std::nullopt;
  // Counted the same way as in page_at, skipping empty spread slots, so the result can be passed
  // straight to it.
  std::size_t index = 0;
  for (std::size_t i = 0; i < ctx.doc->spreads.size(); ++i) {
    if (!ctx.doc->spreads[i]) continue;
    const SpreadSlot* slot = ctx.layout->slot(SpreadRef::doc(i));
    const Affine xf = slot ? slot->xf : Affine::identity();
    for (const Page& p : ctx.doc->spreads[i]->pages) {
      if (contains(mapped_box(xf, {p.x, 0, p.x + p.width, p.height}), at)) return index;
      ++index;
    }
  }
  return std::nullopt;
}

// Column is handle % 3 and row is handle / 3: handle 5 is column 2, row 1, the middle of the right
// edge.
Point handle_point(const Rect& r, int handle) {
  const double xs[3] = {r.x0, (r.x0 + r.x1) / 2, r.x1};
  const double ys[3] = {r.y0, (r.y0 + r.y1) / 2, r.y1};
  return {xs[handle % 3], ys[handle / 3]};
}

ObjectLiquid flags_of(const Item& item) {
  return item.liquid.value_or(ObjectLiquid{.resize_width = true, .resize_height = true});
}

bool flag(const ObjectLiquid& f, Control c) {
  switch (c) {
    case Control::pin_top: return f.pin_top;
    case Control::pin_right: return f.pin_right;
    case Control::pin_bottom: return f.pin_bottom;
    case Control::pin_left: return f.pin_left;
    case Control::resize_width: return f.resize_width;
    case Control::resize_height: return f.resize_height;
  }
  return false;
}

std::string_view control_key(Control c) {
  switch (c) {
    case Control::pin_top: return "pinTop";
    case Control::pin_right: return "pinRight";
    case Control::pin_bottom: return "pinBottom";
    case Control::pin_left: return "pinLeft";
    case Control::resize_width: return "resizeWidth";
    case Control::resize_height: return "resizeHeight";
  }
  return "";
}

// Commands number pages from one, so index 0 is written as [1].
json::Value pages_json(std::size_t page) {
  json::Array a;
  a.push_back(json::Value(static_cast<std::uint64_t>(page + 1)));
  return json::Value(std::move(a));
}

}  // namespace

std::string_view hint_text(Control c, bool on) {
  switch (c) {
    case Control::resize_width:
      return on ? "The object changes width as the page changes width. Click to lock the object width."
                : "The object's width is locked. Click to let the object change width as the page changes width.";
    case Control::resize_height:
      return on ? "The object changes height as the page changes height. Click to lock the object height."
                : "The object's height is locked. Click to let the object change height as the page changes height.";
    // The four pins share one wording, which does not say which edge is meant.
    default:
      return on ? "Object is pinned relative to the page edge. Click to release."
                : "Click to pin the object relative to the page edge.";
  }
}

std::string_view rule_label(LiquidRule rule) {
  switch (rule) {
    case LiquidRule::off: return "Off";
    case LiquidRule::scale: return "Scale";
    case LiquidRule::reCenter: return "Re-center";
    case LiquidRule::guideBased: return "Guide-Based";
    case LiquidRule::objectBased: return "Object-Based";
    case LiquidRule::controlledByParent: return "Controlled by Parent";
  }
  return "Off";
}

bool object_based(const Document& doc, std::size_t page) {
  const std::optional<PageAt> p = page_at(doc, page);
  if (!p) return false;
  if (p->page->liquid == LiquidRule::objectBased) return true;
  if (p->page->liquid != LiquidRule::controlledByParent) return false;
  const auto governing = doc.parent_page_for(page);
  // A parent index out of range or an empty parent slot counts as not object-based, as does a page
  // index beyond the parent's pages below.
  if (!governing || governing->first >= doc.parents.size() || !doc.parents[governing->first]) return false;
  const std::vector<Page>& pages = doc.parents[governing->first]->pages;
  return governing->second < pages.size() && pages[governing->second].liquid == LiquidRule::objectBased;
}

std::optional<LiquidTarget> liquid_target(const ToolContext& ctx) {
  if (!ctx.doc || !ctx.selection.page || ctx.selection.items.size() != 1) return std::nullopt;
  const Document& doc = *ctx.doc;
  const std::size_t page = static_cast<std::size_t>(*ctx.selection.page);
  const std::optional<Rect> page_box = ctx.layout->page_rect(doc, page);
  if (!page_box || !object_based(doc, page)) return std::nullopt;
  const ItemId id = ctx.selection.items.front();
  // An item that lies on no page also fails here, since an empty optional never equals a page
  // index.
  if (doc.page_of_item(id) != page) return std::nullopt;
  const std::optional<ItemLocation> found = doc.find(id);
  const Item* item = found ? doc.item_at(*found) : nullptr;
  if (!item) return std::nullopt;
  const Affine xf = item_canvas_xf(doc, ctx.layout->slots, *found);
  return LiquidTarget{id, mapped_box(xf, item->bounds()), *page_box, flags_of(*item)};
}

std::optional<Control> control_at(const LiquidTarget& t, Point at, double zoom) {
  const double z = std::max(zoom, 1e-9);
  const Rect& r = t.object;
  const double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  // The centres must stay in the order of the Control enumerators, because the loop casts the
  // index straight to a Control. Dividing by the zoom keeps sizes constant on screen: at zoom 2 a
  // pin sits 7 canvas units outside the object and is hit within 3.
  const Point centres[6] = {{cx, r.y0 - kPinOffset / z}, {r.x1 + kPinOffset / z, cy}, {cx, r.y1 + kPinOffset / z},
                            {r.x0 - kPinOffset / z, cy}, {cx + kResizeOffset / z, cy}, {cx, cy - kResizeOffset / z}};
  for (int i = 0; i < 6; ++i) {
    // The first match wins, which matters on small objects. The top pin and the height control are
    // half the object's height plus 4 pixels apart, so at 16 screen pixels of height or less their
    // 6-pixel reaches meet and the pin is taken.
    if (distance(centres[i], at) <= kControlReach / z) return static_cast<Control>(i);
  }
  return std::nullopt;
}

std::optional<int> handle_at(const ToolContext& ctx, Point at) {
  if (!ctx.doc || !ctx.selection.page) return std::nullopt;
  const std::optional<Rect> box = ctx.layout->page_rect(*ctx.doc, static_cast<std::size_t>(*ctx.selection.page));
  if (!box) return std::nullopt;
  const double reach = detail::pixels(ctx, kHandleReach);
  for (const int h : {0, 1, 2, 3, 5, 6, 7, 8}) {
    const Point p = handle_point(*box, h);
    // The test is a square around the handle, not a circle. On a page so small on screen that the
    // squares overlap, the lower handle number wins.
    if (std::abs(p.x - at.x) <= reach && std::abs(p.y - at.y) <= reach) return h;
  }
  return std::nullopt;
}

}  // namespace page_tool

namespace {

Cursor handle_cursor(int handle) {
  switch (handle) {
    case 0:
    case 8: return Cursor::ResizeNwSe;
    case 1:
    case 7: return Cursor::ResizeV;
    case 2:
    case 6: return Cursor::ResizeNeSw;
    // Handles 3 and 5, the middles of the left and right edges.
    default: return Cursor::ResizeH;
  }
}

}  // namespace

std::vector<Action> PageTool::pointer(const ToolContext& ctx, const PointerEvent& event) {
  using page_tool::page_at;
  switch (event.phase) {
    case PointerPhase::Down: return press(ctx, event);
    case PointerPhase::Drag: return drag(ctx, event);
    case PointerPhase::Up: {
      if (!resize_) return {};
      // Must be read before resize_ is emptied. The modifiers of the release count too, so
      // pressing Alt just before letting go keeps the resize.
      const bool keep = resize_->alt_seen || event.mods.alt;
      resize_.reset();
      if (keep) return {action::Commit{}};
      return {action::Cancel{}};
    }
    case PointerPhase::Move: {
      // Cleared first, so moving off a control, or losing the target, also removes its hint.
      hover_.reset();
      if (const auto target = page_tool::liquid_target(ctx)) {
        if (const auto c = page_tool::control_at(*target, event.at, ctx.zoom)) {
          hover_ = Hover{target->item, *c, event.at};
        }
      }
      return {};
    }
    case PointerPhase::DoubleClick: {
      if (!ctx.doc) return {};
      const std::optional<std::size_t> page = page_tool::page_under(ctx, event.at);
      if (!page) return {};
      const std::optional<page_tool::PageAt> p = page_at(*ctx.doc, *page);
      if (!p) return {};
      json::Object fields;
      fields.insert_or_assign("pages", page_tool::pages_json(*page));
      // The form opens with the size of the page under the pointer, which need not be the selected
      // page.
      fields.insert_or_assign("width", number_json(p->page->width));
      fields.insert_or_assign("height", number_json(p->page->height));
      return {action::Dialog{"cmd:layout.pageSize", json::Value(std::move(fields))}};
    }
  }
  return {};
}

std::vector<Action> PageTool::press(const ToolContext& ctx, const PointerEvent& event) {
  if (!ctx.doc) return {};
  const Document& doc = *ctx.doc;
  // Handles are tried before liquid controls, and both before a plain click, so a press on a
  // handle does not change the selection even when an object or another page lies under it.
  if (const std::optional<int> handle = page_tool::handle_at(ctx, event.at)) {
    // A handle is only found when a page is selected and has a canvas box, so the dereferences
    // here and of page_rect below hold.
    const std::size_t page = static_cast<std::size_t>(*ctx.selection.page);
    const std::optional<page_tool::PageAt> p = page_tool::page_at(doc, page);
    if (!p) return {};
    // On a turned spread the handle on the canvas is another edge of the page in its own orientation:
    // the canvas's right edge of a spread turned a quarter clockwise is the page's top. The motion is
    // measured in spread units, so the handle must be too, or dragging the right edge right would
    // resize nothing.
    const Rect box = *ctx.layout->page_rect(doc, page);
    const SpreadSlot* slot = ctx.layout->slot(SpreadRef::doc(p->spread));
    const Point h = page_tool::handle_point(box, *handle);
    const Point s = slot ? slot->to_spread(h) : h;
    // Gives 0, 1 or 2 for whichever of the low edge, middle or high edge is nearest to v. Choosing
    // the nearest, rather than testing for equality, absorbs rounding from the mapping into spread
    // coordinates.
    const auto third = [](double v, double lo, double hi) {
      const double mid = (lo + hi) / 2;
      const double d[3] = {std::abs(v - lo), std::abs(v - mid), std::abs(v - hi)};
      return static_cast<int>(std::min_element(d, d + 3) - d);
    };
    // Spread y runs from 0 to the page height, while x starts at the page's own offset. For the
    // turned spread above, canvas handle 5 maps to y near 0 and x at the middle, so it becomes 0 *
    // 3 + 1 = 1, the top edge.
    const int spread_handle = third(s.y, 0, p->page->height) * 3 + third(s.x, p->page->x, p->page->x + p->page->width);
    // The shown size starts as the page's size, so the label has a value before the first drag
    // arrives.
    resize_ = Resize{page, *handle, spread_handle, event.at, event.at, p->page->width, p->page->height,
                     event.mods.alt, p->page->width, p->page->height};
    return {action::Begin{"Resize Page"}};
  }
  if (const auto target = page_tool::liquid_target(ctx)) {
    if (const auto c = page_tool::control_at(*target, event.at, ctx.zoom)) {
      json::Object params;
      json::Array ids;
      ids.push_back(json::Value(target->item.value));
      params.insert_or_assign("ids", json::Value(std::move(ids)));
      // Sends the opposite of the setting the target has now, so each click on a control toggles
      // it.
      params.insert_or_assign(std::string(page_tool::control_key(*c)), !page_tool::flag(target->flags, *c));
      return {detail::run("liquid.object", std::move(params))};
    }
  }
  const std::optional<std::size_t> page = page_tool::page_under(ctx, event.at);
  std::vector<ItemId> ids;
  if (page && page_tool::object_based(doc, *page)) {
    // The object hit must belong to the page under the pointer. One that reaches over from another
    // page is left out, and only the page is selected.
    if (const auto hit = ctx.hit(event.at); hit && doc.page_of_item(hit->second) == *page) ids.push_back(hit->second);
  }
  const std::optional<std::size_t> selected =
      ctx.selection.page ? std::optional<std::size_t>(static_cast<std::size_t>(*ctx.selection.page)) : std::nullopt;
  // Clicking what is already selected sends no command. Two empty optionals compare equal, so a
  // click off the pages with nothing selected also ends here.
  if (selected == page && ctx.selection.items == ids) return {};
  json::Object params;
  // A click outside the pages sends a null page with an empty id list.
  params.insert_or_assign("page", page ? json::Value(static_cast<std::uint64_t>(*page + 1)) : json::Value());
  json::Array id_list;
  for (const ItemId id : ids) id_list.push_back(json::Value(id.value));
  params.insert_or_assign("ids", json::Value(std::move(id_list)));
  return {detail::run("layout.selectPage", std::move(params))};
}

std::vector<Action> PageTool::drag(const ToolContext& ctx, const PointerEvent& event) {
  if (!resize_ || !ctx.doc) return {};
  Resize& r = *resize_;
  r.current = event.at;
  // Latched for the whole gesture: once Alt has been seen, releasing it does not undo the choice
  // to keep the resize.
  r.alt_seen = r.alt_seen || event.mods.alt;
  Vec2 d = r.current - r.press;
  if (const std::optional<page_tool::PageAt> p = page_tool::page_at(*ctx.doc, r.page)) {
    // Turns the canvas motion into the spread's orientation, to match spread_handle. Both are
    // needed for a turned spread to resize along the right axis.
    d = ctx.layout->delta_to_spread(SpreadRef::doc(p->spread), d);
  }
  const int column = r.spread_handle % 3, row = r.spread_handle / 3;
  // Moving outward grows the page on any side: with the left column, a motion of -20 in x adds 20
  // to the width. A middle column or row leaves its axis alone.
  const double dw = column == 0 ? -d.x : column == 2 ? d.x : 0;
  const double dh = row == 0 ? -d.y : row == 2 ? d.y : 0;
  // Computed from the size at the press, not from the last preview, so steps do not accumulate.
  // The floor of 1 stops a drag past the opposite edge from giving a zero or negative size.
  double width = std::max(r.width + dw, 1.0);
  double height = std::max(r.height + dh, 1.0);
  if (event.mods.shift) {
    const double rw = width / r.width, rh = height / r.height;
    double ratio = 0;
    if (column == 1) {
      ratio = rh;
    } else if (row == 1) {
      ratio = rw;
    } else {
      // A corner follows the axis with the larger relative change. For a 600 by 800 page dragged
      // to 660 by 600, the ratios are 1.1 and 0.75, so 0.75 wins and the result is 450 by 600.
      ratio = std::abs(rh - 1) > std::abs(rw - 1) ? rh : rw;
    }
    width = std::max(r.width * ratio, 1.0);
    height = std::max(r.height * ratio, 1.0);
  }
  r.shown_width = width;
  r.shown_height = height;
  json::Object params;
  params.insert_or_assign("pages", page_tool::pages_json(r.page));
  params.insert_or_assign("width", number_json(width));
  params.insert_or_assign("height", number_json(height));
  // The handle diagonally or directly opposite is the fixed point: dragging top right (2) anchors
  // bottom left (6), and dragging the top (1) anchors the bottom (7).
  params.insert_or_assign("anchor", static_cast<std::uint64_t>(8 - r.spread_handle));
  return {detail::preview("layout.pageSize", std::move(params))};
}

std::vector<Overlay> PageTool::overlays(const ToolContext& ctx) {
  std::vector<Overlay> out;
  if (!ctx.doc) return out;
  const double z = std::max(ctx.zoom, 1e-9);
  if (ctx.selection.page) {
    const std::size_t page = static_cast<std::size_t>(*ctx.selection.page);
    const std::optional<Rect> box = ctx.layout->page_rect(*ctx.doc, page);
    const std::optional<page_tool::PageAt> p = page_tool::page_at(*ctx.doc, page);
    if (box && p) {
      out.push_back(overlay::Handles{*box});
      out.push_back(overlay::Tip{{box->x0, box->y0 - 6 / z}, std::string(page_tool::rule_label(p->page->liquid))});
    }
  }
  if (const auto target = page_tool::liquid_target(ctx)) {
    const ObjectLiquid& f = target->flags;
    out.push_back(overlay::LiquidPins{target->object, target->page, f.resize_width, f.resize_height, f.pin_top,
                                      f.pin_right, f.pin_bottom, f.pin_left});
    // hover_ is only refreshed by a Move, so after a selection change it may name another item.
    // The comparison keeps that old hint from appearing.
    if (hover_ && hover_->item == target->item) {
      out.push_back(overlay::Hint{hover_->at, std::string(page_tool::hint_text(hover_->control,
                                                                               page_tool::flag(f, hover_->control)))});
    }
  }
  if (resize_) {
    double width = resize_->shown_width, height = resize_->shown_height;
    // The document's current size is preferred over the requested one. The last previewed size
    // serves only when the page index no longer resolves.
    if (const std::optional<page_tool::PageAt> p = page_tool::page_at(*ctx.doc, resize_->page)) {
      width = p->page->width;
      height = p->page->height;
    }
    out.push_back(overlay::Label{resize_->current, "W: " + units::format_measure_prec(ctx.view.units, 3, width) + "\nH: " +
                                                       units::format_measure_prec(ctx.view.units, 3, height)});
  }
  return out;
}

Cursor PageTool::cursor(const ToolContext& ctx, Point at, Mods) {
  // During a resize the cursor follows the grabbed canvas handle, even when the pointer has moved
  // away from it.
  if (resize_) return handle_cursor(resize_->handle);
  if (const auto target = page_tool::liquid_target(ctx)) {
    if (page_tool::control_at(*target, at, ctx.zoom)) return Cursor::Hand;
  }
  if (const std::optional<int> h = page_tool::handle_at(ctx, at)) return handle_cursor(*h);
  return Cursor::Arrow;
}

}  // namespace qv::tools
