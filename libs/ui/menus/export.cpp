#include "ui/menus/export.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "compose/cache.hpp"
#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "kit/i18n.hpp"
#include "render/renderer.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/choose.hpp"
#include "ui/control/handle.hpp"
#include "ui/dialogs/dialogs.hpp"
#include "ui/dialogs/pdf_export.hpp"
#include "ui/menus/file_commands.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;
using ui::ExportApply;
using ui::ExportGate;
using ui::RepaintHandle;

// The proposed file name: the document's own title (not its file's name, which would give
// "a.quorvel.pdf") made safe to name a file, then `ending`.
std::string suggested(const DesignApp& app, std::string_view ending) {
  return suggested_name(app.session(), "{}" + std::string(ending));
}

// The export row that runs an engine export, which the window's path field runs again with the
// chosen path. Interactive PDF comes back as Export PDF with the arguments it filled in.
std::string_view row_of(std::string_view command) {
  static constexpr std::pair<std::string_view, std::string_view> kRows[] = {
      {"file.exportPdf", "app.exportPdf"},        {"file.exportIdml", "app.exportIdml"},
      {"file.exportEpub", "app.exportEpub"},      {"file.exportFixedEpub", "app.exportFixedEpub"},
      {"file.exportHtml", "app.exportHtml"},      {"file.exportXml", "app.exportXml"},
      {"file.exportText", "app.exportText"},      {"file.printBooklet", "app.printBooklet"},
      {"file.exportPng", "app.exportPng"},
  };
  for (const auto& [engine, row] : kRows) {
    if (engine == command) return row;
  }
  return {};
}

// The destination: a string `path` of the arguments as it stands, else the chooser's choice; none
// when it was cancelled, or when the window's path field asks instead (and runs the row again).
std::optional<std::filesystem::path> destination(DesignApp& app, const json::Value& args, std::string_view name,
                                                 std::string_view command) {
  if (const std::optional<std::string_view> path = text_param(args, "path")) return std::filesystem::path(*path);
  ui::PathAction then;
  then.title = command == "file.printBooklet" ? i18n::mark("Print Booklet") : i18n::mark("Export");
  then.command = std::string(row_of(command));
  if (const json::Object* given = args.if_object()) then.params = json::Value(*given);
  return ui::choose_save(app, name, std::move(then));
}

// A copy of the arguments for the engine: always an object, never with a `path`.
json::Object engine_args(const json::Value& args) {
  json::Object out;
  if (const json::Object* given = args.if_object()) out = *given;
  out.erase("path");
  return out;
}

// What an export answered, as the bytes of the file: its `text` when `text_allowed` and it has one,
// else its `base64` decoded leniently (characters outside the alphabet are skipped). None when the
// answer holds neither: writing nothing over the destination would replace a good file with an empty
// one and call it a success.
std::optional<std::vector<std::uint8_t>> exported_bytes(const json::Value& answer, bool text_allowed) {
  if (text_allowed) {
    if (const std::optional<std::string_view> text = text_param(answer, "text")) {
      return std::vector<std::uint8_t>(text->begin(), text->end());
    }
  }
  if (const std::optional<std::string_view> b64 = text_param(answer, "base64")) return base64::decode_lenient(*b64);
  return std::nullopt;
}

using Writer = decltype(Services::write);

std::expected<void, std::string> write(const Writer& writer, const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
  if (!writer) return std::unexpected(std::string("no writer"));
  return writer(path, bytes);
}

// The name an export running in the background is shown by.
std::string label_of(const std::filesystem::path& path) { return utf8::lossy(path.filename().native()); }

// Whether this export runs on a worker: the shell asks for it, the request is a person's (a control
// request's reply carries the answer), and the engine can run the command detached.
bool in_background(const DesignApp& app, std::string_view command) {
  return app.exports.background && !app.control_link.in_control_request && Session::detachable(command);
}

