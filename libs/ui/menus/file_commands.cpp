#include "ui/menus/file_commands.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "kit/i18n.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "format/ids.hpp"
#include "tools/params.hpp"
#include "ui/app.hpp"
#include "ui/choose.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/canvas/view.hpp"
#include "ui/panels/pages/pages.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/export_jobs.hpp"
#include "ui/menus/export.hpp"
#include "ui/state.hpp"
#include "ui/story_editor.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

json::Value path_args(std::string_view key, const std::filesystem::path& path) {
  json::Object args;
  args.insert_or_assign(std::string(key), json::Value(path.string()));
  return json::Value(std::move(args));
}

// The string `key` of the params as it stands, else the chooser's answer for a place to write
// proposing `name`; none when it was cancelled, or when the window's path field asks instead and runs
// `command` again with the path under `key`.
std::optional<std::filesystem::path> given_or_saved(DesignApp& app, const json::Value& params, std::string_view key,
                                                    const std::string& name, std::string title,
                                                    std::string_view command) {
  if (const std::optional<std::string_view> given = text_param(params, key)) return std::filesystem::path(*given);
  return ui::choose_save(app, name, ui::PathAction{std::move(title), std::string(command), params, std::string(key)});
}

// The same for a file to read, of the chooser's `kind`.
std::optional<std::filesystem::path> given_or_opened(DesignApp& app, const json::Value& params, std::string_view kind,
                                                     std::string title, std::string_view command) {
  if (const std::optional<std::string_view> given = text_param(params, "path")) return std::filesystem::path(*given);
  return ui::choose_open(app, kind, ui::PathAction{std::move(title), std::string(command), params});
}

// ---- New, open, place ----

UiResult new_document(DesignApp& app, const json::Value&) { return open_dialog(app, "newDocument"); }
UiResult open_picked(DesignApp& app, const json::Value&) { return app.pick_and_open("open"); }
UiResult place_picked(DesignApp& app, const json::Value&) { return app.pick_and_open("place"); }

// Word and RTF files first show how their styles map onto the document's; anything else is placed.
UiResult place_with_options(DesignApp& app, const json::Value& params) {
  const std::optional<std::filesystem::path> path =
      given_or_opened(app, params, "place", "Place", "app.placeWithOptions");
  if (!path) return json::Value();
  const std::string text = path->string();
  const std::string lower = ascii::to_lower(text);
  if (!lower.ends_with(".docx") && !lower.ends_with(".rtf")) return app.open_file("file.place", path_args("path", *path));
  auto styles = app.run("place.styles", path_args("path", *path));
  if (!styles) return styles;
  auto member = [&](std::string_view key) {
    const json::Value* v = styles->find(key);
    return v ? *v : json::Value();
  };
  json::Object fields;
  fields.insert_or_assign("path", json::Value(text));
  fields.insert_or_assign("styles", member("paragraph"));
  fields.insert_or_assign("charStyles", member("character"));
  fields.insert_or_assign("conflicts", member("conflicts"));
  fields.insert_or_assign("styleConflicts", json::Value("useExisting"));
  fields.insert_or_assign("removeStyles", json::Value(false));
  fields.insert_or_assign("map", json::Value(json::Object()));
  return open_dialog(app, "importOptions", json::Value(std::move(fields)));
}

std::optional<std::string> needs_text_frame(const DesignApp& app) {
  const qv::Item* item = first_selected(app.session());
  if (item == nullptr || item->content.text() == nullptr) return std::string("select a text frame");
  return std::nullopt;
}

// A graphic goes into the table cell the selection is in, which table.placeGraphic checks before
// anything else: without one it could only refuse, after the chooser or the window's path field had
// asked for a file. Its own check gives the reason.
std::optional<std::string> needs_table_cell(const DesignApp& app) {
  if (std::optional<std::string> none = needs_document(app)) return none;
  const Session& session = app.session();
  const CommandSpec* place = find_command(session.registry(), "table.placeGraphic");
  if (place == nullptr || place->enabled == nullptr) return std::nullopt;
  CheckResult check = place->enabled(session);
  if (check) return std::nullopt;
  return std::move(check.error());
}

