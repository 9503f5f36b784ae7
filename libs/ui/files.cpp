// Bringing files in: picking, opening or placing, the PDF page question, dropped files, and the rule
// that an import started from one document lands in that document.
#include <filesystem>

#include "base/ascii.hpp"
#include "base/base64.hpp"
#include "base/utf8.hpp"
#include "engine/file/prepared.hpp"
#include "engine/session.hpp"
#include "render/pdf_pages.hpp"
#include "textimport/import.hpp"
#include "ui/app.hpp"
#include "ui/canvas/page_image.hpp"
#include "ui/chrome/messages.hpp"
#include "ui/dialogs/dialogs.hpp"

namespace qv::ui {

namespace {

// Shared by the two ways an import finds its document gone: place_in_background's answer and
// activate_import_target.
constexpr std::string_view kTargetClosed = "Import cancelled: the originating document has closed";
constexpr std::string_view kPlacing = "Another file is still being placed: place this one once it is in";

// Judged by the ending of the name alone, in any letter case, so "A.PDF" counts; the content is
// not looked at.
bool is_pdf(std::string_view name) { return ascii::to_lower(name).ends_with(".pdf"); }

// The name a message shows for a file command's arguments.
std::string name_for_messages(const json::Value& args) {
  // A path wins over a name when the arguments hold both; with neither as a string the answer is
  // empty.
  if (const json::Value* p = args.find("path"); p != nullptr && p->as_string()) {
    const std::string_view path = *p->as_string();
    const std::filesystem::path fs_path{std::string(path)};
    const std::string file = fs_path.filename().string();
    // A path ending in a slash has no file name, and "." or ".." would tell the reader nothing, so
    // those show the whole path instead.
    if (!file.empty() && file != "." && file != "..") return utf8::lossy(file);
    return utf8::lossy(path);
  }
  if (const json::Value* n = args.find("name"); n != nullptr && n->as_string()) return std::string(*n->as_string());
  return {};
}

}  // namespace

// Works with either kind of picker. One that answers at once goes on to open_file or the page
// question here; one that answers later only gets the request, and its file arrives through
// land_picked_files. A null value is a success with nothing opened yet: the pick was given up, the
// page question is showing, or the file is still to come.
std::expected<json::Value, std::string> DesignApp::pick_and_open(std::string_view kind) {
  std::optional<std::uint64_t> target;
  // Taken before the picker runs and kept as a uid, since an index can come to mean another
  // document when one is closed.
  if (const DocState* d = session().active_doc()) target = d->uid;
  const std::string_view command = kind == "place" ? "file.place" : "file.open";
  if (services.pick_file) {
    auto path = services.pick_file(kind, ui_state.language);
    if (!path) return json::Value();
    const std::string text = path->string();
    // The page is asked only for a placed PDF of two pages or more. One that cannot be read or
    // counted goes on to open_file, so that the command reports what is wrong with it.
    if (kind == "place" && is_pdf(text) && services.read) {
      if (auto bytes = services.read(*path)) {
        const auto pages = pdf_page_count(*bytes);
        if (pages && *pages >= 2) {
          json::Object fields;
          fields.insert_or_assign("path", text);
          fields.insert_or_assign("page", "1");
          fields.insert_or_assign("pages", *pages);
          fields.insert_or_assign("target", target ? json::Value(*target) : json::Value());
          dialogs::set_dialog(*this, Dialog::new_("pdfImport", json::Value(std::move(fields))));
          return json::Value();
        }
      }
    }
    json::Object args;
    args.insert_or_assign("path", text);
    return open_file(command, std::move(args));
  }
  if (services.request_pick) services.request_pick(ImportRequest{target, std::string(kind)});
  return json::Value();
}

// Reports both outcomes itself, warnings or a failure alert, and still hands the result back, so a
// caller needs it only for its own bookkeeping.
std::expected<json::Value, std::string> DesignApp::open_file(std::string_view command, json::Value args) {
  // Read before the arguments are moved into the command.
  const std::string name = name_for_messages(args);
  auto result = run(command, std::move(args));
  if (result) {
    show_warnings("Import Warnings", name, *result);
    return result;
  }
  open_failed(command, name, result.error());
  return result;
}

// Any command but "file.place" is worded as an open, "file.openBytes" included.
void DesignApp::open_failed(std::string_view command, std::string_view file, std::string_view message) {
  json::Object fields;
  fields.insert_or_assign("title", command == "file.place" ? "Can't Place the File" : "Can't Open the File");
  fields.insert_or_assign("file", file);
  fields.insert_or_assign("message", message);
  dialogs::set_dialog(*this, Dialog::new_("alert", json::Value(std::move(fields))));
}

// An open in three steps: the command is detached here, runs on the job's thread, and is finished
// on the interface thread by the answer that ExportJobs::poll applies. An error returned from here
// means no job was started; one met while reading is shown later by that answer.
std::expected<json::Value, std::string> DesignApp::open_in_background(json::Value args) {
  const std::string name = name_for_messages(args);
  std::filesystem::path from;
  if (const json::Value* p = args.find("path"); p != nullptr && p->as_string()) from = std::string(*p->as_string());
  EngineResult<DetachedCommand> detached = session().detach("file.open", std::move(args));
  if (!detached) return std::unexpected(detached.error().message());
  exports.start(
      name, std::filesystem::path(),
      [command = std::move(*detached), name, from](ExportGate&) mutable -> ExportApply {
        // The gate is not asked, as this job writes no file.
        EngineResult<json::Value> answer = command.run();
        // The command travels on into the answer because finish_open needs it again, and it is
        // told of a failed run too.
        return [command = std::move(command), answer = std::move(answer), name, from](DesignApp& target) mutable {
          const std::optional<std::size_t> opened = target.session().finish_open(command, answer.has_value());
          target.picked_path_ended(from, opened.has_value());
          if (opened) target.panes.canvas.page().first_on_worker = target.session().docs[*opened].uid;
          target.after_engine();
          if (answer) {
            target.show_warnings("Import Warnings", name, *answer);
          } else {
            target.ui_state.status = answer.error().message();
            target.open_failed("file.open", name, target.ui_state.status);
          }
        };
      },
      frame_state.wake(), {}, "Opening {}…");
  // Says only that the job has started; the outcome is not known yet.
  json::Object out;
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

// Also establishes what place_in_background relies on without checking: an active document and a
// path that is a string.
bool DesignApp::places_in_background(const json::Value& args) const {
  // placing_parsed is set while a finished background place runs its own "file.place"; answering
  // no then keeps that command from being sent to a worker once more.
  if (!exports.background || control_link.in_control_request || file_picking.placing_parsed) return false;
  if (session().active_doc() == nullptr) return false;
  // Bytes given in the arguments leave no file for a worker to read.
  if (const json::Value* b = args.find("base64"); b != nullptr && b->as_string()) return false;
  const json::Value* p = args.find("path");
  return p != nullptr && p->as_string() && textimport::is_text_file(*p->as_string());
}

// Only the parse runs on the worker. The document is changed on the interface thread, by an
// ordinary "file.place" that finds the parse ready. Call it only when places_in_background has
// said yes.
std::expected<json::Value, std::string> DesignApp::place_in_background(json::Value args) {
  // One background place at a time: a second is refused while the first one's token is alive.
  if (!file_picking.placing.expired()) {
    put_status(std::string(kPlacing));
    return std::unexpected(std::string(kPlacing));
  }
  const std::string name = name_for_messages(args);
  const std::string path(*args.find("path")->as_string());
  const std::uint64_t target = session().active_doc()->uid;
  // A token whose lifetime is the whole point; its number is never read. It moves from the work
  // into the answer, so a job forgotten without being applied frees the place as well.
  auto held = std::make_shared<const int>(0);
  file_picking.placing = held;
  exports.start(
      name, std::filesystem::path(),
      [path, target, args = std::move(args), held = std::move(held)](ExportGate&) mutable -> ExportApply {
        std::optional<cmd::file::PreparedPlace> prepared = cmd::file::prepare_place(path);
        return [path, target, args = std::move(args), held = std::move(held),
                prepared = std::move(prepared)](DesignApp& app) mutable {
          // Let go before anything can return early, so that every outcome allows the next place.
          held.reset();
          const std::filesystem::path picked(path);
          // Looked up again by uid: a document at index 2 when the job began may be at 1 by now,
          // or closed.
          const std::optional<std::size_t> index = app.index_of_uid(target);
          if (!index) {
            app.put_status(std::string(kTargetClosed));
            app.picked_path_ended(picked, false);
            return;
          }
          if (app.session().active != index) {
            json::Object activate;
            activate.insert_or_assign("index", static_cast<std::uint64_t>(*index));
            if (auto r = app.run("file.activate", json::Value(std::move(activate))); !r) {
              app.picked_path_ended(picked, false);
              return;
            }
          }
          // Must be put before the command below, which is what uses it. When the parse gave
          // nothing, the command still runs without it.
          if (prepared) app.session().prepared_places->put(std::move(*prepared));
          app.file_picking.placing_parsed = true;
          auto placed = app.open_file("file.place", std::move(args));
          app.file_picking.placing_parsed = false;
          // A place that failed before it came to the file leaves no parse behind.
          (void)app.session().prepared_places->take(path, std::nullopt);
          app.picked_path_ended(picked, placed.has_value());
        };
      },
      frame_state.wake(), {}, "Placing {}…");
  json::Object out;
  out.insert_or_assign("running", json::Value(true));
  return json::Value(std::move(out));
}

void DesignApp::show_warnings(std::string_view title, std::string_view file, const json::Value& result,
                              bool alert) {
  std::vector<std::string> warnings;
  // Missing warnings, a value that is no list, and entries that are empty or no strings all count
  // as no warnings.
  if (const json::Value* w = result.find("warnings")) {
    if (const json::Array* a = w->if_array()) {
      for (const json::Value& e : *a) {
        if (auto t = e.as_string(); t && !t->empty()) warnings.emplace_back(*t);
      }
    }
  }
  // Returns before the status line is touched, so a clean import keeps the message already there.
  if (warnings.empty()) return;
  // The alert looks its lines up one by one; the status line's joined text would match no message,
  // so each warning is put there in the interface language already. One that ends its sentence is
  // followed by a space, the others by "; ".
  std::string joined, lines;
  // Warnings "A.", "b" and "c" join as "A. b; c". The ending is tested on the translated text,
  // hence the ideographic full stop (U+3002) among the marks.
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i > 0) {
      const bool sentence = joined.ends_with('.') || joined.ends_with("\u3002") || joined.ends_with('!') ||
                            joined.ends_with('?');
      joined += sentence ? " " : "; ";
    }
    joined += chrome::shown_message(ui_state.language, warnings[i]);
    lines += (i ? "\n" : "") + warnings[i];
  }
  put_status(std::string(file) + ": " + joined);
  if (!alert) return;
  json::Object fields;
  fields.insert_or_assign("title", title);
  fields.insert_or_assign("file", file);
  fields.insert_or_assign("message", lines);
  dialogs::set_dialog(*this, Dialog::new_("alert", json::Value(std::move(fields))));
}

