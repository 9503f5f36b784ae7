// The unit menus are the toolkit's popups (imgui_internal.h for opening them by id).
#include "ui/canvas/guides.hpp"

#include <array>
#include <cmath>
#include <string>

#include "doc/document.hpp"
#include "doc/items/hit_index.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/detail/imgui.hpp"
#include "tools/params.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/view.hpp"

namespace qv::ui::canvas {
namespace {

// Where a press on the canvas widget landed. The page area's boundary belongs to the page area; the
// corner where the rulers meet belongs to neither ruler.
enum class Area : std::uint8_t { outside, page, top_ruler, left_ruler, corner };

Area area_of(Rect widget, Rect page, Pos2 p) {
  if (!widget.contains(p)) return Area::outside;
  if (page.contains(p)) return Area::page;
  const bool left = p.x < page.min.x, above = p.y < page.min.y;
  if (above && !left) return Area::top_ruler;
  if (left && !above) return Area::left_ruler;
  if (left && above) return Area::corner;
  return Area::outside;  // right of or below the page area yet inside the widget: no ruler there
}

// A layer that keeps its guides from being grabbed: locked, hidden or hiding its guides. A layer the
// document no longer has keeps nothing.
bool layer_blocks(const Document& doc, const Guide& g) {
  const qv::Layer* l = g.layer ? find_layer(doc, *g.layer) : nullptr;
  return l && (l->locked || !l->visible || !l->show_guides);
}

json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

// The drop of a drag: the command it runs, if any.
void drop(DesignApp& app, const GuideDrag& drag, Rect page_area, const Xf& xf) {
  if (!drag.position) return;
  const Pos2 at = *drag.position;
  const bool outside = at.x < page_area.min.x || at.x > page_area.max.x || at.y < page_area.min.y ||
                       at.y > page_area.max.y;
  if (drag.spread && outside) {
    json::Object o;
    o.insert_or_assign("spread", tools::spread_json(*drag.spread));
    o.insert_or_assign("page", json::Value(static_cast<std::uint64_t>(drag.page)));
    o.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(drag.index)));
    (void)app.run("guide.delete", json::Value(std::move(o)));
    return;
  }
  if (outside) return;  // a new guide let go over a ruler is discarded
  const auto layout = layout_of(app.session());
  const DocState* state = app.session().active_doc();
  if (!layout || !state) return;
  const std::optional<std::pair<SpreadRef, Point>> under = layout->spread_at(xf.to_canvas(at));
  if (!under) return;
  const auto [spread_ref, p] = *under;
  const double position = drag.vertical ? p.x : p.y;
  if (drag.spread) {
    if (*drag.spread != spread_ref) return;  // over another spread: left as it was
    json::Object o;
    o.insert_or_assign("spread", tools::spread_json(spread_ref));
    o.insert_or_assign("page", json::Value(static_cast<std::uint64_t>(drag.page)));
    o.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(drag.index)));
    o.insert_or_assign("position", number(position));
    (void)app.run("guide.move", json::Value(std::move(o)));
    return;
  }
  std::optional<std::size_t> page;
  if (const Spread* spread = state->document->spread(spread_ref)) {
    for (std::size_t i = 0; i < spread->pages.size(); ++i) {
      const Page& pg = spread->pages[i];
      if (pg.x <= p.x && p.x < pg.x + pg.width && 0 <= p.y && p.y < pg.height) {
        page = i;
        break;
      }
    }
  }
  const tools::Tool* tool = app.session().tool.get();
  json::Object o;
  o.insert_or_assign("spread", tools::spread_json(spread_ref));
  o.insert_or_assign("orientation", json::Value(drag.vertical ? "vertical" : "horizontal"));
  o.insert_or_assign("position", number(position));
  o.insert_or_assign("at", number(p.x));
  o.insert_or_assign("spreadGuide", json::Value(!page));
  o.insert_or_assign("liquid", json::Value(page && tool && tool->id() == "page"));
  if (page) o.insert_or_assign("page", json::Value(static_cast<std::uint64_t>(*page)));
  (void)app.run("guide.add", json::Value(std::move(o)));
}