// A page to delete leaves one behind.
std::optional<std::string> needs_second_page(const DesignApp& app) {
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return std::string("no document open");
  std::size_t pages = 0;
  for (const auto& spread : d->document->spreads) pages += spread ? spread->pages.size() : 0;
  if (pages < 2) return std::string("a document needs at least one page");
  return std::nullopt;
}

// A linked copy of the selected text frame's story in a new frame 24 points right of and below it,
// on the spread (document or parent) where the frame was found.
UiResult place_and_link(DesignApp& app, const json::Value&) {
  const std::string error = "select a text frame";
  const DocState* d = app.session().active_doc();
  if (d == nullptr || d->selection.items.empty()) return std::unexpected(error);
  const Document& doc = *d->document;
  const std::optional<ItemLocation> at = doc.find(d->selection.items.front());
  const qv::Item* item = at ? doc.item_at(*at) : nullptr;
  const TextFrame* frame = item ? item->content.text() : nullptr;
  if (frame == nullptr) return std::unexpected(error);
  const Rect b = item->bounds();
  json::Array rect;
  for (const double v : {b.x0, b.y0, b.x1, b.y1}) rect.push_back(tools::number_json(v + 24.0));
  json::Object args;
  args.insert_or_assign("story", json::to_value(frame->story));
  args.insert_or_assign("rect", json::Value(std::move(rect)));
  args.insert_or_assign("spread", at->spread.kind == SpreadRef::Kind::parent
                                      ? tools::spread_json(at->spread)
                                      : json::Value(static_cast<std::uint64_t>(at->spread.index)));
  return app.run("story.placeAndLink", json::Value(std::move(args)));
}

UiResult graphic_cell(DesignApp& app, const json::Value& params) {
  const std::optional<std::filesystem::path> path = given_or_opened(app, params, "place", "Place", "app.graphicCell");
  if (!path) return json::Value();
  return app.run("table.placeGraphic", path_args("path", *path));
}

// ---- Save ----

