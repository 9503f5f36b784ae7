// The canvas area is an item of the toolkit's current window (imgui_internal.h for the item calls), so
// that windows above it take the pointer first.
#include "ui/canvas/frame.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>

#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "tools/context.hpp"
#include "tools/params.hpp"
#include "ui/app.hpp"
#include "ui/canvas/decorations.hpp"
#include "ui/canvas/edges.hpp"
#include "ui/canvas/guides.hpp"
#include "ui/canvas/input.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/canvas/rulers.hpp"
#include "ui/canvas/view_aids.hpp"
#include "ui/canvas/selection.hpp"
#include "ui/canvas/view.hpp"
#include "kit/detail/context_impl.hpp"
#include "ui/overlay_paint.hpp"

namespace qv::ui::canvas {
namespace {

constexpr Color32 kSpreadOutline = Color32::from_rgb(74, 74, 74);
constexpr Color32 kPowerZoomArea = Color32::from_rgb(230, 40, 40);
constexpr float kShadowOffset = 1.5f;

// The canvas region as an item: hovered only when no window above it has the pointer, and holding a
// press that started on it until the button comes up.
Response sense(Context& ctx, Rect region, int pane) {
  ctx.impl().make_current();
  Response r;
  r.rect = region;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window == nullptr || window->SkipItems || !region.is_positive()) return r;
  const std::string name = "canvas " + std::to_string(pane);
  const ImGuiID id = window->GetID(name.c_str());
  r.id = Id{id};
  const ImRect bb(detail::im(region.min), detail::im(region.max));
  if (!ImGui::ItemAdd(bb, id)) return r;
  // The toolkit drops an active item no frame reports alive: without this a press held on the
  // canvas ended after its second frame.
  if (GImGui->ActiveId == id) ImGui::KeepAliveID(id);
  bool hovered = false, held = false;
  ImGui::ButtonBehavior(bb, id, &hovered, &held,
                        ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                            ImGuiButtonFlags_MouseButtonMiddle | ImGuiButtonFlags_PressedOnClick);
  const PointerState& pointer = ctx.input().pointer();
  r.hovered = hovered;
  r.clicked = hovered && pointer.primary_released() && !pointer.moved_too_much_for_click;
  r.secondary_clicked = hovered && pointer.button_released(PointerButton::Secondary) && !pointer.moved_too_much_for_click;
  r.double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  r.dragged = held && pointer.moved_too_much_for_click;
  r.drag_delta = held ? pointer.delta : Vec2{};
  r.has_focus = held;
  ctx.record_widget({r.id, WidgetRole::Canvas, name, region, WidgetState{true, hovered, held, false, held}});
  return r;
}

// The screen box of a canvas rectangle: its two corners mapped and sorted (views turn by quarters).
Rect screen_box(const Xf& xf, const qv::Rect& r) {
  return Rect::from_two_pos(xf.to_screen({r.x0, r.y0}), xf.to_screen({r.x1, r.y1}));
}

// The cursor over the canvas, first match winning: Space held (outside text input, or with the middle
// button down) is the hand; the middle button alone the grabbing hand; else the tool's.
tools::Cursor canvas_cursor(DesignApp& app, Context& ctx, Point at) {
  const InputState& in = ctx.input();
  const bool middle = in.pointer().button_down(PointerButton::Middle);
  if (in.key_down(Key::Space) && (middle || !app.session().wants_text())) {
    return middle ? tools::Cursor::HandGrab : tools::Cursor::Hand;
  }
  if (middle) return tools::Cursor::HandGrab;
  return app.session().cursor(at, tool_mods(in.modifiers()), tool_view(app.ui_state, app.view()));
}

struct Pane {
  const Document& doc;
  const qv::Selection& selection;
  const tools::CanvasLayout& layout;
  Xf xf;
  Rect rect;
  float pixel = 1;  // one physical pixel, in points
  Tokens tokens;
  ScreenMode mode = ScreenMode::normal;
  bool frame_edges = true;
};

struct KeptMarksReach {
  std::weak_ptr<const tools::CanvasLayout> layout;
  std::optional<MarksReach> reach;  // of the page decorations
  bool edges_measured = false;
  std::optional<MarksReach> edges;  // of the frame edges
  bool flattener_measured = false;
  std::optional<MarksReach> flattener;  // of the flattener preview's boxes
};

// Whether a spread's pages cover its whole box: all as tall as it, side by side without gaps.
bool pages_fill(const Spread& spread) {
  const qv::Rect b = spread.bounds();
  double reached = b.x0;
  for (const Page& page : spread.pages) {
    if (page.x != reached || page.height != b.height()) return false;
    reached = page.x + page.width;
  }
  return !spread.pages.empty() && reached == b.x1;
}

// Whether a spread's screen box, with what is drawn around it (its shadow, its outline and their
// smoothing), lies wholly outside what the painter shows: a book has a thousand spreads and shows
// one or two, and the toolkit would take every box of the others only to clip it away.
float spread_reach(float pixel) { return kShadowOffset + 2.0f * pixel + 2.0f; }

bool unseen(const Painter& painter, const Rect& box, float pixel) {
  const Rect seen = painter.clip_rect().expand(spread_reach(pixel));
  return !box.intersects(seen);
}

// The slots whose boxes may pass that test: the layout stacks them, so those wholly above or below
// what the painter shows are left out by halving instead of being mapped one by one.
std::span<const tools::SpreadSlot> slots_near(const Painter& painter, const Pane& pane) {
  const qv::Rect seen = pane.xf.canvas_box(painter.clip_rect().expand(spread_reach(pane.pixel)));
  // A screen point more, in canvas points, for the rounding of screen coordinates to floats.
  const double slack = 1.0 / std::max(pane.xf.zoom, 1e-9);
  const auto [first, last] = pane.layout.rows(seen.y0 - slack, seen.y1 + slack);
  return std::span<const tools::SpreadSlot>(pane.layout.slots).subspan(first, last - first);
}

// The background and the spreads' shadows, under the page image.
void paint_backdrop(Painter& painter, const Pane& pane) {
  const bool presentation = pane.mode == ScreenMode::presentation;
  painter.rect_filled(pane.rect, {}, presentation ? Color32::black() : pane.tokens.canvas);
  for (const tools::SpreadSlot& slot : slots_near(painter, pane)) {
    const Spread* spread = pane.doc.spread(slot.spread);
    if (!spread) continue;
    const Rect box = screen_box(pane.xf, slot.bounds);
    if (unseen(painter, box, pane.pixel)) continue;
    const Vec2 offset{kShadowOffset, kShadowOffset};
    // The pages cover the spread's box and are painted over its shadow, so only the strips along the
    // right and bottom edges show: only they are filled (far less to fill on a software renderer).
    // They reach under the pages, where their inner edges are hidden, and meet on a whole pixel,
    // where the toolkit's smoothed edges join without a seam: the same picture as the whole box.
    const float seam = std::floor((box.max.x - kShadowOffset) / pane.pixel) * pane.pixel;
    if (!pages_fill(*spread) || !(seam > box.min.x + kShadowOffset)) {
      painter.rect_filled(box.translate(offset), {}, Color32::black());
      continue;
    }
    painter.rect_filled({{seam, box.min.y + kShadowOffset}, box.max + offset}, {}, Color32::black());
    painter.rect_filled({{box.min.x + kShadowOffset, box.max.y - kShadowOffset}, {seam, box.max.y + kShadowOffset}}, {},
                        Color32::black());
  }
}

// In place of the page image while a document's first image is still to come from the worker, and
// under an image that does not cover the canvas: its pages blank, in the paper's white, so that the
// window shows the document's shape at once.
void paint_blank_pages(Painter& painter, const Pane& pane) {
  for (const tools::SpreadSlot& slot : slots_near(painter, pane)) {
    const Spread* spread = pane.doc.spread(slot.spread);
    if (!spread || unseen(painter, screen_box(pane.xf, slot.bounds), pane.pixel)) continue;
    for (const Page& page : spread->pages) {
      const qv::Rect box = tools::mapped_box(slot.xf, {page.x, 0, page.x + page.width, page.height});
      painter.rect_filled(screen_box(pane.xf, box), {}, Color32::white());
    }
  }
}

// Over the page image: the spreads' outlines, then outside Preview the page decorations.
void paint_outlines(Painter& painter, const Pane& pane, const DecorationInput& decorations) {
  const bool presentation = pane.mode == ScreenMode::presentation;
  for (const tools::SpreadSlot& slot : slots_near(painter, pane)) {
    if (!pane.doc.spread(slot.spread)) continue;
    const Rect box = screen_box(pane.xf, slot.bounds);
    if (!unseen(painter, box, pane.pixel)) painter.rect_stroke(box, {}, {pane.pixel, kSpreadOutline}, StrokeKind::Outside);
  }
  if (pane.mode == ScreenMode::preview || presentation) return;
  paint_decorations(painter, decorations);
}

}  // namespace