// The path's kind decides: a document opens on its own, anything else is placed.
std::expected<json::Value, std::string> DesignApp::open_dropped(std::string_view path) {
  json::Object args;
  args.insert_or_assign("path", path);
  return open_file(opens_as_document(path) ? "file.open" : "file.place", std::move(args));
}

// An import that began with no document open has no target and is refused just like one whose
// document has closed.
std::expected<void, std::string> DesignApp::activate_import_target(std::optional<std::uint64_t> target) {
  const auto index = target ? index_of_uid(*target) : std::nullopt;
  if (!index) {
    ui_state.status = std::string(kTargetClosed);
    return std::unexpected(std::string(kTargetClosed));
  }
  json::Object args;
  args.insert_or_assign("index", static_cast<std::uint64_t>(*index));
  auto r = run("file.activate", std::move(args));
  if (!r) return std::unexpected(r.error());
  return {};
}

ImportRequest DesignApp::import_request(std::string_view kind) const {
  std::optional<std::uint64_t> target;
  if (const DocState* d = session().active_doc()) target = d->uid;
  return ImportRequest{target, std::string(kind)};
}

// Takes up the file that land_picked_files set aside when it asked for the page.
std::expected<json::Value, std::string> DesignApp::confirm_pdf_import(std::uint64_t page, std::string_view crop) {
  if (!file_picking.pending_pdf_import)
    return std::unexpected(std::string("PDF import cancelled: no pending file"));
  // Moved out and cleared before any step that can fail, so one file is never placed twice by a
  // repeated confirm.
  ImportedFile file = std::move(*file_picking.pending_pdf_import);
  file_picking.pending_pdf_import.reset();
  if (auto a = activate_import_target(file.document); !a) return std::unexpected(a.error());
  json::Object args;
  args.insert_or_assign("name", file.name);
  args.insert_or_assign("base64", base64::encode(file.bytes));
  args.insert_or_assign("pdfPage", page);
  args.insert_or_assign("pdfCrop", crop);
  auto placed = open_file("file.place", std::move(args));
  if (!file.path.empty()) picked_path_ended(file.path, placed.has_value());
  return placed;
}