// The result of an export handed to the background: where it goes; what it wrote comes later.
json::Value started(const std::filesystem::path& path) {
  json::Object out;
  out.insert_or_assign("path", json::Value(path.string()));
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

// An export's result as the action gives it: {"path", "bytes"} and, for PDF, `pages` and `warnings`
// copied from the engine's answer; for the other exports its `warnings`.
using Shape = json::Value (*)(json::Object written, const json::Value& answer);
json::Value with_report(json::Object written, const json::Value& answer) {
  for (const char* key : {"pages", "warnings"}) {
    const json::Value* v = answer.find(key);
    written.insert_or_assign(key, v ? *v : json::Value());
  }
  return json::Value(std::move(written));
}
// The other exports name what they could not hold (none named: an empty list).
json::Value with_warnings(json::Object written, const json::Value& answer) {
  const json::Value* v = answer.find("warnings");
  written.insert_or_assign("warnings", v ? *v : json::Value(json::Array()));
  return json::Value(std::move(written));
}

// What the engine answered, written to the destination and shaped into the action's result. `gate`
// (in the background) is asked right before the write.
UiResult deliver(const Writer& writer, const std::filesystem::path& path, std::string_view command,
                 const json::Value& answer, bool text_allowed, Shape shape, ExportGate* gate) {
  const std::optional<std::vector<std::uint8_t>> bytes = exported_bytes(answer, text_allowed);
  if (!bytes) {
    return std::unexpected("`" + std::string(command) + "` gave no " + (text_allowed ? "text or " : "") +
                           "base64 to write");
  }
  if (gate != nullptr && !gate->begin_write()) return std::unexpected(std::string("cancelled"));
  if (auto w = write(writer, path, *bytes); !w) return std::unexpected(std::move(w.error()));
  json::Object out;
  out.insert_or_assign("path", json::Value(path.string()));
  out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes->size())));
  return shape(std::move(out), answer);
}

// A background export that failed, told on the interface thread: as the status message, and, unless
// the caller's own step brought a dialog back for it or another dialog is open, in an alert (the
// person saw the export start and would otherwise take its end for success). One that was
// superseded by a later export to the same file is not a failure to tell.
void tell_failure(DesignApp& app, const std::filesystem::path& to, const std::string& error) {
  app.ui_state.status = error;
  if (error == "cancelled" || app.ui_state.dialog) return;
  json::Object fields;
  fields.insert_or_assign("title", "Can't Export the File");
  fields.insert_or_assign("file", label_of(to));
  fields.insert_or_assign("message", error);
  ui::dialogs::set_dialog(app, ui::Dialog::new_("alert", json::Value(std::move(fields))));
}

// What an export the person started left out, told as an import's warnings are (a control client has
// them in its answer). A job that ends while another dialog is open leaves them in the status line
// rather than closing that dialog. A success clears the status line first: an earlier attempt's
// failure left there would read as this export's.
void tell_warnings(DesignApp& app, const std::filesystem::path& to, const UiResult& result) {
  if (!result || app.control_link.in_control_request) return;
  app.ui_state.status.clear();
  app.show_warnings("Export Warnings", label_of(to), *result, !app.ui_state.dialog);
}

// What a finished background export does on the interface thread: the engine's bookkeeping for the
// command, the caller's own step, then a failure or what it left out told.
void finish_export(DesignApp& app, const DetachedCommand& command, bool engine_ok, UiResult result,
                   const ExportDone& done, const std::filesystem::path& to) {
  app.session().finish(command, engine_ok);
  app.picked_path_ended(to, result.has_value());
  if (!result) app.ui_state.status = result.error();
  if (done) done(app, result);
  if (!result) tell_failure(app, to, result.error());
  tell_warnings(app, to, result);
}