CursorIcon system_cursor(tools::Cursor cursor) {
  using C = tools::Cursor;
  switch (cursor) {
    case C::Arrow:
    case C::ArrowHollow: return CursorIcon::Default;
    case C::Move: return CursorIcon::Move;
    case C::Crosshair:
    case C::Pen:
    case C::PenContinue:
    case C::Eyedropper: return CursorIcon::Crosshair;
    case C::ResizeH: return CursorIcon::ResizeHorizontal;
    case C::ResizeV: return CursorIcon::ResizeVertical;
    case C::ResizeNwSe: return CursorIcon::ResizeNwSe;
    case C::ResizeNeSw: return CursorIcon::ResizeNeSw;
    case C::Rotate:
    case C::ThreadLink: return CursorIcon::Alias;
    case C::PathBracket: return CursorIcon::ResizeColumn;
    case C::Text: return CursorIcon::Text;
    case C::Hand: return CursorIcon::Grab;
    case C::HandGrab: return CursorIcon::Grabbing;
    case C::ZoomIn: return CursorIcon::ZoomIn;
    case C::ZoomOut: return CursorIcon::ZoomOut;
    case C::LoadedText:
    case C::LoadedGraphic: return CursorIcon::Copy;
    case C::Unthread: return CursorIcon::NoDrop;
    case C::NotAllowed: return CursorIcon::NotAllowed;
  }
  return CursorIcon::Default;
}

