// The export module's list of commands, in the order the registry keeps them. Every export is
// recorded but not undoable: it changes no document.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/checks.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::exports {
namespace {

// Available when the text selection or the single selected frame means a story.
CheckResult has_story_target(const Session& session) {
  // The document check runs first and its error is passed on unchanged, so with nothing open the
  // caller hears about that, not about a missing text selection.
  if (auto doc = checks::has_doc(session); !doc) return doc;
  // The null value means no parameters: a check sees only the session, so a `story` or `frame`
  // named in a call has no influence here.
  if (!cmd::text::story_of(session, json::Value())) return std::unexpected(std::string("edit text or select a text frame"));
  return {};
}

// The reflowable handler with `fixedLayout` forced on, whatever the caller gave.
EngineResult<json::Value> export_fixed_epub(Session& session, const json::Value& params) {
  // Only that one key is replaced before the call goes on, so {title: "A", fixedLayout: false}
  // reaches export_epub with the title kept and fixedLayout true.
  return export_epub(session, with_param(params, "fixedLayout", json::Value(true)));
}

// The fields are matched by position. The two flags sit side by side, true then false in each row,
// and swapping them would still compile. The parameter text is plain prose that nothing here ties
// to the handler, so a change to what a handler accepts must be repeated in its row by hand.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  // All six rows copy this list, so a change here reaches every export command at once.
  const std::vector<std::string_view> file = {"File"};
  return {
      {"file.exportPdf", "Export PDF…", none, file, has_doc, true, false,
       "{path?, pages?: \"1-3,5\" | [1,3] (1-based positions; default all), flatten?: high|medium|low|ppi "
       "(Transparency Flattener: spreads with transparency are rasterised), spreads?: bool, fullScreen?: bool, "
       "bookmarksPanel?: bool, pageLayout?: single|continuous|twoUp|twoUpCover|twoUpContinuous, view?: "
       "fitPage|fitWidth|actual, advanceSeconds?: number (interactive PDF), bleed?: bool (document bleed), marks?: "
       "bool | {crop?, bleed?, pageInfo?, weight?, offset?}, standard?: \"none\"|\"x4\"|\"a2b\", compressImages?: "
       "bool, tagged?: bool (structure tree: stories as paragraphs, figures with alt text), media?: bool "
       "(interactive: embed placed video and sound), title?, author?} → {path, bytes, pages, warnings} (no path: "
       "{base64, …})",
       export_pdf},
      {"file.exportEpub", "Export EPUB (Reflowable)…", none, file, has_doc, true, false,
       "{path?, title?, author?, language?: \"en\", cover?: bool (the first page as the cover image), "
       "fixedLayout?: bool (pre-paginated: each page as an image with its text)} → {path, bytes, warnings} (no "
       "path: {base64, bytes, warnings})",
       export_epub},
      {"file.exportFixedEpub", "Export EPUB (Fixed Layout)…", none, file, has_doc, true, false,
       "{path?, title?, author?, language?} — pre-paginated EPUB → {path, bytes, warnings} (no path: {base64, bytes, "
       "warnings})",
       export_fixed_epub},
      {"file.printBooklet", "Print Booklet…", none, file, has_doc, true, false,
       "{path?, type?: saddleStitch|twoUpConsecutive, spaceBetween? (pt)} — printer spreads as PDF (pages imposed "
       "in booklet order) → {path, bytes, sheets} (no path: {base64, …})",
       print_booklet},
      {"file.exportHtml", "Export HTML…", none, file, has_doc, true, false,
       "{path?, title?, language?} — one self-contained page (styles inline, images embedded), stories and "
       "graphics in reading order → {path, bytes, warnings} (no path: {text, bytes, warnings})",
       export_html},
      {"file.exportText", "Export Text…", none, file, has_story_target, true, false,
       "{path?, format?: \"txt\"|\"rtf\"|\"tagged\" (Tagged Text; default from the path, else txt), story?, "
       "frame?} — the story being edited or of the selected frame → {path, bytes} (no path: {text, bytes})",
       export_text},
  };
}

}  // namespace

// The list is built afresh on each call and keeps the order of rows(), so moving a row there moves
// its command here.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector rows() returns is a temporary that lives until the loop ends, which is why its rows
  // can be moved from. If rows() returned a reference to a shared table instead, the first call
  // would leave emptied rows for the next.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::exports
