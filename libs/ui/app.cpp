#include "ui/app.hpp"
#include "ui/command_context.hpp"
#include "ui/dialogs/dialogs.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/session.hpp"
#include "ui/about/about.hpp"
#include "ui/story_editor.hpp"
#include "ui/canvas/frame.hpp"
#include "ui/chrome/chrome.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/menus/file_commands.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/menus/routing.hpp"
#include "ui/panels/panels.hpp"
#include "ui/panel_docking/surface.hpp"
#include "ui/taskbar/taskbar.hpp"
#include "ui/toolbar/toolbar.hpp"

namespace qv::ui {

namespace {

// The commands that change the text being edited but are no keystroke, whose whole render would hold
// the frame as a keystroke's rare one may: a file placed at the caret (22-55 ms for 20,000
// characters on one core), a style made from the selection (19 ms of a long story's pass), a table
// inserted at the caret, a character attribute set on the selection from a panel or a menu (a font
// chosen for a whole story of 20,000 characters held its frame for 30 ms, the page's bands drawn
// and waited for in it).
constexpr std::array<std::string_view, 5> kUntypedTextEdits{"file.place", "style.paragraph.create",
                                                            "style.character.create", "table.insert", "type.char"};

// An undo or redo is taken as the step it undoes or does again: the undo of such a command's step
// and its redo are no keystroke either (the undo of a font chosen for a whole story took 18.5 ms,
// its redo 14.8). The undo or redo of typing stays in its key's frame.
bool untyped_step(const canvas::PageTexture& t, const DocState* d, std::string_view name) {
  if (!d || !d->document || t.not_typed.lock() != d->document) return false;
  return (name == "edit.undo" && !t.not_typed_undone) || (name == "edit.redo" && t.not_typed_undone);
}

std::uint64_t next_canvas_serial() {
  static std::uint64_t serial = 0;
  return ++serial;
}

bool has_text_selection(const Session& s) {
  const DocState* d = s.active_doc();
  return d != nullptr && d->selection.text.has_value();
}

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

json::Value View::to_json() const {
  json::Object o;
  o.insert_or_assign("zoom", zoom);
  json::Object at;
  at.insert_or_assign("x", origin.first);
  at.insert_or_assign("y", origin.second);
  o.insert_or_assign("origin", std::move(at));
  o.insert_or_assign("fitted", fitted);
  o.insert_or_assign("rotation", static_cast<std::uint64_t>(rotation));
  return o;
}

CanvasCache CanvasCache::make() {
  CanvasCache c;
  c.serial = next_canvas_serial();
  return c;
}

CanvasCache::CanvasCache() = default;
CanvasCache::CanvasCache(CanvasCache&&) noexcept = default;
CanvasCache& CanvasCache::operator=(CanvasCache&&) noexcept = default;
CanvasCache::~CanvasCache() = default;

canvas::PageTexture& CanvasCache::page() {
  if (!page_) page_ = std::make_unique<canvas::PageTexture>();
  return *page_;
}

double now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return ms > 0 ? ms : 0.0;
}

double steady_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool opens_as_document(std::string_view path) {
  const std::string lower = ascii::to_lower(path);
  return lower.ends_with(".quorvel") || lower.ends_with(".idml");
}

DesignApp::DesignApp(std::unique_ptr<Session> session, Services services_)
    : services(std::move(services_)), owned_(std::move(session)), session_(owned_.get()) {
  panes.canvas = CanvasCache::make();
  canvas::install(widgets);
  toolbar::install(widgets);
  taskbar::install(widgets);
  menus::install(widgets);
  about::install(widgets);
  story_editor::install(widgets);
  chrome::install(widgets);
  panel_docking::install(*this);
  keep_write_in_place_views();
}

DesignApp::DesignApp(Session& session, Services services_)
    : services(std::move(services_)), session_(&session) {
  panes.canvas = CanvasCache::make();
  canvas::install(widgets);
  toolbar::install(widgets);
  taskbar::install(widgets);
  menus::install(widgets);
  about::install(widgets);
  story_editor::install(widgets);
  chrome::install(widgets);
  panel_docking::install(*this);
  keep_write_in_place_views();
}

DesignApp::~DesignApp() {
  if (session_) session_->write_in_place_views = nullptr;
}

void DesignApp::keep_write_in_place_views() {
  // The canvas panes' page images are the views that keep documents across keystrokes.
  session_->write_in_place_views = [this](const DocState& doc, StoryId story) -> std::optional<WriteInPlaceViews> {
    // The status bar's background check asked for the document and not begun goes: it would read
    // the document on its own thread, and the next frame asks for the state after the keystroke.
    panels::drop_preflight_wish(*doc.document);
    // One note is kept: the note of the write before, for a pane that reads the state it names
    // through it, or a note of this write, for a pane showing the document written; never both.
    WriteInPlaceViews kept;
    for (const CanvasCache* pane : {&panes.canvas, panes.spare_canvas ? &panes.spare_canvas->first : nullptr}) {
      const canvas::PageTexture* page = pane ? pane->page_if_made() : nullptr;
      if (!page) continue;
      const std::optional<WriteInPlaceViews> holds = canvas::write_in_place_holds(*page, doc, story);
      if (!holds) return std::nullopt;
      kept.documents += holds->documents;
      kept.reads_note = kept.reads_note || holds->reads_note;
    }
    if (kept.reads_note && kept.documents > 0) return std::nullopt;
    return kept;
  };
}

std::optional<std::size_t> DesignApp::index_of_uid(std::uint64_t uid) const {
  const auto& docs = session_->docs;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (docs[i].uid == uid) return i;
  }
  return std::nullopt;
}