void paint_badge(Painter& painter, tools::Cursor cursor, Pos2 p, const Tokens& tokens) {
  using C = tools::Cursor;
  if (cursor != C::LoadedText && cursor != C::ThreadLink && cursor != C::Unthread) return;
  painter.rect_filled(Rect{p + Vec2{12, 12}, p + Vec2{32, 28}}, Rounding::same(3.0f), tokens.overlay);
  const Stroke ink{1.5f, tokens.overlay_text};
  if (cursor == C::LoadedText) {
    painter.line_segment(p + Vec2{16, 16}, p + Vec2{28, 16}, ink);
    painter.line_segment(p + Vec2{16, 20}, p + Vec2{28, 20}, ink);
    painter.line_segment(p + Vec2{16, 24}, p + Vec2{24, 24}, ink);
    return;
  }
  const float offset = cursor == C::ThreadLink ? 2.5f : 4.75f;
  for (const float dx : {-offset, offset}) {
    painter.rect_stroke(Rect::from_center_size(p + Vec2{22 + dx, 20}, {9, 6}), Rounding::same(3.0f), ink);
  }
  if (cursor == C::Unthread) painter.line_segment(p + Vec2{24, 14}, p + Vec2{20, 26}, ink);
}

namespace {

bool shows_rulers(const DesignApp& app, int turns) {
  return app.ui_state.screen_mode != ScreenMode::presentation && app.ui_state.rulers && turns == 0;
}

// The rectangle the current view is laid out in within the canvas's REGION: inside the rulers, and
// turned with a view turned a quarter.
Rect rect_in(const DesignApp& app, Rect region) {
  const View* view = app.view();
  const int turns = view ? view->rotation & 3 : 0;
  Rect rect = region;
  if (shows_rulers(app, turns)) rect.min += Vec2{kRulerBand, kRulerBand};
  // A view turned a quarter lays the spreads out unturned in a rectangle turned the other way.
  if (turns & 1) rect = Rect::from_center_size(rect.center(), {rect.height(), rect.width()});
  return rect;
}

}  // namespace

Response show(DesignApp& app, Context& ctx, Rect region) {
  DrawListPainter painter = ctx.painter();
  return show_with(app, ctx, region, painter);
}

