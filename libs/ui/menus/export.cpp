#include "ui/menus/export.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "render/renderer.hpp"
#include "ui/app.hpp"
#include "ui/canvas/view.hpp"
#include "ui/control/handle.hpp"
#include "ui/dialogs.hpp"
#include "ui/menus/file_commands.hpp"
#include "ui/pdf_export_dialog.hpp"
#include "ui/state.hpp"

namespace qv::menus {

namespace {

using ui::DesignApp;

// The proposed file name: the document's own title (not its file's name, which would give
// "a.quorvel.pdf") made safe to name a file, then `ending`.
std::string suggested(const DesignApp& app, std::string_view ending) {
  return suggested_name(app, "{}" + std::string(ending));
}

// The destination: a string `path` of the arguments as it stands, else the picker's choice; none when
// there is no picker or it was cancelled.
std::optional<std::filesystem::path> destination(DesignApp& app, const json::Value& args, std::string_view name) {
  if (const std::optional<std::string_view> path = text_param(args, "path")) return std::filesystem::path(*path);
  if (!app.services.save_file) return std::nullopt;
  return app.services.save_file(name);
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

std::expected<void, std::string> write(DesignApp& app, const std::filesystem::path& path,
                                       std::span<const std::uint8_t> bytes) {
  if (!app.services.write) return std::unexpected(std::string("no writer"));
  return app.services.write(path, bytes);
}

// The steps the engine exports share: the document, the destination, the command run without a path,
// the bytes written. The engine's answer comes back beside the written result, for what a caller copies
// from it.
struct Written {
  json::Object result;
  json::Value answer;
};
std::expected<std::optional<Written>, std::string> run_export(DesignApp& app, const json::Value& args,
                                                              std::string_view command, std::string_view ending,
                                                              json::Object sent, bool text_allowed) {
  const DocState* doc = app.session().active_doc();
  if (doc == nullptr) return std::unexpected(std::string("no document"));
  const std::optional<std::filesystem::path> path = destination(app, args, suggested(app, ending));
  if (!path) return std::optional<Written>();
  if (command == "file.exportText") {
    // The destination's ending chooses the format, whatever the arguments said.
    std::string lower = path->string();
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    sent.insert_or_assign("format", json::Value(lower.ends_with(".txt") ? "txt" : "rtf"));
  }
  std::expected<json::Value, std::string> answer = app.run(command, json::Value(std::move(sent)));
  if (!answer) return std::unexpected(std::move(answer.error()));
  const std::optional<std::vector<std::uint8_t>> bytes = exported_bytes(*answer, text_allowed);
  if (!bytes) {
    return std::unexpected("`" + std::string(command) + "` gave no " + (text_allowed ? "text or " : "") +
                           "base64 to write");
  }
  if (auto w = write(app, *path, *bytes); !w) return std::unexpected(std::move(w.error()));
  Written out;
  out.result.insert_or_assign("path", json::Value(path->string()));
  out.result.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes->size())));
  out.answer = std::move(*answer);
  return std::optional<Written>(std::move(out));
}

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

constexpr UiHandler kExportHandlers[] = {
    {"app.exportPdf", export_pdf_row},
    {"app.exportInteractivePdf", export_interactive_pdf},
    {"app.exportPng", export_png_row},
    {"app.exportIdml", export_idml_row},
    {"app.exportEpub", export_epub},
    {"app.exportFixedEpub", export_as<kEpub, kFixedEpub>},
    {"app.exportHtml", export_as<kHtml, kExportHtml>},
    {"app.exportXml", export_as<kXml, kExportXml>},
    {"app.exportText", export_as<kRtf, kExportText>},
    {"app.printBooklet", export_as<kPdf, kPrintBooklet>},
};

}  // namespace

UiResult export_pdf(DesignApp& app, const json::Value& args) {
  json::Object sent = engine_args(args);
  const auto fill = [&](std::string_view key, json::Value value) {
    if (sent.find(key) == nullptr) sent.insert_or_assign(key, std::move(value));
  };
  fill("bleed", json::Value(true));
  fill("tagged", json::Value(true));
  if (!app.ui_state.flattener.empty()) fill("flatten", json::Value(app.ui_state.flattener));
  auto done = run_export(app, args, "file.exportPdf", ".pdf", std::move(sent), false);
  if (!done) return std::unexpected(std::move(done.error()));
  if (!*done) return json::Value();
  Written& w = **done;
  for (const char* key : {"pages", "warnings"}) {
    const json::Value* v = w.answer.find(key);
    w.result.insert_or_assign(key, v ? *v : json::Value());
  }
  return json::Value(std::move(w.result));
}

UiResult export_idml(DesignApp& app, const json::Value& args) {
  auto done = run_export(app, args, "file.exportIdml", ".idml", json::Object(), false);
  if (!done) return std::unexpected(std::move(done.error()));
  if (!*done) return json::Value();
  return json::Value(std::move((*done)->result));
}

UiResult export_bytes(DesignApp& app, const json::Value& args, std::string_view extension,
                      std::string_view command) {
  auto done = run_export(app, args, command, "." + std::string(extension), engine_args(args), true);
  if (!done) return std::unexpected(std::move(done.error()));
  if (!*done) return json::Value();
  return json::Value(std::move((*done)->result));
}

UiResult export_png(DesignApp& app, const json::Value& args) {
  const DocState* state = app.session().active_doc();
  if (state == nullptr) return std::unexpected(std::string("no document"));
  const DocPtr doc = state->document;
  const std::expected<std::size_t, std::string> page =
      ui::control::page_index(args, ui::canvas::current_page(app).value_or(0), ui::control::page_count(*doc));
  if (!page) return std::unexpected(page.error());
  const double scale = number_param(args, "scale").value_or(2.0);
  // The renderer gives a one-pixel image for a scale of 0 or below, which would be written as if it
  // were the page.
  if (!(scale > 0) || !std::isfinite(scale)) return std::unexpected(std::string("`scale` must be a positive number"));
  Renderer renderer;
  const std::shared_ptr<compose::cache::Cache> cache = app.session().cache;
  const std::optional<Rendered> image = cache ? renderer.render_page(*doc, *cache, *page, false, scale, {})
                                              : renderer.render_page(*doc, *page, false, scale, {});
  if (!image) return std::unexpected(std::string("no such page"));
  const std::vector<std::uint8_t> png = image->to_png();
  const std::string name = suggested(app, "-p" + std::to_string(*page + 1) + ".png");
  const std::optional<std::filesystem::path> path = destination(app, args, name);
  if (!path) return json::Value();
  if (auto w = write(app, *path, png); !w) return std::unexpected(std::move(w.error()));
  json::Object result;
  result.insert_or_assign("path", json::Value(path->string()));
  result.insert_or_assign("width", json::Value(static_cast<std::uint64_t>(image->width)));
  result.insert_or_assign("height", json::Value(static_cast<std::uint64_t>(image->height)));
  return json::Value(std::move(result));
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