bool DesignApp::has_unsaved() const {
  for (const DocState& d : session_->docs) {
    if (d.dirty()) return true;
  }
  return false;
}

const View* DesignApp::view() const {
  const DocState* d = session_->active_doc();
  if (d == nullptr) return nullptr;
  const std::uint64_t key = panes.current_pane == 0 ? d->uid : second_pane_key(d->uid);
  auto it = panes.views.find(key);
  return it == panes.views.end() ? nullptr : &it->second;
}

View* DesignApp::view_mut() {
  const DocState* d = session_->active_doc();
  if (d == nullptr) return nullptr;
  const std::uint64_t key = panes.current_pane == 0 ? d->uid : second_pane_key(d->uid);
  return &panes.views[key];
}

void DesignApp::switch_pane(int pane) {
  if (pane == panes.current_pane) return;
  auto taken = panes.spare_canvas
                   ? std::move(*panes.spare_canvas)
                   : std::pair<CanvasCache, std::optional<Rect>>{CanvasCache::make(), std::nullopt};
  panes.spare_canvas.emplace(std::move(panes.canvas), panes.canvas_rect);
  panes.canvas = std::move(taken.first);
  panes.canvas_rect = taken.second;
  panes.current_pane = pane;
}

void DesignApp::select_tool(std::string_view tool) {
  json::Object params;
  params.insert_or_assign("tool", tool);
  (void)run("tool.select", std::move(params));
  ui_state.tool_flyout.reset();
}

// ---- Commands ----

CommandContext::CommandContext(DesignApp& app)
    : ui_state(app.ui_state), services(app.services), app_(&app), session_(&app.session()) {}

std::expected<json::Value, std::string> CommandContext::run(std::string_view name, json::Value params) const {
  return app_->run(name, std::move(params));
}