Response show_with(DesignApp& app, Context& ctx, Rect region, Painter& painter) {
  const Tokens tokens = Tokens::get_or_dark(ctx);
  const View* view = app.view();
  const int turns = view ? view->rotation & 3 : 0;
  const ScreenMode mode = app.ui_state.screen_mode;
  const bool rulers = shows_rulers(app, turns);
  const Rect rect = rect_in(app, region);
  app.panes.canvas_rect = rect;
  const Response response = sense(ctx, region, app.panes.current_pane);
  // A view fitted ahead of the frame to the rectangle of the frame before is fitted again to this
  // one when they differ (the control bar came with the first document, a pane was split).
  bool refit = false;
  if (const auto& ahead = app.panes.fitted_ahead; ahead && ahead->pane == app.panes.current_pane) {
    const DocState* active = app.session().active_doc();
    refit = view && active && active->uid == ahead->uid && *view == ahead->view && ahead->rect != rect;
    app.panes.fitted_ahead.reset();
  }
  if (!view || !view->fitted || refit) fit(app, rect, "spread");
  // Input before anything is drawn: a pan or zoom made in this frame shows in this frame.
  handle_input(app, ctx, response, rect);

  view = app.view();
  const DocState* state = app.session().active_doc();
  if (!state || !view) return response;
  const std::shared_ptr<const tools::CanvasLayout> layout_of_state = state->canvas_layout();
  const tools::CanvasLayout& layout = *layout_of_state;
  const Pane pane{*state->document, state->selection, layout, Xf::of(*view, rect), rect,
                  1.0f / std::max(ctx.pixels_per_point(), 0.01f), tokens, mode,
                  app.ui_state.frame_edges};
  {
    ClipScope clip(painter, rect);
    // Everything under the selection layer changes only with the view, the document and the options
    // shown: the window may keep it as a picture and copy it while its commands stay the same. The
    // backdrop, filled first, is opaque, so the picture holds the final colours of its box.
    const Color32 backdrop = mode == ScreenMode::presentation ? Color32::black() : tokens.canvas;
    auto* cached = dynamic_cast<DrawListPainter*>(&painter);
    if (cached && !(backdrop.a == 255 && cached->begin_cached_layers(rect))) cached = nullptr;
    paint_backdrop(painter, pane);
    if (page_image(app, ctx, *state, *view, layout_of_state, rect, painter, mode,
                   [&] { paint_blank_pages(painter, pane); })) {
      paint_blank_pages(painter, pane);
      app.frame_state.blank_pages_frame = app.frame_state.frames;
    }
    const tools::Tool* tool = app.session().tool.get();
    // How far the spreads' marks reach past their boxes: measured once for each layout, which is made
    // once for each document snapshot.
    KeptMarksReach& kept_reach = ctx.memory().get_temp_mut_or_default<KeptMarksReach>(
        Id::from_name("canvas_marks_reach").with(static_cast<std::uint64_t>(app.panes.current_pane)));
    if (kept_reach.layout.lock() != layout_of_state) kept_reach = {layout_of_state, marks_reach(pane.doc, layout)};
    const DecorationInput decorations{&pane.doc,
                                      &layout,
                                      pane.xf,
                                      rect,
                                      pane.pixel,
                                      app.ui_state.view.show_guides,
                                      app.ui_state.baseline_grid,
                                      state->show_parents,
                                      ctx.memory().get_temp<GuideDrag>(guide_drag_id()),
                                      tool && tool->id() == "page",
                                      kept_reach.reach};
    paint_outlines(painter, pane, decorations);
    if (mode != ScreenMode::preview && mode != ScreenMode::presentation) {
      compose::cache::Cache* cache = app.session().cache.get();
      // The spreads' item boxes are kept per pane, for the document it shows.
      SpreadBoxes& boxes = ctx.memory().get_temp_mut_or_default<SpreadBoxes>(
          Id::from_name("canvas_spread_boxes").with(static_cast<std::uint64_t>(app.panes.current_pane)));
      AidsInput aids{&pane.doc, &layout, pane.xf, rect, pane.pixel, state->show_parents,
                     [&](StoryId id) { return cache ? cache->get(pane.doc, id) : compose::ComposedRef(); },
                     &boxes};
      aids.shown = shown_box(pane.xf, rect);
      // Measured in the frame that first draws the layout's edges, with the boxes kept for them.
      if (!kept_reach.edges_measured) {
        kept_reach.edges = edges_reach(pane.doc, layout, boxes, state->show_parents);
        kept_reach.edges_measured = true;
      }
      aids.reach = kept_reach.edges;
      // The hidden characters and squiggles look only at the stories with frames in the pane's box,
      // found among the slots its items can reach and kept while the spreads, the layout and the box
      // stay: a document of many stories costs what the pane shows of it.
      aids.document = state->document;
      aids.stories_shown = [&] {
        return stories_shown(ctx, pane.doc, layout, aids.shown, kept_reach.edges ? &*kept_reach.edges : nullptr,
                             layout_of_state, "canvas_aids_stories_shown");
      };
      const UiState& ui = app.ui_state;
      if (ui.frame_edges) paint_frame_edges(painter, aids, ui.tagged_frames);
      if (ui.hidden_characters) paint_hidden_characters(painter, aids);
      if (ui.flattener_preview) {
        if (!kept_reach.flattener_measured) {
          kept_reach.flattener = flattener_reach(pane.doc, layout);
          kept_reach.flattener_measured = true;
        }
        aids.flattener_reach = kept_reach.flattener;
        paint_flattener(painter, aids);
      }
      if (ui.dynamic_spelling) paint_spelling(painter, ctx, aids, story_misspellings);
    }
    if (cached) cached->end_cached_layers();
    TextPaint text{ctx, painter, pane.xf, pane.doc, layout.slots, state, shown_box(pane.xf, rect), layout_of_state};
    if (PageTexture& page = app.panes.canvas.page(); page.worker) text.worker = &*page.worker;
    const std::string_view tool_id = tool ? tool->id() : std::string_view{};
    app.panes.selection_rect =
        paint_selection_layer(app, text, layout, state->selection, tool_id, pane.pixel);
    if (app.panes.power_zoom.active) {
      const double z = clamp_zoom(app.panes.power_zoom.zoom);
      const Point half{rect.width() / z / 2, rect.height() / z / 2};
      const Point c = app.panes.power_zoom.back;
      painter.rect_stroke(screen_box(pane.xf, {c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y}), {},
                          {1.5f, kPowerZoomArea});
    }
    const std::vector<tools::Overlay> overlays = app.session().overlays(tool_view(app.ui_state, app.view()));
    paint_overlays(painter, overlays, [&](Point p) { return pane.xf.to_screen(p); }, OverlayColors::from(tokens),
                   app.ui_state.language);
  }
  if (rulers) {
    const DocSettings& settings = pane.doc.settings;
    // Behind a dialog, which takes every click and move meant for the window, the rulers mark no
    // pointer: the window under it stays the same while the pointer moves over the dialog.
    paint_rulers(painter,
                 {region, rect, &pane.xf, &layout, settings.horizontal_units, settings.vertical_units,
                  app.ui_state.dialog ? std::nullopt : ctx.input().pointer().hover_pos},
                 tokens);
    ruler_units_menus(app, ctx, response, rect);
  }
  // A guide drag shows its own resize cursor.
  const bool guide_dragging = ctx.memory().get_temp<GuideDrag>(guide_drag_id()).has_value();
  if (const std::optional<Pos2> at = ctx.input().pointer().hover_pos;
      at && rect.contains(*at) && response.hovered && !guide_dragging) {
    const tools::Cursor cursor = canvas_cursor(app, ctx, pane.xf.to_canvas(*at));
    ctx.set_cursor_icon(system_cursor(cursor));
    paint_badge(painter, cursor, *at, tokens);
  }
  // The task bar over the content, beside a selection that touches the canvas (its borders count).
  const std::optional<Rect> selected = app.panes.selection_rect;
  if (app.widgets.task_bar && selected && mode != ScreenMode::preview && mode != ScreenMode::presentation &&
      selected->min.x <= rect.max.x && selected->max.x >= rect.min.x && selected->min.y <= rect.max.y &&
      selected->max.y >= rect.min.y) {
    app.widgets.task_bar(app, ctx, *selected, rect);
  }
  return response;
}

