// Drawing the window each frame: the bars, the central area with its one or two panes, the second
// window, then the floating parts (flyout, floating panels, story editor, dialog, About, palette), and
// the links queued during the frame.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "base/json_write.hpp"
#include "dock/geometry.hpp"
#include "engine/session.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/i18n.hpp"
#include "kit/rtl.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/dialogs/dialogs.hpp"

namespace qv::ui {

namespace {

float round32(float v) { return std::round(v * 32.0f) / 32.0f; }

Rect rounded(Rect r) { return {{round32(r.min.x), round32(r.min.y)}, {round32(r.max.x), round32(r.max.y)}}; }

Rect window_from_dock(const docking::Rect& r) { return {{r.min.x, r.min.y}, {r.max.x, r.max.y}}; }

void call(const Widgets::Strip& f, DesignApp& app, Rect& free) {
  if (f) f(app, free);
}
void call(const Widgets::Area& f, DesignApp& app, Rect area) {
  if (f) f(app, area);
}
void call(const Widgets::Whole& f, DesignApp& app, Context& ctx) {
  if (f) f(app, ctx);
}

}  // namespace

std::string rect_text(Rect r) {
  r = rounded(r);
  return "[[" + json::f32_text(r.min.x) + " " + json::f32_text(r.min.y) + "] - [" + json::f32_text(r.max.x) + " " +
         json::f32_text(r.max.y) + "]]";
}

bool DesignApp::debug_layout() const {
  const char* v = hooks.getenv ? hooks.getenv("QUORVEL_DEBUG_LAYOUT") : std::getenv("QUORVEL_DEBUG_LAYOUT");
  return v != nullptr;
}

void DesignApp::debug_line(std::string_view text) {
  if (hooks.debug_out) {
    hooks.debug_out(text);
    return;
  }
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void DesignApp::layout_line(std::string_view label, Rect free) { debug_line(std::string(label) + " " + rect_text(free)); }

void DesignApp::ui(Context& frame, Rect root) {
  if (!startup.ui_ready) {
    frame.request_repaint();
    return;
  }
  const double start = now_ms();
  frame_state.pass_start_ms = start;
  rtl::set_interface_from_right(frame, i18n::right_to_left(ui_state.language));
  const Tokens tokens = Tokens::get_or_dark(frame);
  const bool presentation = ui_state.presentation();
  if (presentation || ui_state.panels_hidden()) call(widgets.cancel_panel_drags, *this, frame);
  // Before the bars and the tabs, which show the view's zoom: a document shown for the first time was
  // fitted only by its canvas, after them, so that they showed its unfitted zoom for a frame and the
  // frame after drew them again, the tabs' row and the status bar apart across the window, which the
  // window draws again as one box (most of it).
  if (!presentation && widgets.fit_ahead) widgets.fit_ahead(*this);
  const bool debug = debug_layout();
  Rect free = root;
  if (debug) layout_line("root start", free);
  settle_status();
  if (!presentation) {
    call(widgets.app_bar, *this, free);
    if (debug) layout_line("after app bar", free);
    if (ui_state.control_bar && session().active_doc() != nullptr && !ui_state.panels_hidden()) {
      call(widgets.control_bar, *this, free);
    }
    call(widgets.status_bar, *this, free);
    if (debug) layout_line("after status", free);
    // The tool bar stays when the panels hide "except the tools" (2).
    if (ui_state.hidden_panels != 1) {
      call(widgets.tool_bar, *this, free);
      if (!ui_state.panels_hidden()) call(widgets.dock, *this, free);
    }
  }
  // With a document the canvas paints the whole central area itself, without one the start screen
  // does (an opaque fill of its own over it all): a second full-area fill under it costs llvmpipe a
  // blended pass over most of the window each frame and shows nowhere.
  if (session().active_doc() == nullptr ? !widgets.start_screen : !widgets.canvas) {
    frame.painter(Layer::Background).rect_filled(free, {}, tokens.canvas);
  }
  draw_central(frame, free, presentation);
  show_exports(*this, frame, free);

  if (panes.second_window && !presentation && session().active_doc() != nullptr) {
    draw_second_window(frame);
    if (panes.active_pane != panes.current_pane) switch_pane(panes.active_pane);
  }

  call(widgets.dock_flyout, *this, frame);
  call(widgets.floating_panels, *this, frame);
  call(widgets.story_editor, *this, frame);
  // The picker first: a key that makes the dialog open it (Enter on Save) is not also its answer.
  draw_path_picker(frame);
  dialogs::show(*this, frame);
  call(widgets.about, *this, frame);
  call(widgets.palette, *this, frame);

  // With the caret in text the canvas types Tab, also when a click on an empty part of a bar or panel
  // left the toolkit's focus on that window and on none of its fields.
  frame.set_app_takes_loose_tab(session().active_doc() != nullptr && !ui_state.dialog && !ui_state.palette &&
                                !file_picking.path_picker && session().wants_text());

  std::vector<std::string> urls = std::move(ui_state.pending_urls);
  ui_state.pending_urls.clear();
  for (std::string& url : urls) frame.open_url(std::move(url));
  // A change of what the frame logic goes by asks for the next frame at once, whether or not the
  // picture shows it: a step that waits on it (the quit flow after a question's answer, the close it
  // then asks for) goes on without further input.
  if (const std::uint64_t key = state_key(); key != frame_state.settled_key) {
    frame_state.settled_key = key;
    frame.request_repaint();
  }
  // From the frame's logic step on, which runs the control requests, the files landed and the
  // shortcuts before this pass: a frame timed from the pass alone hid them. The window's own time for
  // the frame, drawing included, comes once it is drawn (frame_ended).
  const double end = now_ms();
  frame_state.frame_ms = end - (frame_state.logic_start_ms > 0 ? std::min(frame_state.logic_start_ms, start) : start);
  frame_state.logic_start_ms = 0;
  frame_state.pass_start_ms = 0;
  frame_state.slowest_ms = std::max(frame_state.slowest_ms, frame_state.frame_ms);
}

void DesignApp::frame_ended(double ms) {
  if (!std::isfinite(ms) || ms < 0) return;
  frame_state.frame_ms = ms;
  frame_state.slowest_ms = std::max(frame_state.slowest_ms, ms);
}

void DesignApp::settle_status() {
  FrameState::StatusShown& shown = frame_state.status_shown;
  std::uint64_t newest = 0;
  for (const DocState& d : session().docs) newest = std::max(newest, d.uid);
  if (ui_state.status != shown.text || frame_state.status_puts != shown.puts) {
    shown = {ui_state.status, newest, frame_state.status_puts};
    return;
  }
  const DocState* active = session().active_doc();
  if (active != nullptr && active->uid > shown.newest) ui_state.status.clear();
  shown = {ui_state.status, newest, frame_state.status_puts};
}

void DesignApp::put_status(std::string message) {
  ui_state.status = std::move(message);
  ++frame_state.status_puts;
}

std::uint64_t DesignApp::state_key() const {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the parts
  const auto mix = [&](std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  const Session& s = session();
  mix(s.docs.size());
  mix(s.active.value_or(~std::size_t{0}));
  mix(ui_state.dialog ? std::hash<std::string>{}(ui_state.dialog->id) : 0);
  mix(std::hash<std::string>{}(ui_state.status));
  mix(file_picking.path_picker.has_value());
  const std::optional<QuitState>& quit = quit_flow.quit;
  mix(quit.has_value());
  mix(quit && quit->asking);
  mix(quit ? quit->approved.size() : 0);
  mix(quit_flow.quit_requested);
  mix(panes.story_editor.value_or(0));
  return h;
}

void DesignApp::seed_second_view() {
  const DocState* d = session().active_doc();
  if (d == nullptr) return;
  const std::uint64_t key = second_pane_key(d->uid);
  if (panes.views.contains(key)) return;
  View v;
  if (auto main = panes.views.find(d->uid); main != panes.views.end()) {
    v = main->second;
    v.fitted = false;
  }
  panes.views.emplace(key, v);
}

void DesignApp::draw_central(Context& frame, Rect area, bool presentation) {
  if (session().active_doc() == nullptr) {
    // No canvas runs: what its page images waited for would never be taken in (a client waiting for
    // the page work to end after closing the last document waited for ever).
    for (CanvasCache* cache : {&panes.canvas, panes.spare_canvas ? &panes.spare_canvas->first : nullptr}) {
      if (cache && cache->page_if_made()) canvas::drop_waits(cache->page());
    }
    call(widgets.start_screen, *this, area);
    return;
  }
  // The tab strip takes its rows from the top: the canvas lies under it.
  if (!presentation) call(widgets.doc_tabs, *this, area);
  const PointerState& pointer = frame.input().pointer();
  const bool pressed = pointer.any_pressed();
  const std::optional<Pos2> at = pointer.interact_pos();
  if (panes.split_view && !presentation) {
    const Rect whole = rounded(area);
    if (auto s = docking::split_rect({{whole.min.x, whole.min.y}, {whole.max.x, whole.max.y}},
                                     docking::model::SplitAxis::Horizontal, docking::model::SplitSize::ratio(0.5f),
                                     2.0f, 0.0f)) {
      const Rect first = window_from_dock(s->first), gap = window_from_dock(s->splitter), second = window_from_dock(s->second);
      frame.painter(Layer::Background).rect_filled(gap, {}, Tokens::get_or_dark(frame).divider);
      if (pressed && at) {
        if (first.contains(*at) && !gap.contains(*at)) {
          panes.active_pane = 0;
        } else if (second.contains(*at) && !gap.contains(*at)) {
          panes.active_pane = 1;
        }
      }
      switch_pane(0);
      call(widgets.canvas, *this, first);
      switch_pane(1);
      seed_second_view();
      call(widgets.canvas, *this, second);
      switch_pane(panes.active_pane);
      return;
    }
  }
  switch_pane(0);
  if (panes.second_window) {
    if (pressed && at && area.contains(*at)) panes.active_pane = 0;
  } else {
    panes.active_pane = 0;
  }
  call(widgets.canvas, *this, area);
}

void DesignApp::draw_second_window(Context& frame) {
  const DocState* d = session().active_doc();
  InnerWindowOptions options;
  options.title = d->title() + " \u2014 2";
  options.initial_size = {960.0f, 720.0f};
  const Color32 fill = Tokens::get_or_dark(frame).canvas;
  auto result = frame.show_inner_window(Id::from_name("quorvel_second_window"), options, [&](Rect content) {
    frame.painter().rect_filled(content, {}, fill);
    switch_pane(1);
    seed_second_view();
    call(widgets.canvas, *this, content);
  });
  if (result.open && result.pointer_pressed_inside) panes.active_pane = 1;
  if (result.close_requested) {
    panes.second_window = false;
    panes.active_pane = 0;
  }
}

}  // namespace qv::ui