// Whether an item lies under a press on the page area, which then goes to the tool: on a document
// spread, the item under it with 3 screen points of tolerance (through the session's picking index).
bool item_under(const DesignApp& app, const Xf& xf, Pos2 screen) {
  const DocState* state = app.session().active_doc();
  const auto layout = layout_of(app.session());
  if (!state || !layout) return false;
  const std::optional<std::pair<SpreadRef, Point>> under = layout->spread_at(xf.to_canvas(screen));
  if (!under || under->first.kind != SpreadRef::Kind::doc) return false;
  HitIndex& hits = *app.session().hits;
  hits.use(state->document);
  return hits.hit_item(*state->document, under->first.index, under->second.x, under->second.y, kGuideGrab / xf.zoom)
      .has_value();
}

constexpr std::array<std::string_view, 11> kUnitLabels{"Points",      "Picas",    "Inches", "Inches Decimal",
                                                       "Millimeters", "Centimeters", "Ciceros", "Agates",
                                                       "Pixels",      "Q",        "Ha"};

ImGuiID menu_id(const Response& widget, std::string_view key) {
  const auto parent = static_cast<ImGuiID>(widget.id.value);
  return ImHashStr(key.data(), key.size(), ImHashStr("ruler_units", 0, parent));
}

// Closes the popup and those opened from it, leaving any opened before it.
void close_popup(ImGuiID id) {
  ImGuiContext& g = *GImGui;
  for (int i = 0; i < g.OpenPopupStack.Size; ++i) {
    if (g.OpenPopupStack[i].PopupId == id) {
      ImGui::ClosePopupToLevel(i, true);
      return;
    }
  }
}

}  // namespace