bool prepare_ahead(DesignApp& app, Context& ctx) {
  const std::optional<Rect>& region = app.panes.start_canvas_region;
  if (app.session().active_doc() || !region) return false;
  return prepare_first_image(app, ctx, rect_in(app, *region));
}

void install(Widgets& widgets) {
  widgets.canvas = [](DesignApp& app, Rect area) {
    if (app.frame_state.ctx) show(app, *app.frame_state.ctx, area);
  };
  widgets.view_centre = [](DesignApp& app) -> std::optional<std::pair<json::Value, std::pair<double, double>>> {
    const auto centre = view_centre(app);
    if (!centre) return std::nullopt;
    return std::pair{tools::spread_json(centre->first), std::pair{centre->second.x, centre->second.y}};
  };
  widgets.apply_view_request = [](DesignApp& app, const json::Value& request) { apply_view_request(app, request); };
  widgets.fit_ahead = [](DesignApp& app) {
    app.panes.fitted_ahead.reset();
    // The first document from the start screen has no canvas rectangle of the frame before: the start
    // screen's area less the rows the document brings stands for it.
    const std::optional<Rect> rect =
        app.panes.start_canvas_region ? rect_in(app, *app.panes.start_canvas_region) : app.panes.canvas_rect;
    app.panes.start_canvas_region.reset();
    const DocState* active = app.session().active_doc();
    const View* view = app.view();
    if (!active || !rect || (view && view->fitted)) return;
    fit(app, *rect, "spread");
    if (const View* fitted = app.view(); fitted && fitted->fitted) {
      app.panes.fitted_ahead = Panes::FittedAhead{app.panes.current_pane, active->uid, *rect, *fitted};
    }
  };
}

}  // namespace qv::ui::canvas