// A save the person asks for runs on a worker when the shell runs exports there: encoding and
// compressing a book-length document would hold the window for many frames. The file is written
// from the document as it is now; edits meanwhile stay unsaved (Session::finish_save). Saves to one
// file keep their order as exports do, every file command waits for them (DesignApp::run), and a
// close waits for them; no "Exporting" line shows, and a failure comes to the status line as a
// failed command's does. Requests of the control channel save here, so their replies carry the
// answer, and so do the close and quit questions (JobsInHand).
UiResult run_save(DesignApp& app, std::string_view command, json::Value args) {
  if (!app.exports.background || app.control_link.in_control_request)
    return app.run(command, std::move(args));
  // One save after the other, whatever their files: the last asked for gives the document its path.
  app.exports.finish_saves(app);
  const DocState* d = app.session().active_doc();
  if (d == nullptr) return app.run(command, std::move(args));
  const json::Value* given = args.find("path");
  const std::optional<std::string_view> text = given ? given->as_string() : std::nullopt;
  if (!text && !d->path) return app.run(command, std::move(args));
  const std::filesystem::path to = text ? std::filesystem::path(std::string(*text)) : *d->path;
  EngineResult<DetachedCommand> detached = app.session().detach(command, std::move(args));
  if (!detached) {
    app.ui_state.status = detached.error().message();
    return std::unexpected(app.ui_state.status);
  }
  app.exports.start_save(
      to,
      [command = std::move(*detached)](ui::ExportGate& gate) mutable -> ui::ExportApply {
        if (!gate.begin_write()) return {};
        EngineResult<json::Value> answer = command.run();
        return [command = std::move(command), answer = std::move(answer)](DesignApp& target) mutable {
          target.session().finish_save(command, answer.has_value());
          if (!answer) target.ui_state.status = answer.error().message();
        };
      },
      app.frame_state.wake());
  json::Object out;
  out.insert_or_assign("path", json::Value(to.string()));
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

// Asks where to save the active document and saves it there (or downloads it, on platforms that
// download in place of saving). Without a save dialog on this system
// the in-app path picker asks instead, as opening does, and the document is saved when a path is
// confirmed there (DesignApp::save_picked_path); the quit flow waits on that picker too.
UiResult save_dialog(DesignApp& app, const json::Value&) {
  // Where files are downloaded rather than saved, the document goes to the user as a download.
  if (app.services.download) return download_document(app);
  const std::string name = suggested_name(app.session(), "{}.quorvel");
  if (!app.services.save_file) {
    const DocState* d = app.session().active_doc();
    if (d == nullptr) return json::Value();
    const std::filesystem::path folder = ui::proposed_folder(app);
    ui::ask_in_window(app, ImportRequest{d->uid, "save"}, folder.empty() ? name : (folder / name).string());
    return json::Value();
  }
  const std::optional<std::filesystem::path> chosen = app.services.save_file(name);
  if (!chosen) return json::Value();
  return run_save(app, "file.saveAs", path_args("path", *chosen));
}

// To the document's own file; a document never saved (or none) asks where, as Save As does.
UiResult save(DesignApp& app, const json::Value& params) {
  if (app.services.download) return download_document(app);
  const DocState* d = app.session().active_doc();
  if (d != nullptr && d->path) return run_save(app, "file.save", json::Value(json::Object()));
  return save_dialog(app, params);
}

UiResult save_copy(DesignApp& app, const json::Value& params) {
  const std::optional<std::filesystem::path> chosen =
      given_or_saved(app, params, "path", suggested_name(app.session(), "{} copy.quorvel"),
                     i18n::mark("Save a Copy"), "app.saveCopyDialog");
  if (!chosen) return json::Value();
  return app.run("file.saveACopy", path_args("path", *chosen));
}

// The status line after a package: how many files went where.
void tell_packaged(DesignApp& app, const json::Value& result) {
  const json::Value* files = result.find("files");
  const json::Value* dir = result.find("dir");
  const std::size_t count = files && files->if_array() ? files->if_array()->size() : 0;
  const std::optional<std::string_view> where = dir ? dir->as_string() : std::nullopt;
  app.ui_state.status = "Packaged " + std::to_string(count) + " files into " + std::string(where.value_or(""));
}

// The package folder's place; on success the status line tells how many files went where. For a
// person (not the control channel) with exports in the background, the package is made on a worker,
// the line over the canvas naming its folder; a cancel of the job stops it between its steps, and it
// takes away what it wrote.
UiResult package(DesignApp& app, const json::Value& params) {
  const std::optional<std::filesystem::path> chosen =
      given_or_saved(app, params, "dir", suggested_name(app.session(), "{} Folder"), i18n::mark("Package"),
                     "app.packageDialog");
  if (!chosen) return json::Value();
  if (app.exports.background && !app.control_link.in_control_request && app.session().active_doc()) {
    EngineResult<DetachedCommand> detached = app.session().detach("file.package", path_args("dir", *chosen));
    if (!detached) {
      app.ui_state.status = detached.error().message();
      return std::unexpected(app.ui_state.status);
    }
    std::function<void()> stop = detached->stopper();
    app.exports.start(
        utf8::lossy(chosen->filename().native()), *chosen,
        [command = std::move(*detached), to = *chosen](ui::ExportGate&) mutable -> ui::ExportApply {
          EngineResult<json::Value> answer = command.run();
          return [command = std::move(command), answer = std::move(answer), to](DesignApp& target) mutable {
            target.session().finish(command, answer.has_value());
            target.picked_path_ended(to, answer.has_value());
            if (answer) {
              tell_packaged(target, *answer);
            } else {
              target.ui_state.status = answer.error().message();
            }
          };
        },
        app.frame_state.wake(), std::move(stop));
    json::Object out;
    out.insert_or_assign("dir", json::Value(chosen->string()));
    out.insert_or_assign("running", json::Value(true));
    return json::Value(std::move(out));
  }
  UiResult result = app.run("file.package", path_args("dir", *chosen));
  if (!result) return result;
  tell_packaged(app, *result);
  return result;
}

UiResult quit(DesignApp& app, const json::Value&) {
  app.quit_flow.quit_requested = true;
  return json::Value();
}

// ---- Swatch exchange files ----

UiResult load_swatches(DesignApp& app, const json::Value&) {
  if (!app.services.pick_file) {
    if (app.services.request_pick) app.services.request_pick(app.import_request("swatches"));
    return json::Value();
  }
  const std::optional<std::filesystem::path> path = app.services.pick_file("swatches", app.ui_state.language);
  if (!path) return json::Value();
  return app.run("swatch.load", path_args("path", *path));
}

// The swatches as an exchange file at "path", else where the picker says. The engine's answer must
// carry its bytes as a Base64 text: an answer without one writes nothing, so a file already at the
// place is never replaced by an empty one.
UiResult save_swatches(DesignApp& app, const json::Value& params) {
  std::filesystem::path path;
  if (const std::optional<std::string_view> given = text_param(params, "path")) {
    path = std::filesystem::path(std::string(*given));
  } else if (std::optional<std::filesystem::path> chosen = given_or_saved(
                 app, params, "path", "Swatches.ase", i18n::mark("Save As"), "app.saveSwatches")) {
    path = std::move(*chosen);
  } else {
    return json::Value();
  }
  UiResult saved = app.run("swatch.save", json::Value(json::Object()));
  if (!saved) return saved;
  const json::Value* text = saved->find("base64");
  if (text == nullptr || !text->as_string()) return std::unexpected(std::string("swatch.save gave no swatch data"));
  const std::vector<std::uint8_t> bytes = base64::decode_lenient(*text->as_string());
  if (!app.services.write) return std::unexpected(std::string("no writer"));
  if (auto written = app.services.write(path, bytes); !written) return std::unexpected(std::move(written.error()));
  json::Object out;
  out.insert_or_assign("path", json::Value(path.string()));
  out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes.size())));
  return json::Value(std::move(out));
}

