#include "ui/control/handle.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "doc/selection.hpp"
#include "engine/command.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "kit/context.hpp"
#include "kit/output.hpp"
#include "render/rendered.hpp"
#include "render/renderer.hpp"
#include "tools/catalog.hpp"
#include "tools/context.hpp"
#include "tools/params.hpp"
#include "tools/tool.hpp"
#include "ui/app.hpp"
#include "ui/canvas/inverse_highlight.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/canvas/view.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/menus.hpp"
#include "ui/menus/routing.hpp"
#include "ui/menus/ui_commands.hpp"
#include "ui/panel_docking/commands.hpp"
#include "ui/panels/pages/thumbnails.hpp"
#include "ui/panels/panels.hpp"
#include "ui/state.hpp"

namespace qv::ui::control {
namespace {

using Result = std::expected<json::Value, std::string>;

// ---- Parameters: a missing one, or one of another JSON type, counts as absent ----

std::optional<std::string> str(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v) return std::nullopt;
  if (auto s = v->as_string()) return std::string(*s);
  return std::nullopt;
}
std::optional<double> num(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->as_f64() : std::nullopt;
}
std::optional<bool> flag(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v ? v->as_bool() : std::nullopt;
}

json::Value object(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(std::string(k), v);
  return json::Value(std::move(o));
}

// The command name of "engine.execute" and "ui.menu.invoke": "command", else "id".
std::optional<std::string> command_name(const json::Value& params) {
  if (auto c = str(params, "command")) return c;
  return str(params, "id");
}

json::Value engine_execute(DesignApp& app, const json::Value& params) {
  const std::optional<std::string> name = command_name(params);
  if (!name) return err("missing `command`");
  const json::Value* given = params.find("params");
  json::Value args = given && !given->is_null() ? *given : json::Value(json::Object());
  return wrap(app.run(*name, std::move(args)));
}

json::Value path_command(DesignApp& app, std::string_view command, const json::Value& params) {
  const std::optional<std::string> path = str(params, "path");
  return wrap(app.run(command, object({{"path", path ? json::Value(*path) : json::Value()}})));
}

// ---- ui.set ----

json::Value ui_set(DesignApp& app, const json::Value& params) {
  // Every step runs; the answer is the first failure, or the last command's result when none failed
  // (an error of an early step is not hidden by a later step's success).
  std::optional<json::Value> failure;
  json::Value last = ok(json::Value());
  auto outcome = [&](json::Value answer) {
    if (!failure && answer.find("ok") && answer.find("ok")->as_bool() == false) failure = answer;
    last = std::move(answer);
  };
  if (auto b = str(params, "brightness")) outcome(wrap(app.run("window.brightness", object({{"brightness", *b}}))));
  if (auto panel = str(params, "panel")) outcome(wrap(app.run("window.panel", object({{"panel", *panel}}))));
  if (auto s = str(params, "status")) app.ui_state.status = *s;
  // A view switch runs its command (which toggles it) only when the value asked for differs from the
  // one shown.
  struct ViewSwitch {
    std::string_view key;
    StateFlag member;
  };
  for (const ViewSwitch v : {ViewSwitch{"rulers", &UiState::rulers}, ViewSwitch{"frameEdges", &UiState::frame_edges},
                             ViewSwitch{"guides", &tools::ViewOptions::show_guides}, ViewSwitch{"baselineGrid", &UiState::baseline_grid},
                             ViewSwitch{"textThreads", &UiState::text_threads}}) {
    const std::optional<bool> wanted = flag(params, v.key);
    if (!wanted) continue;
    const bool shown = v.member.of(app.ui_state);
    if (*wanted != shown) outcome(wrap(app.run("view." + std::string(v.key), json::Value(json::Object()))));
  }
  if (auto mode = str(params, "screenMode")) outcome(wrap(app.run("view.screenMode", object({{"mode", *mode}}))));
  if (auto zoom = num(params, "zoom")) outcome(wrap(app.run("view.zoom", object({{"zoom", *zoom}}))));
  // Pages count from 1 here (0 is the first page too); a page past the last one, or a number that is
  // no page index, changes nothing.
  if (const json::Value* page = params.find("page"); page && page->as_u64()) {
    outcome(wrap(app.run("view.goToPage", object({{"page", *page}}))));
  }
  if (auto fit = str(params, "fit")) {
    outcome(wrap(app.run(*fit == "page" ? "view.fitPage" : "view.fitSpread", json::Value(json::Object()))));
  }
  if (auto bar = flag(params, "controlBar")) app.ui_state.control_bar = *bar;
  if (params.find("closePanel")) {
    const auto closed = panel_docking::close_visible(app);
    outcome(closed ? ok(json::Value()) : err(closed.error()));
  }
  if (auto expanded = flag(params, "dockExpanded")) app.ui_state.dock_expanded = *expanded;
  return failure ? std::move(*failure) : std::move(last);
}

// ---- Synthetic input ----

std::size_t pending_events(const DesignApp& app) {
  return app.control_link.control_input.size() + app.frame_state.menu_input.size();
}

std::optional<Key> key_from(std::string_view text) {
  // Names in any case: "w" is the W key, as "f6" is F6.
  for (std::size_t k = 0; k < kKeyCount; ++k) {
    if (ascii::equals_ignore_case(key_name(static_cast<Key>(k)), text)) return static_cast<Key>(k);
  }
  static constexpr std::pair<std::string_view, Key> kAliases[] = {
      {"down", Key::ArrowDown},   {"left", Key::ArrowLeft}, {"right", Key::ArrowRight},     {"up", Key::ArrowUp},
      {"esc", Key::Escape},       {"return", Key::Enter},
  };
  for (const auto& [name, key] : kAliases) {
    if (ascii::equals_ignore_case(name, text)) return key;
  }
  return std::nullopt;
}

Modifiers modifiers_of(const json::Value& params) {
  Modifiers m;
  m.alt = flag(params, "alt").value_or(false);
  m.ctrl = flag(params, "ctrl").value_or(false);
  m.shift = flag(params, "shift").value_or(false);
  m.mac_cmd = flag(params, "cmd").value_or(false);
  // The command modifier as the window's own keyboard gives it (Ctrl off macOS), so that Ctrl+Z
  // undoes rather than picking the tool that Z stands for; "cmd" asks for it by name.
  m.command = m.mac_cmd || m.ctrl;
  return m;
}

std::vector<Event> text_events(std::string_view text) {
  std::vector<Event> out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(event::Text{utf8::next_code_point(text, pos)});
  return out;
}

// Whether `extra` more events keep both queues within the limit.
bool fits(const DesignApp& app, std::size_t extra) {
  const std::size_t q = pending_events(app);
  return q <= kPendingEventLimit && extra <= kPendingEventLimit - q;
}

std::string limit_text(std::string_view what) {
  return std::string(what) + " would exceed the " + std::to_string(kPendingEventLimit) + " pending-event limit";
}

json::Value ui_key(DesignApp& app, Context& ctx, const json::Value& params) {
  const std::optional<std::string> name = str(params, "key");
  const std::optional<Key> key = name ? key_from(*name) : std::nullopt;
  if (!key) return err("unknown or missing `key`");
  const Modifiers m = modifiers_of(params);
  std::vector<Event> events{event::Key{*key, true, false, m}, event::Key{*key, false, false, m}};
  if (auto text = str(params, "text")) {
    for (Event& e : text_events(*text)) events.push_back(std::move(e));
  }
  if (!fits(app, events.size())) return err(limit_text("key input"));
  for (Event& e : events) app.control_link.control_input.push_back(std::move(e));
  ctx.request_repaint();
  return ok(json::Value());
}

json::Value ui_text(DesignApp& app, Context& ctx, const json::Value& params) {
  const std::optional<std::string> text = str(params, "text");
  if (!text) return err("missing `text`");
  // A focused text field takes typed text; so does an open dialog, whose fields take the keyboard.
  if (ctx.text_input_focused() || app.ui_state.dialog) {
    std::vector<Event> events = text_events(*text);
    if (!fits(app, events.size())) return err(limit_text("text input"));
    for (Event& e : events) app.control_link.control_input.push_back(std::move(e));
    ctx.request_repaint();
    return ok(json::Value());
  }
  const DocState* doc = app.session().active_doc();
  if (doc && doc->selection.text && doc->document->text_story(doc->selection.text->story, doc->selection.text->cell)) {
    return wrap(app.run("text.insert", object({{"text", *text}})));
  }
  return err("no valid text insertion point: use text.select or text.placeCaret first");
}

json::Value ui_move(DesignApp& app, Context& ctx, const json::Value& params) {
  if (!fits(app, 1)) return err(limit_text("pointer input"));
  app.control_link.control_input.push_back(event::PointerMoved{Pos2{
      static_cast<float>(num(params, "x").value_or(0)), static_cast<float>(num(params, "y").value_or(0))}});
  ctx.request_repaint();
  return ok(json::Value());
}

// A positive integer, or the error naming the parameter.
std::expected<std::uint64_t, std::string> positive(const json::Value& params, std::string_view key,
                                                   std::uint64_t fallback) {
  const json::Value* v = params.find(key);
  if (!v) return fallback;
  const std::optional<std::uint64_t> n = v->as_u64();
  if (!n || *n == 0) return std::unexpected("`" + std::string(key) + "` must be a positive integer");
  return *n;
}

json::Value ui_click_or_drag(DesignApp& app, Context& ctx, const json::Value& params, bool drag) {
  const auto count = positive(params, "count", 1);
  if (!count) return err(count.error());
  if (*count > 255) return err("`count` must be an integer from 1 through 255");
  std::uint64_t steps = 0;
  if (drag) {
    const auto s = positive(params, "steps", 8);
    if (!s) return err(s.error());
    steps = *s;
  }
  const std::size_t q = pending_events(app);
  const std::uint64_t room = q > kPendingEventLimit ? 0 : kPendingEventLimit - q;
  if (!(steps < room && steps + 2 * *count < room)) return err(limit_text("pointer input"));
  PointerButton button = PointerButton::Primary;
  if (auto b = str(params, "button")) {
    if (*b == "right" || *b == "secondary") button = PointerButton::Secondary;
    if (*b == "middle") button = PointerButton::Middle;
  }
  const Modifiers m = modifiers_of(params);
  const Pos2 start{static_cast<float>(num(params, "x").value_or(0)), static_cast<float>(num(params, "y").value_or(0))};
  const Pos2 end = drag ? Pos2{static_cast<float>(num(params, "toX").value_or(0)),
                               static_cast<float>(num(params, "toY").value_or(0))}
                        : start;
  app.control_link.control_input.push_back(event::PointerMoved{start});
  app.control_link.control_input.push_back(event::PointerButton{start, button, true, m});
  for (std::uint64_t j = 1; j <= steps; ++j) {
    const float t = static_cast<float>(j) / static_cast<float>(steps);
    app.control_link.control_input.push_back(
        event::PointerMoved{Pos2{start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t}});
  }
  app.control_link.control_input.push_back(event::PointerButton{end, button, false, m});
  for (std::uint64_t i = 1; i < *count; ++i) {
    app.control_link.control_input.push_back(event::PointerButton{end, button, true, m});
    app.control_link.control_input.push_back(event::PointerButton{end, button, false, m});
  }
  ctx.request_repaint();
  return ok(json::Value());
}

json::Value ui_pointer(DesignApp& app, Context& ctx, const json::Value& params) {
  const json::Value* events = params.find("events");
  if (!events || !events->if_array()) return err("missing `events`");
  const auto mods_at = [&](const json::Value& holder) -> std::optional<tools::Mods> {
    const json::Value* m = holder.find("mods");
    return m ? tools::mods_from_json(*m) : std::nullopt;
  };
  const tools::Mods request_mods = mods_at(params).value_or(tools::Mods{});
  std::optional<std::pair<Point, tools::Mods>> last;
  for (const json::Value& e : *events->if_array()) {
    const std::optional<std::string> kind = e.if_object() ? str(e, "kind") : std::nullopt;
    tools::PointerPhase phase;
    if (kind == "down") {
      phase = tools::PointerPhase::Down;
    } else if (kind == "drag") {
      phase = tools::PointerPhase::Drag;
    } else if (kind == "up") {
      phase = tools::PointerPhase::Up;
    } else if (kind == "move") {
      phase = tools::PointerPhase::Move;
    } else if (kind == "dblclick" || kind == "doubleclick") {
      phase = tools::PointerPhase::DoubleClick;
    } else {
      return err("unknown pointer kind `" + kind.value_or("") + "`");
    }
    double x = num(e, "x").value_or(0), y = num(e, "y").value_or(0);
    if (str(e, "space") == "screen") {
      const std::optional<canvas::Xf> xf = canvas::view_xf(app);
      if (!xf) return err("no canvas yet");
      const Point at = xf->to_canvas(canvas::to_pos({x, y}));
      x = at.x;
      y = at.y;
    }
    const tools::Mods m = mods_at(e).value_or(request_mods);
    std::uint8_t clicks = 1;
    if (const json::Value* c = e.find("clicks"); c && c->as_u64()) {
      clicks = static_cast<std::uint8_t>(std::clamp<std::uint64_t>(*c->as_u64(), 1, 255));
    }
    tools::PointerEvent pe;
    pe.at = Point{x, y};
    pe.clicks = clicks;
    pe.phase = phase;
    pe.mods = m;
    if (EngineResult<void> r = app.session().pointer(pe, canvas::tool_view(app.ui_state, app.view())); !r) {
      return err(r.error().message());
    }
    app.after_engine();
    last = std::pair{pe.at, m};
  }
  ctx.request_repaint();
  json::Value cursor;
  if (last) {
    cursor = tools::cursor_name(app.session().cursor(last->first, last->second, canvas::tool_view(app.ui_state, app.view())));
  }
  const Result inspected = app.run("document.inspect", json::Value(json::Object()));
  if (!inspected) return err(inspected.error());
  const json::Value* selection = inspected->find("selection");
  const std::string_view tool = app.session().tool ? app.session().tool->id() : std::string_view("selection");
  return ok(object({{"selection", selection ? *selection : json::Value()}, {"tool", tool}, {"cursor", cursor}}));
}

// ---- Images ----


json::Value write_png(DesignApp& app, const std::string& path, const std::vector<std::uint8_t>& png,
                      std::uint32_t width, std::uint32_t height, std::string_view no_writer) {
  if (!app.services.write) return err(no_writer);
  if (auto w = app.services.write(path, png); !w) return err(w.error());
  return ok(object({{"path", path}, {"width", width}, {"height", height}}));
}

// The points of a page's image (with its bleed), for the pixels a render at a scale will take; none
// past the last page.
std::optional<double> page_area(const Document& doc, std::size_t index, bool bleed) {
  const std::optional<qv::detail::PageAt> at = qv::detail::page_at(doc, index);
  if (!at) return std::nullopt;
  const Page& p = *at->page;
  const Margins& b = doc.settings.bleed;
  const double w = p.width + (bleed ? std::fmax(b.inside, 0) + std::fmax(b.outside, 0) : 0);
  const double h = p.height + (bleed ? std::fmax(b.top, 0) + std::fmax(b.bottom, 0) : 0);
  return w * h;
}

// Renders of more pixels than this run off the interface thread: a frame is 16 ms, and the CPU
// rasteriser takes longer than that for a page of this size.
constexpr double kInlineRenderPixels = 1 << 20;

ControlOutcome ui_render(DesignApp& app, const json::Value& params) {
  const DocState* state = app.session().active_doc();
  if (!state) return err("no document");
  const DocPtr doc = state->document;
  // By default the page under the centre of the view, else the first.
  const auto index = page_index(params, canvas::current_page(app).value_or(0), page_count(*doc));
  if (!index) return err(index.error());
  const double scale = num(params, "scale").value_or(1.0);
  // A scale of 0 or below (or one no image can have) used to give a 1 x 1 image as success.
  if (!(scale > 0) || !std::isfinite(scale)) return err("`scale` must be a positive number");
  const bool bleed = flag(params, "bleed").value_or(false);
  const std::shared_ptr<compose::cache::Cache> cache = app.session().cache;
  const std::size_t page = *index;
  auto work = [doc, cache, page, bleed, scale]() -> std::optional<RenderedPng> {
    Renderer renderer;
    std::optional<Rendered> image = cache ? renderer.render_page(*doc, *cache, page, bleed, scale, {})
                                          : renderer.render_page(*doc, page, bleed, scale, {});
    if (!image) return std::nullopt;
    return RenderedPng{image->width, image->height, image->to_png()};
  };
  const std::string too_large = "page " + std::to_string(page) + " at this scale is too large to render";
  const std::optional<std::string> path = str(params, "path");
  if (path && !app.services.write) return err("no writer");
  const double points = page_area(*doc, page, bleed).value_or(0);
  if (points * scale * scale > kInlineRenderPixels) return DeferredRender{std::move(work), path, too_large};
  const std::optional<RenderedPng> image = work();
  if (!image) return err(too_large);
  if (path) return write_png(app, *path, image->png, image->width, image->height, "no writer");
  return ok(object({{"width", image->width}, {"height", image->height}, {"pngBase64", base64::encode(image->png)}}));
}

// Runs `work` on a thread of its own (`running`, which waits for it when it goes) and gives its
// result, which is set before `wake` asks for the frame that takes it: a window with nothing else to
// draw waits for a wake, and a frame woken before the result was there would find nothing to take,
// and none would come after it.
template <class Work>
std::future<std::invoke_result_t<Work&>> run_then_wake(Work work, RepaintHandle wake, std::future<void>& running) {
  std::promise<std::invoke_result_t<Work&>> done;
  std::future<std::invoke_result_t<Work&>> result = done.get_future();
  running = std::async(std::launch::async, [work = std::move(work), done = std::move(done), wake]() mutable {
    try {
      done.set_value(work());
    } catch (...) {
      done.set_exception(std::current_exception());
    }
    wake.request_repaint();
  });
  return result;
}

}  // namespace

