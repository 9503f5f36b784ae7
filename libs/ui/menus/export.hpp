#pragma once
// The exports started from the interface. The engine's export commands write a file to a `path`, or
// without one answer the bytes ("base64", or "text" for text formats); the interface never hands them
// a path. Each action asks the save picker for a destination unless the arguments carry a string
// `path`, runs the engine command without it, and writes what came back with the platform's file
// writer, which replaces the file atomically: a failed export leaves the old file as it was.
//
// When the interface runs exports in the background (ExportJobs::background) and the request is not
// the control channel's, the engine command runs detached on a worker against the document as it is
// now, the file is written there, and the action answers {"path", "running": true} at once; the frame
// that sees the job end does the engine's bookkeeping (the command log) and shows a failure as the
// status message. A PNG is drawn on the worker too, after the destination is chosen.
//
// A null result means nothing was written because the picker was cancelled (or there is none). An
// error is the text of the step that failed: "no document", the engine's message unchanged, "no
// writer", the writer's message. Names proposed to the picker come from the document's title with
// path separators, control characters and leading dots taken out, so a title such as "../x" still
// names a file in the picker's folder.
//
// The exports from the menus (PDF, interactive PDF, EPUB with its cover, fixed-layout EPUB, HTML, XML,
// text as .txt or .rtf by the chosen name's ending, booklet PDF, a page as PNG at 2 pixels per point by
// default, the page in view unless `page` says) write to a given `path` without asking, else ask the save
// dialog; the engine's answer is written through the atomic writer, an answer without bytes writes
// nothing, and a failed write leaves the old file; IDML writes a package; XML writes the export's text.
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "base/json.hpp"
#include "ui/menus/effects.hpp"

namespace qv::ui {
class DesignApp;
}  // namespace qv::ui

namespace qv::menus {

// What a caller does with an export's result when it comes later, on the interface thread.
using ExportDone = std::function<void(ui::DesignApp&, const UiResult&)>;

// "file.exportPdf" with a copy of `args` less `path`, given `bleed` true, `tagged` true and the
// interface's flattener preset as `flatten` where each is absent (the preset only when it is set).
// {"path", "bytes", "pages", "warnings"}. In the background the answer is {"path", "running": true}
// and the result goes to `done` when the export ends.
UiResult export_pdf(ui::DesignApp& app, const json::Value& args, ExportDone done = {});
// "book.exportPdf" for the open book, written to `to` (the book panel chose it); {"path", "bytes",
// "pages", "warnings"}, the warnings told as every export's are. In the background the chapters are exported on a worker, and a cancel of the job (a later
// export to the same file, the window closed) stops it before the next chapter, writing nothing.
UiResult export_book_pdf(ui::DesignApp& app, const std::filesystem::path& to);
// "file.exportIdml" with {}; {"path", "bytes"}.
UiResult export_idml(ui::DesignApp& app, const json::Value& args);
// `command` with a copy of `args` less `path`, proposing "{title}.{extension}". "file.exportText"
// also gets `format`: "txt" when the destination ends in ".txt" in any letter case, else "rtf". A
// `text` answer is written as its UTF-8 bytes, a `base64` one decoded. {"path", "bytes"}.
UiResult export_bytes(ui::DesignApp& app, const json::Value& args, std::string_view extension,
                      std::string_view command);
// Renders a page here (without bleed) and writes it as PNG: `page` a 0-based index, else the page in
// view; `scale` pixels per point, 2 when it is not a number. {"path", "width", "height"} in pixels.
UiResult export_png(ui::DesignApp& app, const json::Value& args);
// For platforms that download in place of saving: "file.serialize", the bytes handed to the download
// service as "{title}.quorvel", then "file.saveAs" to that name, whose result it is.
UiResult download_document(ui::DesignApp& app);

// The handlers of the export rows ("app.exportPdf" and the nine others); "app.exportPdf" without
// arguments opens the Export PDF dialog.
std::span<const UiHandler> export_handlers();

}  // namespace qv::menus