// The background half every engine export shares: the command detached onto a worker, its bytes
// written, the result brought back to the interface thread; the export line's Cancel stops the
// command itself, so a long export ends early instead of running on unseen.
UiResult start_detached(DesignApp& app, std::string_view command, json::Value sent, const std::filesystem::path& to,
                        bool text_allowed, Shape shape, ExportDone done) {
  EngineResult<DetachedCommand> detached = app.session().detach(command, std::move(sent));
  if (!detached) {
    // As a failed command run here shows it.
    app.ui_state.status = detached.error().message();
    return std::unexpected(app.ui_state.status);
  }
  std::function<void()> stop = detached->stopper();
  app.exports.start(
      label_of(to), to,
      [command = std::move(*detached), writer = app.services.write, to, text_allowed, shape,
       done = std::move(done)](ExportGate& gate) mutable -> ExportApply {
        const EngineResult<json::Value> answer = command.run();
        UiResult result = answer ? deliver(writer, to, command.name(), *answer, text_allowed, shape, &gate)
                                 : UiResult(std::unexpect, answer.error().message());
        return [command = std::move(command), engine_ok = answer.has_value(), result = std::move(result),
                done = std::move(done), to = std::move(to)](DesignApp& target) mutable {
          finish_export(target, command, engine_ok, std::move(result), done, to);
        };
      },
      app.frame_state.wake(), std::move(stop));
  return started(to);
}

// The steps the engine exports share: the document, the destination, the command run without a path,
// the bytes written, the result shaped. In the background the command runs detached on a worker and
// the result comes to `done` later; here the answer is {"path", "running": true}.
UiResult run_export(DesignApp& app, const json::Value& args, std::string_view command, std::string_view ending,
                    json::Object sent, bool text_allowed, Shape shape, ExportDone done) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return std::unexpected(std::string("no document"));
  const std::optional<std::filesystem::path> path = destination(app, args, suggested(app, ending), command);
  if (!path) return json::Value();
  if (command == "file.exportText") {
    // The destination's ending chooses the format, whatever the arguments said.
    std::string lower = path->string();
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // ".tagged" and ".tag" are tagged text; any other ending, or none, stays RTF as it always was.
    const char* format = lower.ends_with(".txt")                                ? "txt"
                         : lower.ends_with(".tagged") || lower.ends_with(".tag") ? "tagged"
                                                                                 : "rtf";
    sent.insert_or_assign("format", json::Value(format));
  }
  if (!in_background(app, command)) {
    std::expected<json::Value, std::string> answer = app.run(command, json::Value(std::move(sent)));
    if (!answer) return std::unexpected(std::move(answer.error()));
    UiResult result = deliver(app.services.write, *path, command, *answer, text_allowed, shape, nullptr);
    tell_warnings(app, *path, result);
    return result;
  }
  return start_detached(app, command, json::Value(std::move(sent)), *path, text_allowed, shape, std::move(done));
}

}  // namespace

// What the chapters left out (each named with its chapter) and what the book drew as images are told
// as a document's PDF export tells its own.
UiResult export_book_pdf(DesignApp& app, const std::filesystem::path& to) {
  constexpr std::string_view kCommand = "book.exportPdf";
  if (!in_background(app, kCommand)) {
    std::expected<json::Value, std::string> answer = app.run(kCommand, json::Value(json::Object{}));
    if (!answer) return std::unexpected(std::move(answer.error()));
    UiResult result = deliver(app.services.write, to, kCommand, *answer, false, with_report, nullptr);
    tell_warnings(app, to, result);
    return result;
  }
  return start_detached(app, kCommand, json::Value(json::Object{}), to, false, with_report, ExportDone());
}