std::shared_ptr<PendingRender> start_render(DeferredRender render, ReplySender reply, RepaintHandle wake) {
  auto pending = std::make_shared<PendingRender>();
  pending->path = std::move(render.path);
  pending->too_large = std::move(render.too_large);
  pending->reply = std::move(reply);
  pending->result = run_then_wake(
      [work = std::move(render.work)]() -> std::optional<RenderedPng> {
        // A failure of the render's own is its answer, never a fault of the thread: a page too large
        // to allocate is "too large to render" like one over the renderer's limits.
        try {
          return work();
        } catch (const std::bad_alloc&) {
          return std::nullopt;
        }
      },
      std::move(wake), pending->running);
  return pending;
}

void answer_finished_renders(DesignApp& app, std::vector<std::shared_ptr<PendingRender>>& pending) {
  std::erase_if(pending, [&](const std::shared_ptr<PendingRender>& r) {
    if (r->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    const std::optional<RenderedPng> image = r->result.get();
    if (!image) {
      (void)r->reply.send(err(r->too_large));
    } else if (r->path) {
      (void)r->reply.send(write_png(app, *r->path, image->png, image->width, image->height, "no writer"));
    } else {
      (void)r->reply.send(ok(object(
          {{"width", image->width}, {"height", image->height}, {"pngBase64", base64::encode(image->png)}})));
    }
    return true;
  });
}

std::shared_ptr<PendingOpen> start_open(DesignApp& app, json::Value params, ReplySender reply, RepaintHandle wake) {
  app.exports.finish_saves(app);
  EngineResult<DetachedCommand> detached = app.session().detach("file.open", std::move(params));
  if (!detached) {
    (void)reply.send(err(detached.error().message()));
    return nullptr;
  }
  auto pending = std::make_shared<PendingOpen>(std::move(*detached), std::move(reply));
  pending->answer = run_then_wake([command = &pending->command] { return command->run(); }, std::move(wake),
                                  pending->running);
  return pending;
}

bool answer_finished_open(DesignApp& app, PendingOpen& open) {
  if (open.answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  EngineResult<json::Value> answer = open.answer.get();
  const std::optional<std::size_t> opened = app.session().finish_open(open.command, answer.has_value());
  if (opened) {
    app.panes.canvas.page().first_on_worker = app.session().docs[*opened].uid;
    // The detached run numbered the document in a session of its own: in hand, its index is its
    // place among the documents open.
    if (json::Object* o = answer ? answer->if_object() : nullptr; o && o->find("index")) {
      o->insert_or_assign("index", json::Value(static_cast<std::uint64_t>(*opened)));
    }
  }
  app.after_engine();
  (void)open.reply.send(answer ? ok(std::move(*answer)) : err(answer.error().message()));
  return true;
}

json::Value ok(json::Value result) { return object({{"ok", true}, {"result", std::move(result)}}); }

json::Value err(std::string_view error) { return object({{"ok", false}, {"error", error}}); }

json::Value wrap(std::expected<json::Value, std::string> outcome) {
  return outcome ? ok(std::move(*outcome)) : err(outcome.error());
}


std::expected<std::size_t, std::string> page_index(const json::Value& params, std::size_t fallback, std::size_t count) {
  std::size_t index = fallback;
  if (const json::Value* page = params.find("page")) {
    const std::optional<std::uint64_t> n = page->as_u64();
    if (!n || *n > std::numeric_limits<std::size_t>::max()) {
      return std::unexpected("`page` must be a nonnegative integer representable as a page index");
    }
    index = static_cast<std::size_t>(*n);
  }
  if (index >= count) {
    return std::unexpected("no page " + std::to_string(index) + " (the document has " + std::to_string(count) +
                           " pages, indices are 0-based)");
  }
  return index;
}

json::Value save_screenshot(DesignApp& app, const ColorImage& image, const std::optional<std::string>& path) {
  if (!path) return ok(object({{"width", image.width}, {"height", image.height}}));
  // Read as bytes in place: a Color32 is its red, green, blue and alpha bytes in that order, and a
  // window's picture is millions of them (a copy of it was a fresh 5 MB allocation a screenshot).
  static_assert(sizeof(Color32) == 4 && std::is_trivially_copyable_v<Color32>);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(image.pixels.data()),
                                            image.pixels.size() * sizeof(Color32));
  return write_png(app, *path, premultiplied_png(bytes, image.width, image.height), image.width, image.height,
                   "no writer configured");
}

// Whether a canvas's page image has work still to come: a whole render asked for the next frame, a
// render or a damage patch out on the worker, part of the image still showing an older document, or
// the story a patch came back for still being set whole on the worker (the next keystroke copies its
// text until it is). A client that compares pictures of the window, or types at the pace the page
// keeps, waits for none.
bool page_work(const CanvasCache& cache) {
  if (cache.stale) return true;
  const canvas::PageTexture* page = cache.page_if_made();
  return page != nullptr &&
         (page->pending || page->pending_patch || page->fresh || canvas::whole_composition_to_come(*page));
}

json::Value inspect(DesignApp& app, Context& ctx, bool idle) {
  Session& session = app.session();
  auto finite = [](double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
  json::Object o;
  o.insert_or_assign("tool", json::Value(session.tool ? session.tool->id() : std::string_view("selection")));
  o.insert_or_assign("ui", app.ui_state.to_value());
  const View* view = app.view();
  o.insert_or_assign("view", view ? view->to_json() : json::Value());
  json::Value canvas;
  if (app.panes.canvas_rect) {
    const Rect& r = *app.panes.canvas_rect;
    canvas = json::Value(json::Array{finite(r.min.x), finite(r.min.y), finite(double(r.max.x) - r.min.x),
                                     finite(double(r.max.y) - r.min.y)});
  }
  o.insert_or_assign("canvasRect", std::move(canvas));
  const Rect screen = ctx.screen_rect();
  o.insert_or_assign("window", json::Value(json::Array{finite(double(screen.max.x) - screen.min.x),
                                                       finite(double(screen.max.y) - screen.min.y)}));
  json::Array documents;
  for (const DocState& doc : session.docs) {
    documents.push_back(object({{"title", doc.title()}, {"dirty", doc.dirty()}}));
  }
  o.insert_or_assign("documents", json::Value(std::move(documents)));
  const std::optional<std::size_t> page = canvas::current_page(app);
  o.insert_or_assign("currentPage", page ? json::Value(*page) : json::Value());
  o.insert_or_assign("dialog", app.ui_state.dialog ? app.ui_state.dialog->to_json() : json::Value());
  // The window's path field while it asks for a file (no chooser program on this system).
  json::Value picker;
  if (app.file_picking.path_picker) {
    picker = object({{"kind", app.file_picking.path_picker->kind},
                     {"title", app.file_picking.path_picker_action ? app.file_picking.path_picker_action->title : std::string()},
                     {"text", app.file_picking.path_picker_text},
                     {"error", app.file_picking.path_picker_error},
                     {"replace", app.file_picking.path_picker_replace}});
  }
  o.insert_or_assign("pathPicker", std::move(picker));
  // The status bar's message, for a client to read what an action reported.
  o.insert_or_assign("status", json::Value(app.ui_state.status));
  // The preflight errors the status bar and the Preflight panel show now: a check in the background
  // gives its count some frames after an edit.
  o.insert_or_assign("preflightErrors",
                     json::Value(static_cast<std::uint64_t>(ui::panels::preflight_errors(session, ctx.repaint_handle()))));
  o.insert_or_assign("storyEditor",
                     app.panes.story_editor ? json::Value(*app.panes.story_editor) : json::Value());
  // The command palette's search text while it is open.
  o.insert_or_assign("palette", app.ui_state.palette ? json::Value(*app.ui_state.palette) : json::Value());
  // The exports running in the background, by their files' names, oldest first.
  json::Array exports;
  for (std::string& label : app.exports.labels()) exports.emplace_back(std::move(label));
  o.insert_or_assign("exports", json::Value(std::move(exports)));
  // Where the interface last saw the pointer, in points (null while it is outside the window): a
  // client that moved the pointer through the window system knows the window has it before it presses.
  const std::optional<Pos2> pointer = ctx.input().pointer().hover_pos;
  o.insert_or_assign("pointer", pointer ? json::Value(json::Array{finite(pointer->x), finite(pointer->y)})
                                        : json::Value());
  o.insert_or_assign("activeDocument", session.active && *session.active < session.docs.size()
                                           ? json::Value(*session.active)
                                           : json::Value());
  o.insert_or_assign("perf", object({{"frameMs", finite(app.frame_state.frame_ms)},
                                     {"slowestMs", finite(app.frame_state.slowest_ms)},
                                     {"renderMs", finite(app.frame_state.render_ms)},
                                     {"fps", finite(app.frame_state.fps)},
                                     {"patches", app.frame_state.patches},
                                     // How the keystrokes into long stories wrote their text: in
                                     // place, or copied, and what made the last one copy.
                                     {"keystrokesInPlace", session.text_writes.in_place},
                                     {"keystrokesCopied", session.text_writes.copied},
                                     {"lastCopyBecause", session.text_writes.copied_because},
                                     {"keystrokeMs", finite(app.frame_state.keystroke_ms)},
                                     // Synthetic input queued and not yet delivered to a frame: a
                                     // client waits for 0 before it acts on what a click or drag left.
                                     {"pendingInput", pending_events(app)},
                                     // The text highlight's picture counts as the page's.
                                     {"pageWork", page_work(app.panes.canvas) || canvas::inverse_highlight_pending(ctx) ||
                                                      (app.panes.spare_canvas && page_work(app.panes.spare_canvas->first))},
                                     // Page thumbnails the Pages panel shows still to come from
                                     // their render worker.
                                     {"thumbnailWork", ui::panels::pages::thumbnails(ctx).busy(ctx.frame_nr())},
                                     // A chosen interface language not shown yet: it comes as a
                                     // frame begins, once its fonts are ready (their atlas read
                                     // from the cache folder, or baked, on a worker).
                                     {"languageWork", app.startup.language_chosen.has_value()},
                                     {"frames", app.frame_state.frames},
                                     // Key presses read once the keyboard map had changed again.
                                     {"keysAfterMapChange", app.frame_state.keys_after_map_change},
                                     // Answered between frames: every input the window had been
                                     // sent was taken in and no frame was due.
                                     {"idle", idle}}));
  return json::Value(std::move(o));
}

namespace {

json::Value inspect_request(DesignApp& app, Context& ctx, const json::Value& params, bool idle) {
  json::Value out = inspect(app, ctx, idle);
  // The slowest frame is counted afresh from here on, this frame included.
  if (flag(params, "resetSlowest").value_or(false)) app.frame_state.slowest_ms = 0;
  return ok(std::move(out));
}

}  // namespace

std::optional<json::Value> answer_between_frames(DesignApp& app, Context& ctx, const ControlRequest& request) {
  static const json::Value kNone = json::Value(json::Object());
  const json::Value& params = request.params.if_object() ? request.params : kNone;
  // "frame": a client timing frames asks for the figures of a frame run for it.
  if (request.method != "ui.inspect" || flag(params, "frame").value_or(false)) return std::nullopt;
  return inspect_request(app, ctx, params, true);
}

json::Value all_commands(DesignApp& app) {
  json::Array out;
  Session& session = app.session();
  for (const CommandInfo& info : session.commands()) {
    json::Value v = info.to_value();
    // "disabled_reason" only where the record carries one.
    if (json::Object* o = v.if_object(); o && !info.disabled_reason) o->erase("disabled_reason");
    out.push_back(std::move(v));
  }
  // Then the interface's own commands, available unless an engine command of the same name is not.
  for (const menus::UiCommand& row : menus::UI_COMMANDS) {
    const CommandSpec* spec = find_command(session.registry(), row.id);
    const bool enabled = spec == nullptr || spec->enabled == nullptr || spec->enabled(session).has_value();
    out.push_back(object({{"id", row.id},
                          {"label", row.label},
                          {"shortcut", row.shortcut ? json::Value(*row.shortcut) : json::Value()},
                          {"params", row.params},
                          {"enabled", enabled},
                          {"ui", true}}));
  }
  return json::Value(std::move(out));
}

json::Value menu_list() {
  json::Array menus;
  for (const menus::MenuSource& m : menus::MENUS) {
    json::Array entries;
    for (const std::string_view e : m.entries) entries.push_back(json::Value(e));
    menus.push_back(json::Value(json::Array{json::Value(m.title), json::Value(std::move(entries))}));
  }
  return json::Value(std::move(menus));
}

json::Value drawn_widgets(Context& ctx) {
  // Recording costs a little every frame, so it starts with the first request that asks for it; the
  // answer to that one is empty, and the frame it asks for records.
  ctx.set_widget_recording(true);
  ctx.request_repaint();
  static constexpr std::string_view kRoles[] = {"label",  "button", "checkbox", "textField", "link", "menuItem",
                                                "window", "canvas", "tab",      "splitter",  "other"};
  json::Array out;
  for (const WidgetRecord& w : ctx.recorded_widgets()) {
    const auto role = static_cast<std::size_t>(w.role);
    json::Value record = object({{"role", role < std::size(kRoles) ? kRoles[role] : std::string_view("other")},
                                 {"label", w.label},
                                 {"rect", json::Value(json::Array{double(w.rect.min.x), double(w.rect.min.y),
                                                                  double(w.rect.max.x) - w.rect.min.x,
                                                                  double(w.rect.max.y) - w.rect.min.y})},
                                 {"enabled", w.state.enabled},
                                 {"selected", w.state.selected}});
    // The one widget with the keyboard focus says so, and those under the pointer.
    if (w.state.focused) record.if_object()->insert_or_assign("focused", json::Value(true));
    if (w.state.hovered) record.if_object()->insert_or_assign("hovered", json::Value(true));
    if (w.text) record.if_object()->insert_or_assign("text", json::Value(*w.text));
    out.push_back(std::move(record));
  }
  return json::Value(std::move(out));
}

ControlOutcome handle_request(DesignApp& app, Context& ctx, const ControlRequest& request) {
  const std::string& m = request.method;
  // Parameters of a request whose "params" is not an object are all absent.
  static const json::Value kNone = json::Value(json::Object());
  const json::Value& params = request.params.if_object() ? request.params : kNone;

  // A document file opened is read away from the frames where the program runs such work so.
  if (app.exports.background) {
    if ((m == "engine.execute" || m == "command") && command_name(params) == "file.open") {
      const json::Value* given = params.find("params");
      return DeferredOpen{given && !given->is_null() ? *given : json::Value(json::Object())};
    }
    if (m == "app.open") {
      const std::optional<std::string> path = str(params, "path");
      return DeferredOpen{object({{"path", path ? json::Value(*path) : json::Value()}})};
    }
  }
  if (m == "engine.execute" || m == "command") return engine_execute(app, params);
  if (m == "engine.commands") return ok(all_commands(app));
  if (m == "document.inspect") return wrap(app.run("document.inspect", json::Value(json::Object())));
  if (m == "ui.inspect") return inspect_request(app, ctx, params, false);
  if (m == "ui.set") return ui_set(app, params);
  if (m == "app.open") return path_command(app, "file.open", params);
  if (m == "app.save") return path_command(app, "file.save", params);
  if (m == "app.quit") {
    app.quit_flow.quit_without_asking = true;
    ctx.send_viewport_cmd(viewport_cmd::Close{});
    return ok(json::Value());
  }
  // A test hook: the next `frames` frames (at most 100) each take `ms` longer (at most 2000), so that a
  // client can show what input does while frames are slow.
  if (m == "ui.slowFrames") {
    app.frame_state.slow_frames.count = static_cast<std::uint32_t>(std::clamp(num(params, "frames").value_or(1), 0.0, 100.0));
    app.frame_state.slow_frames.ms = static_cast<std::uint32_t>(std::clamp(num(params, "ms").value_or(100), 0.0, 2000.0));
    return ok(json::Value());
  }
  if (m == "ui.focus") {
    ctx.send_viewport_cmd(viewport_cmd::Focus{});
    return ok(json::Value());
  }
  if (m == "ui.resize") {
    ctx.send_viewport_cmd(viewport_cmd::InnerSize{Vec2{static_cast<float>(num(params, "width").value_or(1440)),
                                                       static_cast<float>(num(params, "height").value_or(900))}});
    return ok(json::Value());
  }
  if (m == "ui.key") return ui_key(app, ctx, params);
  if (m == "ui.text") return ui_text(app, ctx, params);
  if (m == "ui.move") return ui_move(app, ctx, params);
  if (m == "ui.click") return ui_click_or_drag(app, ctx, params, false);
  if (m == "ui.drag") return ui_click_or_drag(app, ctx, params, true);
  if (m == "ui.pointer") return ui_pointer(app, ctx, params);
  if (m == "ui.screenshot") {
    if (flag(params, "focus").value_or(true)) ctx.send_viewport_cmd(viewport_cmd::Focus{});
    ctx.request_repaint();
    return DeferredScreenshot{str(params, "path")};
  }
  if (m == "ui.render") return ui_render(app, params);
  if (m == "ui.menu.list") return ok(menu_list());
  if (m == "ui.menu.invoke") {
    const std::optional<std::string> name = command_name(params);
    if (!name) return err("missing `command`");
    if (const json::Value* given = params.find("params"); given && !given->is_null()) return engine_execute(app, params);
    // A refusal is the client's answer: the person's status line is left alone.
    if (menus::Activation acted = menus::activate(app, *name, json::Value()); !acted) return err(acted.error());
    const std::optional<Dialog>& open = app.ui_state.dialog;
    return ok(object({{"dialog", open ? json::Value(open->id) : json::Value()}}));
  }
  if (m == "ui.widgets") return ok(drawn_widgets(ctx));
  if (m == "ui.reset") {
    if (!app.control_link.resets) return err("this program cannot start its interface afresh");
    return DeferredReset{};
  }
  if (m == "ui.tool.list") return ok(tools::catalog::groups_json());
  if (m == "ui.tool.select") return wrap(app.run("tool.select", object({{"tool", str(params, "tool").value_or("")}})));
  if (m == "ui.dialog.open") {
    const std::optional<std::string> id = str(params, "id");
    if (!id) return err("missing `id`");
    if (*id == "findChange") app.session().find.reset();
    const json::Value* fields = params.find("fields");
    ui::dialogs::set_dialog(app, Dialog::new_(*id, fields ? *fields : json::Value()));
    return ok(app.ui_state.dialog->to_json());
  }
  if (m == "ui.dialog.set") {
    if (!app.ui_state.dialog) return err("no dialog open");
    const std::optional<std::string> field = str(params, "field");
    if (!field) return err("missing `field`");
    const json::Value* value = params.find("value");
    if (app.ui_state.dialog->set_field(*field, value ? *value : json::Value())) app.session().find.reset();
    return ok(app.ui_state.dialog->to_json());
  }
  if (m == "ui.dialog.confirm") return wrap(ui::dialogs::confirm(app));
  if (m == "ui.dialog.cancel") {
    ui::dialogs::cancel(app);
    return ok(json::Value());
  }
  // The page images' export, with the request's parameters as they came.
  if (m == "app.export") return wrap(app.run("app.exportPng", request.params));
  return err("unknown method `" + m + "`");
}

}  // namespace qv::ui::control