// ---- Documents ----

template <bool Next>
UiResult step_document(DesignApp& app, const json::Value&) {
  Session& session = app.session();
  const std::size_t n = session.docs.size();
  if (n > 1) {
    std::size_t to;
    if (session.active && *session.active < n) {
      to = Next ? (*session.active + 1) % n : (*session.active + n - 1) % n;
    } else {
      to = Next ? 1 % n : n - 1;
    }
    session.set_active(to);
    app.after_engine();
  }
  if (!session.active) return json::Value();
  return json::Value(static_cast<std::uint64_t>(*session.active));
}

// ---- Pages in view ----

UiResult delete_page(DesignApp& app, const json::Value&) {
  if (auto ok = active_document(app.session()); !ok) return std::unexpected(std::move(ok.error()));
  const std::size_t page = ui::canvas::current_page(app).value_or(0);
  json::Object args;
  args.insert_or_assign("pages", json::Value(json::Array{json::Value(static_cast<std::uint64_t>(page))}));
  return app.run("layout.pages.delete", json::Value(std::move(args)));
}

UiResult duplicate_spread(DesignApp& app, const json::Value&) {
  if (auto ok = active_document(app.session()); !ok) return std::unexpected(std::move(ok.error()));
  json::Object args;
  const std::size_t spread = spread_of_page(app.session(), ui::canvas::current_page(app));
  args.insert_or_assign("spread", json::Value(static_cast<std::uint64_t>(spread)));
  return app.run("layout.pages.duplicateSpread", json::Value(std::move(args)));
}