namespace {

// ---- The export rows ----

// Without arguments (or with an empty object) the dialog asks for the settings first.
UiResult export_pdf_row(DesignApp& app, const json::Value& params) {
  const json::Object* given = params.if_object();
  if (given == nullptr || given->empty()) {
    ui::dialogs::open_pdf_export(app);
    return json::Value();
  }
  return export_pdf(app, params);
}

UiResult export_interactive_pdf(DesignApp& app, const json::Value& params) {
  json::Object args;
  if (const json::Object* given = params.if_object()) args = *given;
  const auto fill = [&](std::string_view key, json::Value value) {
    if (args.find(key) == nullptr) args.insert_or_assign(key, std::move(value));
  };
  fill("pageLayout", json::Value("single"));
  fill("view", json::Value("fitPage"));
  fill("bookmarksPanel", json::Value(true));
  fill("media", json::Value(true));
  return export_pdf(app, json::Value(std::move(args)));
}

UiResult export_png_row(DesignApp& app, const json::Value& params) { return export_png(app, params); }
UiResult export_idml_row(DesignApp& app, const json::Value& params) { return export_idml(app, params); }

// EPUB's first page is always its cover, whatever the caller asked.
UiResult export_epub(DesignApp& app, const json::Value& params) {
  json::Object args;
  if (const json::Object* given = params.if_object()) args = *given;
  args.insert_or_assign("cover", json::Value(true));
  return export_bytes(app, json::Value(std::move(args)), "epub", "file.exportEpub");
}

template <const char* Extension, const char* Command>
UiResult export_as(DesignApp& app, const json::Value& params) {
  return export_bytes(app, params, Extension, Command);
}
constexpr char kEpub[] = "epub", kHtml[] = "html", kXml[] = "xml", kRtf[] = "rtf", kPdf[] = "pdf";
constexpr char kFixedEpub[] = "file.exportFixedEpub", kExportHtml[] = "file.exportHtml",
               kExportXml[] = "file.exportXml", kExportText[] = "file.exportText",
               kPrintBooklet[] = "file.printBooklet";

// Export Text writes one story: with no text being edited and no text frame selected the entry is
// greyed out with the engine's own reason, as it would refuse the command after the path was asked.
std::optional<std::string> needs_story(const DesignApp& app) {
  if (std::optional<std::string> none = needs_document(app)) return none;
  const Session& session = app.session();
  const CommandSpec* spec = find_command(session.registry(), kExportText);
  if (spec == nullptr || spec->enabled == nullptr) return std::nullopt;
  CheckResult check = spec->enabled(session);
  if (check) return std::nullopt;
  return std::move(check.error());
}

constexpr UiHandler kExportHandlers[] = {
    {"app.exportPdf", export_pdf_row, needs_document},
    {"app.exportInteractivePdf", export_interactive_pdf, needs_document},
    {"app.exportPng", export_png_row, needs_document},
    {"app.exportIdml", export_idml_row, needs_document},
    {"app.exportEpub", export_epub, needs_document},
    {"app.exportFixedEpub", export_as<kEpub, kFixedEpub>, needs_document},
    {"app.exportHtml", export_as<kHtml, kExportHtml>, needs_document},
    {"app.exportXml", export_as<kXml, kExportXml>, needs_document},
    {"app.exportText", export_as<kRtf, kExportText>, needs_story},
    {"app.printBooklet", export_as<kPdf, kPrintBooklet>, needs_document},
};

}  // namespace

UiResult export_pdf(DesignApp& app, const json::Value& args, ExportDone done) {
  json::Object sent = engine_args(args);
  const auto fill = [&](std::string_view key, json::Value value) {
    if (sent.find(key) == nullptr) sent.insert_or_assign(key, std::move(value));
  };
  fill("bleed", json::Value(true));
  fill("tagged", json::Value(true));
  if (!app.ui_state.flattener.empty()) fill("flatten", json::Value(app.ui_state.flattener));
  return run_export(app, args, "file.exportPdf", ".pdf", std::move(sent), false, with_report, std::move(done));
}

UiResult export_idml(DesignApp& app, const json::Value& args) {
  return run_export(app, args, "file.exportIdml", ".idml", json::Object(), false, with_warnings, {});
}

UiResult export_bytes(DesignApp& app, const json::Value& args, std::string_view extension,
                      std::string_view command) {
  return run_export(app, args, command, "." + std::string(extension), engine_args(args), true, with_warnings, {});
}