// Files from asynchronous pickers, landed once the interface is ready.
void DesignApp::land_picked_files() {
  if (!services.picked_files) return;
  std::vector<ImportedFile> files;
  {
    // The lock covers only the swap; the commands below can take long, and whoever delivers files
    // need not wait for them.
    std::lock_guard lock(services.picked_files->mutex);
    files.swap(services.picked_files->files);
  }
  for (ImportedFile& file : files) {
    // A file the window's path field read has its folder proposed next only once it has landed well.
    const auto ended = [&](bool ok) {
      if (!file.path.empty()) picked_path_ended(file.path, ok);
    };
    // This also catches a dialog raised by an earlier file of the same batch: of two PDFs with
    // several pages each, the first asks its question and the second is cancelled.
    if (ui_state.dialog) {
      ui_state.status = file.name + ": import cancelled while a dialog is open; choose the file again";
      ended(false);
      continue;
    }
    const std::string lower = ascii::to_lower(file.name);
    const bool is_document = opens_as_document(lower);
    // A file that was opened or dropped but is no document is placed instead.
    const bool place = file.kind == "place" || ((file.kind == "open" || file.kind == "drop") && !is_document);
    // An ".ase" file can be both a place and swatches; swatches are tested first below, so its
    // colours are loaded.
    const bool swatches = lower.ends_with(".ase") || file.kind == "swatches";
    std::expected<json::Value, std::string> result = json::Value();
    // A file that opens as a document of its own needs no target.
    if (place || swatches) {
      if (auto a = activate_import_target(file.document); !a) {
        ui_state.status = file.name + ": " + a.error();
        ended(false);
        continue;
      }
    }
    if (place && lower.ends_with(".pdf")) {
      const auto pages = pdf_page_count(file.bytes);
      if (pages && *pages >= 2) {
        json::Object fields;
        // Tells this dialog from the one pick_and_open raises, which carries a path and has no
        // bytes waiting; check_pending_pdf_import looks for it.
        fields.insert_or_assign("async", true);
        fields.insert_or_assign("name", file.name);
        fields.insert_or_assign("page", "1");
        fields.insert_or_assign("pages", *pages);
        dialogs::set_dialog(*this, Dialog::new_("pdfImport", json::Value(std::move(fields))));
        // Last, because the fields above read the file. Its path is not ended here;
        // confirm_pdf_import does that once the place is done.
        file_picking.pending_pdf_import = std::move(file);
        continue;
      }
    }
    const std::string b64 = base64::encode(file.bytes);
    json::Object args;
    if (swatches) {
      args.insert_or_assign("base64", b64);
      result = run("swatch.load", std::move(args));
    } else if (place) {
      args.insert_or_assign("name", file.name);
      args.insert_or_assign("base64", b64);
      result = open_file("file.place", std::move(args));
    } else {
      // Only the last extension goes: "report.v2.txt" becomes "report.v2".
      const auto dot = file.name.rfind('.');
      args.insert_or_assign("name", dot == std::string::npos ? file.name : file.name.substr(0, dot));
      args.insert_or_assign("base64", b64);
      result = open_file("file.openBytes", std::move(args));
    }
    ended(result.has_value());
    if (!result) ui_state.status = file.name + ": " + result.error();
  }
}

// Called each frame once the interface is ready, ahead of land_picked_files. The waiting bytes are
// kept only while both the target document and the page question are still there.
void DesignApp::check_pending_pdf_import() {
  if (!file_picking.pending_pdf_import) return;
  const bool target_open =
      file_picking.pending_pdf_import->document && index_of_uid(*file_picking.pending_pdf_import->document);
  const bool waiting = ui_state.dialog && ui_state.dialog->id == "pdfImport" && ui_state.dialog->b("async");
  if (target_open && waiting) return;
  file_picking.pending_pdf_import.reset();
  // The question was dismissed with its document still open: the person gave it up, so nothing is
  // said.
  if (target_open) return;
  // Only the page question itself is closed; another dialog that has taken its place stays.
  if (waiting) ui_state.dialog.reset();
  ui_state.status = "PDF import cancelled: the originating document has closed";
}

}  // namespace qv::ui