std::expected<json::Value, std::string> DesignApp::run(std::string_view name, json::Value params) {
  if (auto r = menus::run_ui(*this, name, params)) return std::move(*r);
  // Engine commands a person's request runs away from the frame, as exports do (saves go through
  // run_save from their own interface commands).
  if (name == "file.newSample" && exports.background && !control_link.in_control_request) return menus::new_sample(*this);
  const bool sync = !control_link.in_control_request && !clipboard_state.clipboard_guard_flag->load();
  const bool paste = name == "edit.paste" || (name == "edit.pasteWithoutFormatting" && has_text_selection(*session_));
  if (sync && paste) {
    if (json::Object* o = params.if_object()) {
      if (o->find("text") == nullptr && services.clipboard_text) {
        if (auto text = services.clipboard_text()) o->insert_or_assign("text", std::move(*text));
      }
      const json::Value* text = o->find("text");
      if (clipboard_state.copied_text && text != nullptr && text->as_string()) {
        if (crlf_to_lf(*clipboard_state.copied_text) == crlf_to_lf(*text->as_string())) o->erase("text");
      }
      text = o->find("text");
      const bool non_empty = text != nullptr && text->as_string() && !text->as_string()->empty();
      if (!has_text_selection(*session_) && non_empty && widgets.view_centre) {
        if (auto centre = widgets.view_centre(*this)) {
          if (o->find("spread") == nullptr) o->insert_or_assign("spread", centre->first);
          if (o->find("at") == nullptr) {
            json::Array at;
            for (double c : {centre->second.first, centre->second.second}) {
              at.push_back(std::isfinite(c) ? json::Value(c) : json::Value());
            }
            o->insert_or_assign("at", std::move(at));
          }
        }
      }
    }
  }
  // A file command (a save, a close, a revert, another document opened) goes after the saves
  // running, so that a file is never written by two at once and a document closed or replaced has
  // its save applied first.
  if (name.starts_with("file.")) exports.finish_saves(*this);
  if (name == "file.open" && exports.background && !control_link.in_control_request) {
    return open_in_background(std::move(params));
  }
  if (name == "file.place" && places_in_background(params)) return place_in_background(std::move(params));
  const bool keystroke = name == "text.insert" || name == "text.delete";
  const double started = keystroke ? steady_ms() : 0;
  const std::size_t docs_before = session_->docs.size();
  const bool step_untyped = untyped_step(panes.canvas.page(), session_->active_doc(), name);
  auto result = session_->execute(name, std::move(params));
  if (keystroke) frame_state.keystroke_ms = steady_ms() - started;
  // A document file opened in hand (a control client's request, a path from the command line) has
  // its first image from the canvas's worker, as one read in the background has: the request answers
  // as it did, but a long book's first page set and drawn held the frame that opened it for 20-45 ms
  // of its interface pass on llvmpipe's two cores. Its pages show blank until the image comes.
  if (result && name == "file.open" && session_->docs.size() > docs_before) {
    if (const DocState* opened = session_->active_doc()) panes.canvas.page().first_on_worker = opened->uid;
  }
  // A command that changes the text being edited as no keystroke does has its edit's image from the
  // worker, the page showing the document as it was until then (PageTexture::not_typed).
  if (result && (step_untyped || std::ranges::find(kUntypedTextEdits, name) != kUntypedTextEdits.end())) {
    canvas::PageTexture& page = panes.canvas.page();
    if (const DocState* d = session_->active_doc(); d && d->selection.text) {
      page.not_typed = d->document;
      page.not_typed_undone = name == "edit.undo";
    }
  }
  after_engine();
  if (!result) {
    std::string message = result.error().message();
    if (!control_link.in_control_request) {
      put_status(message);
      frame_state.status_failure = {std::string(name), message};
    }
    return std::unexpected(std::move(message));
  }
  if (FrameState::StatusFailure& failed = frame_state.status_failure; failed.command == name) {
    if (ui_state.status == failed.message) ui_state.status.clear();
    failed = {};
  }
  if (sync && (name == "edit.cut" || name == "edit.copy")) {
    const json::Value* text = result->find("text");
    if (text != nullptr && text->as_string()) {
      clipboard_state.copied_text.reset();
      write_clipboard(std::string(*text->as_string()));
    } else if (startup.native_menu_installed) {
      std::optional<std::string> now;
      if (services.clipboard_text) now = services.clipboard_text();
      clipboard_state.copied_text = now.value_or(std::string());
    } else {
      clipboard_state.copied_text = copied_objects_text();
      write_clipboard(*clipboard_state.copied_text);
    }
  }
  return std::move(*result);
}

void DesignApp::write_clipboard(std::string text) {
  if (frame_state.ctx == nullptr) return;
  frame_state.ctx->copy_text(std::move(text));
  frame_state.ctx->request_repaint();
}

void DesignApp::after_engine() {
  std::vector<tools::UiRequest> requests = std::move(session_->ui_requests);
  session_->ui_requests.clear();
  for (tools::UiRequest& request : requests) {
    const bool find_open = ui_state.dialog && ui_state.dialog->id == "findChange";
    if (auto* d = std::get_if<tools::request::Dialog>(&request)) {
      dialogs::set_dialog(*this, Dialog::new_(std::move(d->id), std::move(d->fields)));
    } else if (auto* v = std::get_if<tools::request::View>(&request)) {
      if (widgets.apply_view_request) widgets.apply_view_request(*this, v->request);
    } else if (auto* p = std::get_if<tools::request::PickFile>(&request)) {
      (void)pick_and_open(p->kind);
    }
    if (find_open && !(ui_state.dialog && ui_state.dialog->id == "findChange")) session_->find.reset();
  }
  if (const DocState* d = session_->active_doc()) panes.views.try_emplace(d->uid);
}

std::string DesignApp::copied_objects_text() const {
  std::string joined;
  const DocPtr& clip = session_->clipboard;
  if (clip && !clip->spreads.empty() && clip->spreads.front()) {
    std::vector<StoryId> order;
    std::set<StoryId> seen;
    for (const auto& item : clip->spreads.front()->items) {
      if (!item) continue;
      item->walk([&](const Item& it) {
        if (const TextFrame* t = it.content.text(); t != nullptr && seen.insert(t->story).second) {
          order.push_back(t->story);
        }
      });
    }
    bool first = true;
    for (StoryId id : order) {
      const Story* story = clip->story(id);
      if (story == nullptr) continue;
      std::string text;
      std::size_t pos = 0;
      const std::string& src = story->text;
      while (pos < src.size()) {
        const std::size_t start = pos;
        const char32_t c = utf8::next_code_point(src, pos);
        if (c >= 0xE000 && c <= 0xE1FF) continue;
        if (c == 0x2028) {
          text.push_back('\n');
          continue;
        }
        text.append(src, start, pos - start);
      }
      if (text.empty()) continue;
      if (!first) joined.push_back('\n');
      joined += text;
      first = false;
    }
  }
  return joined.empty() ? std::string("\xEF\xBF\xBC") : joined;
}

}  // namespace qv::ui