const qv::Layer* find_layer(const Document& doc, LayerId id) {
  for (const qv::Layer& l : doc.layers) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

Id guide_drag_id() { return Id::from_name("canvas_guide_drag"); }

std::optional<GuideHit> guide_at(const Document& doc, const tools::CanvasLayout& layout, const Xf& xf, Pos2 screen) {
  const Point canvas = xf.to_canvas(screen);
  const double tol = kGuideGrab / xf.zoom;
  for (const tools::SpreadSlot& slot : layout.slots) {
    const Spread* spread = doc.spread(slot.spread);
    if (!spread) continue;
    const Point p = slot.to_spread(canvas);
    bool have_extent = false;
    qv::Rect whole;  // the layout in this spread's coordinates, for spread guides; made when needed
    for (std::size_t pi = 0; pi < spread->pages.size(); ++pi) {
      const Page& page = spread->pages[pi];
      for (std::size_t gi = 0; gi < page.guides.size(); ++gi) {
        const Guide& g = page.guides[gi];
        if (g.locked || layer_blocks(doc, g)) continue;
        qv::Rect extent{page.x, 0, page.x + page.width, page.height};
        if (g.spread) {
          if (!have_extent) {
            const std::optional<Affine> back = slot.xf.inverse();
            whole = back ? tools::mapped_box(*back, layout.bounds) : layout.bounds;
            have_extent = true;
          }
          extent = whole;
        }
        const bool vertical = g.orientation == Orientation::vertical;
        const bool hit = vertical ? std::abs(p.x - g.position) <= tol && p.y >= extent.y0 - tol && p.y <= extent.y1 + tol
                                  : std::abs(p.y - g.position) <= tol && p.x >= extent.x0 && p.x <= extent.x1;
        if (hit) return GuideHit{slot.spread, pi, gi, vertical};
      }
    }
  }
  return std::nullopt;
}

std::optional<GuideHit> guide_at(const DesignApp& app, const Xf& xf, Pos2 screen) {
  const DocState* state = app.session().active_doc();
  const auto layout = layout_of(app.session());
  if (!state || !layout) return std::nullopt;
  return guide_at(*state->document, *layout, xf, screen);
}

bool guide_drag(DesignApp& app, Context& ctx, const Response& widget, Rect page_area, const Xf& xf, bool space) {
  const InputState& in = ctx.input();
  const PointerState& pointer = in.pointer();
  Memory& memory = ctx.memory();
  const Id id = guide_drag_id();
  std::optional<GuideDrag> drag = memory.get_temp<GuideDrag>(id);

  if (drag && xf.quarter_turns != 0) {
    // The view turned under a drag (a command did it): the drag ends without a drop, as a turned
    // view has no rulers to drop on.
    memory.remove_temp<GuideDrag>(id);
    return false;
  }
  if (drag && !pointer.primary_down() && !pointer.primary_released()) {
    // The release never reached this pane (the document closed, the canvas was not drawn): the drag
    // ends without a drop rather than following a pointer whose button is up.
    memory.remove_temp<GuideDrag>(id);
    return false;
  }
  if (!drag) {
    if (!pointer.primary_pressed() || space || xf.quarter_turns != 0) return false;
    const std::optional<Pos2> press = press_position(in);
    if (!press || !widget.hovered || !app.ui_state.view.show_guides || app.ui_state.view.guides_locked) return false;
    switch (area_of(widget.rect, page_area, *press)) {
      case Area::top_ruler: drag = GuideDrag{std::nullopt, 0, 0, *press, false}; break;
      case Area::left_ruler: drag = GuideDrag{std::nullopt, 0, 0, *press, true}; break;
      case Area::page: {
        const tools::Tool* tool = app.session().tool.get();
        if (!tool || (tool->id() != "selection" && tool->id() != "directSelection")) return false;
        const std::optional<GuideHit> hit = guide_at(app, xf, *press);
        if (!hit || item_under(app, xf, *press)) return false;
        drag = GuideDrag{hit->spread, hit->page, hit->index, *press, hit->vertical};
        break;
      }
      default: return false;
    }
  }
  if (pointer.hover_pos) drag->position = pointer.hover_pos;
  if (!pointer.primary_released()) {
    ctx.set_cursor_icon(drag->vertical ? CursorIcon::ResizeHorizontal : CursorIcon::ResizeVertical);
    memory.insert_temp(id, *drag);
    return true;
  }
  memory.remove_temp<GuideDrag>(id);
  drop(app, *drag, page_area, xf);
  return true;
}

void ruler_units_menu(DesignApp& app, Context& ctx, std::string_view key, Unit current) {
  ctx.impl().make_current();
  const std::string_view lang = app.ui_state.language;
  for (std::size_t i = 0; i < kUnitLabels.size(); ++i) {
    const auto unit = static_cast<Unit>(i);
    const std::string name(i18n::tr(lang, kUnitLabels[i]));
    const std::string text = (unit == current ? std::string("\u2713 ") : std::string("   ")) + name;
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ImGui::Selectable(rtl::display_order(text).c_str(), false);
    ImGui::PopID();
    if (ctx.widget_recording()) {
      const Rect rect{{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                      {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
      ctx.record_widget({Id{ImGui::GetItemID()}, WidgetRole::MenuItem, name, rect,
                         {true, ImGui::IsItemHovered(), false, unit == current, false}});
    }
    if (clicked) {
      json::Object o;
      o.insert_or_assign(key, json::Value(std::string(units::name(unit))));
      (void)app.run("document.preferences", json::Value(std::move(o)));
      ImGui::CloseCurrentPopup();
    }
  }
}

void ruler_units_menus(DesignApp& app, Context& ctx, const Response& widget, Rect page_area) {
  const DocState* state = app.session().active_doc();
  if (!state || widget.id == Id::null()) return;
  ctx.impl().make_current();
  const PointerState& pointer = ctx.input().pointer();
  const DocSettings& settings = state->document->settings;
  const struct {
    std::string_view key;
    Area ruler;
    Unit unit;
  } menus[] = {{"horizontalUnits", Area::top_ruler, settings.horizontal_units},
               {"verticalUnits", Area::left_ruler, settings.vertical_units}};
  for (const auto& m : menus) {
    const ImGuiID popup = menu_id(widget, m.key);
    if (widget.secondary_clicked && pointer.hover_pos) {
      if (area_of(widget.rect, page_area, *pointer.hover_pos) == m.ruler) {
        ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
      } else {
        close_popup(popup);
      }
    } else if (widget.clicked) {
      close_popup(popup);
    }
    // In a right-to-left language the menu reads from the right, as every other menu does.
    const rtl::MirroredRows mirrored(i18n::right_to_left(app.ui_state.language));
    if (ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_NoSavedSettings)) {
      ruler_units_menu(app, ctx, m.key, m.unit);
      ImGui::EndPopup();
    }
  }
}

}  // namespace qv::ui::canvas