// While the canvas shows the parent spreads, the guides of the first parent go, whichever is in view.
UiResult delete_all_guides(DesignApp& app, const json::Value&) {
  if (auto ok = active_document(app.session()); !ok) return std::unexpected(std::move(ok.error()));
  json::Object args;
  if (app.session().active_doc()->show_parents) {
    args.insert_or_assign("spread", tools::spread_json(SpreadRef::parent(0)));
  } else {
    const std::size_t spread = spread_of_page(app.session(), ui::canvas::current_page(app));
    args.insert_or_assign("spread", json::Value(static_cast<std::uint64_t>(spread)));
  }
  return app.run("guide.deleteAll", json::Value(std::move(args)));
}

// The rows that place into, save, copy or package a document, or load or save its swatches, need one
// open, and the one that fills a table cell needs the selection in one: without it their engine
// commands can only refuse, after the chooser or the window's path field had asked where. Their menu
// entries are disabled and their shortcuts do nothing then.
constexpr UiHandler kFileHandlers[] = {
    {"app.newDocumentDialog", new_document},
    {"app.openDialog", open_picked},
    {"app.placeDialog", place_picked, needs_document},
    {"app.placeWithOptions", place_with_options, needs_document},
    {"app.placeAndLink", place_and_link, needs_text_frame},
    {"app.graphicCell", graphic_cell, needs_table_cell},
    {"app.save", save, needs_document},
    {"app.saveDialog", save_dialog, needs_document},
    {"app.saveCopyDialog", save_copy, needs_document},
    {"app.packageDialog", package, needs_document},
    {"app.quit", quit},
    {"app.loadSwatches", load_swatches, needs_document},
    {"app.saveSwatches", save_swatches, needs_document},
    {"window.nextDocument", step_document<true>},
    {"window.previousDocument", step_document<false>},
    {"app.deletePage", delete_page, needs_second_page},
    {"app.duplicateSpread", duplicate_spread, needs_document},
    {"app.deleteAllGuides", delete_all_guides, needs_document},
    {"app.storyEditor", ui::story_editor::toggle, ui::story_editor::unavailable},
};

}  // namespace

std::span<const UiHandler> file_handlers() { return kFileHandlers; }

// The sample magazine, for a person with exports in the background: built on a worker (a quarter of
// a second on llvmpipe, which would hold the window for as long), the line over the canvas naming it
// meanwhile; it opens when it is done, unless its Cancel came first. Requests of the control channel
// and the command line build it here, so their replies carry its index.
UiResult new_sample(ui::DesignApp& app) {
  EngineResult<DetachedCommand> detached = app.session().detach("file.newSample", json::Value(json::Object()));
  if (!detached) {
    app.ui_state.status = detached.error().message();
    return std::unexpected(app.ui_state.status);
  }
  app.exports.start(
      std::string(i18n::tr(app.ui_state.language, "Sample Document")), std::filesystem::path(),
      [command = std::move(*detached)](ui::ExportGate&) mutable -> ui::ExportApply {
        EngineResult<json::Value> answer = command.run();
        return [command = std::move(command), answer = std::move(answer)](ui::DesignApp& target) mutable {
          const std::optional<std::size_t> opened = target.session().finish_open(command, answer.has_value());
          if (opened) target.panes.canvas.page().first_on_worker = target.session().docs[*opened].uid;
          target.after_engine();
          if (!answer) target.ui_state.status = answer.error().message();
        };
      },
      app.frame_state.wake(), {}, "Opening {}…");
  json::Object out;
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

std::string suggested_name(const Session& session, std::string_view pattern) {
  const DocState* d = session.active_doc();
  if (d == nullptr) return {};
  const std::string title = ui::dialogs::file_name_from_title(d->document->title);
  std::string out(pattern);
  if (const std::size_t at = out.find("{}"); at != std::string::npos) out.replace(at, 2, title);
  return out;
}

std::size_t spread_of_page(const Session& session, std::optional<std::size_t> page) {
  const DocState* d = session.active_doc();
  if (d == nullptr || !page) return 0;
  return ui::panels::pages::spread_of(*d->document, *page).value_or(0);
}

}  // namespace qv::menus
