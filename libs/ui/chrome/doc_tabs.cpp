// The document tabs: one tab per open document in session order, each with its close mark, title
// and the active view's zoom, sensed with the widget kit. The close mark is registered before its
// tab, so that where the two overlap the pointer finds the mark (the toolkit gives the hover to the
// first item that claims it).

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "ui/chrome/chrome.hpp"
#include "ui/chrome/status_bar.hpp"
#include "ui/chrome/control_bar.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/i18n.hpp"
#include "ui/menus/routing.hpp"
#include "kit/rtl.hpp"
#include "ui/state.hpp"
#include "kit/theme.hpp"

namespace qv::ui::chrome {

namespace {

using detail::Sense;

constexpr float kWidest = 260.0f, kActiveMin = 210.0f, kInactiveMin = 150.0f, kTabPadding = 44.0f;

Vec2 galley_size(const GalleyPtr& g) { return g->rows.empty() ? Vec2{} : g->size(); }

}  // namespace

std::vector<DocTab> doc_tab_layout(DesignApp& app, Context& ctx, float strip_width) {
  const Tokens t = Tokens::get_or_dark(ctx);
  const Session& session = app.session();
  const View* view = app.view();
  const double zoom = view != nullptr ? view->zoom : 1.0;
  char zoom_number[32];
  std::snprintf(zoom_number, sizeof zoom_number, "%.0f", 100.0 * zoom);
  const float widest = std::min(strip_width, kWidest);
  const FontId font = theme::semibold(11.5f);
  const bool mirrored = i18n::right_to_left(app.ui_state.language);
  std::vector<DocTab> tabs;
  float x = 0.0f;
  for (std::size_t i = 0; i < session.docs.size() && x < strip_width; ++i) {
    const DocState& doc = session.docs[i];
    DocTab tab;
    tab.active = session.active == i;
    const Color32 colour = tab.active ? t.text_strong : t.text_muted;
    std::string zoom_text = "@ " + std::string(zoom_number) + "%";
    if (tab.active && app.ui_state.screen_mode == ScreenMode::preview) zoom_text += " [Preview]";
    // The space parts the zoom from the title beside it: after the title, or before it where the
    // strip is mirrored and the zoom stands at the title's left.
    zoom_text = mirrored ? zoom_text + " " : " " + zoom_text;
    tab.zoom_text = rtl::plain(ctx, zoom_text, font, colour);
    const float zoom_w = galley_size(tab.zoom_text).x;
    tab.title = doc.title();
    const std::string title = (doc.dirty() ? "*" : "") + rtl::isolate(tab.title);
    tab.title_text = rtl::truncated(ctx, title, font, colour, widest - kTabPadding - zoom_w, ParagraphDirection::first_strong);
    tab.cut = tab.title_text->elided;
    const float title_w = galley_size(tab.title_text).x;
    // A cut title fills the widest tab: the cut lands on a glyph's edge, short of the room it had.
    tab.width = tab.cut ? widest
                        : std::min(widest, std::max(title_w + zoom_w + kTabPadding, tab.active ? kActiveMin : kInactiveMin));
    x += tab.width;
    tabs.push_back(std::move(tab));
  }
  return tabs;
}

void doc_tabs(DesignApp& app, Context& ctx, Rect& free) {
  ctx.impl().make_current();
  const Tokens t = Tokens::get_or_dark(ctx);
  const Rect strip{free.min, {free.max.x, free.min.y + kTabStripHeight}};
  free.min.y = strip.max.y;
  detail::WidgetPainter p(ctx);
  p->rect_filled(strip, {}, t.tab_strip);
  p->line_segment({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, {1.0f, t.divider});

  const FontId mark_font{14.0f, FontFamily::proportional()};
  // The close mark is named by the language's form of "Close {name}", the tab's title in place of
  // {name}: before the verb where the language puts it there ("{name} を閉じる").
  const std::string_view close_form = i18n::tr(app.ui_state.language, "Close {name}");
  const ImGuiID area = detail::window_id("##doc_tabs");
  const ImGuiID tab_base = detail::child_id(area, "doctab"), close_base = detail::child_id(area, "docclose");
  const float cy = strip.center().y;

  const std::vector<DocTab> tabs = doc_tab_layout(app, ctx, strip.width());
  // Laid out from the strip's left edge; in a right-to-left language the strip is mirrored, as the
  // window is: the first tab at the right edge, each tab's mark at its right end, its title ending
  // left of the mark and the zoom at the title's left.
  const detail::Flip m{strip, i18n::right_to_left(app.ui_state.language)};
  std::optional<std::size_t> to_close, to_activate;
  float x = strip.min.x;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const DocTab& tab = tabs[i];
    const Color32 colour = tab.active ? t.text_strong : t.text_muted;
    const Rect r = m.rect({{x, strip.min.y}, {x + tab.width, strip.max.y}});
    const Rect mark = m.rect({{x + 18.0f - 7.0f, cy - 7.0f}, {x + 18.0f + 7.0f, cy + 7.0f}});
    const detail::SensedItem close = detail::sense_rect(mark, detail::child_id(close_base, static_cast<int>(i)), Sense::Click);
    const detail::SensedItem item = detail::sense_rect(r, detail::child_id(tab_base, static_cast<int>(i)), Sense::Click);
    if (ctx.widget_recording()) {
      ctx.record_widget({Id{item.id}, WidgetRole::Tab, tab.title, r, WidgetState{true, item.hovered, item.held, tab.active, false}});
      std::string close_name(close_form);
      if (const std::size_t at = close_name.find("{name}"); at != std::string::npos) close_name.replace(at, 6, tab.title);
      ctx.record_widget({Id{close.id}, WidgetRole::Button, close_name, mark,
                         WidgetState{true, close.hovered, close.held, false, false}});
    }
    if (tab.cut && item.hovered) detail::one_row_tooltip(ctx, tab.title);

    p->rect_filled(r, {}, tab.active ? t.panel : t.tab_strip);
    detail::paint_galley(*p, rtl::plain(ctx, "\u00d7", mark_font, close.hovered ? t.text_strong : t.text_muted),
                         mark.center(), Align2::center_center(), colour);
    const Rect title_box = detail::paint_galley(*p, tab.title_text, m.pos({x + 32.0f, cy}), m.align(Align2::left_center()), colour);
    detail::paint_galley(*p, tab.zoom_text, {m.on ? title_box.min.x : title_box.max.x, cy},
                         m.align(Align2::left_center()), colour);
    // The separator on the edge towards the next tab.
    const float edge = m.x(x + tab.width - 0.5f);
    p->line_segment({edge, strip.min.y}, {edge, strip.max.y}, {1.0f, t.divider});

    if (close.clicked) {
      to_close = i;
    } else if (item.clicked) {
      to_activate = i;
    }
    x += tab.width;
  }
  if (to_close) {
    menus::close_document(app, *to_close);
  } else if (to_activate) {
    json::Object args;
    args.insert_or_assign("index", json::Value(static_cast<std::uint64_t>(*to_activate)));
    (void)app.run("file.activate", json::Value(std::move(args)));
  }
}

void install(Widgets& widgets) {
  widgets.app_bar = [](DesignApp& app, Rect& free) {
    if (app.frame_state.ctx != nullptr) app_bar(app, *app.frame_state.ctx, free);
  };
  widgets.start_screen = [](DesignApp& app, Rect area) {
    if (app.frame_state.ctx != nullptr) start_screen(app, *app.frame_state.ctx, area);
    // Where a document made from here shows: under its control bar (laid out before the status bar,
    // the tools and the dock, so across the area's width) and its tabs' row, as the frame lays them out.
    Rect canvas = area;
    if (app.ui_state.control_bar && !app.ui_state.panels_hidden()) canvas.min.y = canvas.min.y + kControlBarHeight;
    canvas.min.y = canvas.min.y + kTabStripHeight;
    app.panes.start_canvas_region = canvas;
  };
  widgets.doc_tabs = [](DesignApp& app, Rect& free) {
    if (app.frame_state.ctx != nullptr) doc_tabs(app, *app.frame_state.ctx, free);
  };
  widgets.status_bar = [](DesignApp& app, Rect& free) {
    if (app.frame_state.ctx != nullptr) status_bar(app, *app.frame_state.ctx, free);
  };
  widgets.control_bar = [](DesignApp& app, Rect& free) {
    if (app.frame_state.ctx != nullptr) control_bar(app, *app.frame_state.ctx, free);
  };
}

}  // namespace qv::ui::chrome