UiResult export_png(DesignApp& app, const json::Value& args) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return std::unexpected(std::string("no document"));
  const DocPtr doc = state->document;
  const std::expected<std::size_t, std::string> page =
      ui::control::page_index(args, ui::canvas::current_page(app).value_or(0), qv::page_count(*doc));
  if (!page) return std::unexpected(page.error());
  const double scale = number_param(args, "scale").value_or(2.0);
  // The renderer gives a one-pixel image for a scale of 0 or below, which would be written as if it
  // were the page.
  if (!(scale > 0) || !std::isfinite(scale)) return std::unexpected(std::string("`scale` must be a positive number"));
  const std::shared_ptr<compose::cache::Cache> cache = app.session().cache;
  const auto render = [doc, cache, page = *page, scale]() -> std::optional<std::pair<Rendered, std::vector<std::uint8_t>>> {
    Renderer renderer;
    std::optional<Rendered> image = cache ? renderer.render_page(*doc, *cache, page, false, scale, {})
                                          : renderer.render_page(*doc, page, false, scale, {});
    if (!image) return std::nullopt;
    std::vector<std::uint8_t> png = image->to_png();
    return std::pair{std::move(*image), std::move(png)};
  };
  const auto written = [](const std::filesystem::path& path, const Rendered& image) {
    json::Object result;
    result.insert_or_assign("path", json::Value(path.string()));
    result.insert_or_assign("width", json::Value(static_cast<std::uint64_t>(image.width)));
    result.insert_or_assign("height", json::Value(static_cast<std::uint64_t>(image.height)));
    return json::Value(std::move(result));
  };
  const std::string name = suggested(app, "-p" + std::to_string(*page + 1) + ".png");
  if (app.exports.background && !app.control_link.in_control_request) {
    // The page is drawn on the worker, so the destination is asked first; a page the renderer refuses
    // is reported when the job ends.
    const std::optional<std::filesystem::path> path = destination(app, args, name, "file.exportPng");
    if (!path) return json::Value();
    app.exports.start(
        label_of(*path), *path,
        [render, written, writer = app.services.write, to = *path](ExportGate& gate) -> ExportApply {
          UiResult result = [&]() -> UiResult {
            const auto image = render();
            if (!image) return std::unexpected(std::string("no such page"));
            if (!gate.begin_write()) return std::unexpected(std::string("cancelled"));
            if (auto w = write(writer, to, image->second); !w) return std::unexpected(std::move(w.error()));
            return written(to, image->first);
          }();
          return [result = std::move(result), to](DesignApp& target) {
            target.picked_path_ended(to, result.has_value());
            if (!result) tell_failure(target, to, result.error());
          };
        },
        app.frame_state.wake());
    return started(*path);
  }
  const auto image = render();
  if (!image) return std::unexpected(std::string("no such page"));
  const std::optional<std::filesystem::path> path = destination(app, args, name, "file.exportPng");
  if (!path) return json::Value();
  if (auto w = write(app.services.write, *path, image->second); !w) return std::unexpected(std::move(w.error()));
  return written(*path, image->first);
}

UiResult download_document(DesignApp& app) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return std::unexpected(std::string("no document"));
  const std::string name = suggested(app, ".quorvel");
  std::expected<json::Value, std::string> answer = app.run("file.serialize", json::Value(json::Object()));
  if (!answer) return std::unexpected(std::move(answer.error()));
  const std::optional<std::vector<std::uint8_t>> bytes = exported_bytes(*answer, false);
  if (!bytes) return std::unexpected(std::string("`file.serialize` gave no base64 to write"));
  if (app.services.download) app.services.download(name, *bytes);
  json::Object args;
  args.insert_or_assign("path", json::Value(name));
  return app.run("file.saveAs", json::Value(std::move(args)));
}

std::span<const UiHandler> export_handlers() { return kExportHandlers; }

}  // namespace qv::menus
