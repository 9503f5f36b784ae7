// The file module's list of commands, in the order the registry keeps them. A row without a handler
// is listed disabled ("not available yet"); its check waits for the handler.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/checks.hpp"
#include "engine/file/commands.hpp"
#include "engine/file/place.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::file {
namespace {

// Each row is filled by position: identifier, title, shortcut, menu path, check, two flags, the
// description of parameters and result, and the handler. The two flags are neighbouring bools, so
// swapping them still compiles; compare a new row with a similar one before adding it. The
// parameter text is only a description: the handlers read `params` themselves, so a parameter
// added or renamed in a handler has to be changed here by hand too.
std::vector<CommandRow> rows() {
  using checks::always;
  using checks::has_doc;
  using checks::has_selection;
  // Fills the shortcut column of rows that have no key of their own, which keeps that column
  // visible in every row.
  const std::nullopt_t none = std::nullopt;
  // The menu path shared by the rows that sit directly under File. Rows in a submenu spell out
  // their own, such as {"File", "New"}, and an empty list gives no menu path. The views point at
  // string literals, so they stay valid after this function returns.
  const std::vector<std::string_view> file = {"File"};
  // Handlers and rows need not pair one to one: file.save and file.saveAs both run file_save,
  // which takes `path` when given and otherwise the document's own file. The check column can also
  // be stricter than the handler: can_revert refuses a document without changes, a condition
  // file_revert does not test itself. The numbers above the rows are plain comments that no code
  // reads, so inserting a row means renumbering those after it.
  return {
      // 1
      {"file.new", "Document…", "Cmd+N", {"File", "New"}, always, true, false,
       "{preset?: \"Letter\"|\"A4\"|…, width?, height?, pages?, facingPages?, columns?, gutter?, margins?: "
       "number|{top,bottom,inside,outside}, bleed?, title?}",
       file_new},
      // 2
      {"file.newSample", "Sample Document", none, {"Help"}, always, true, false, "{} — a multi-page magazine sample",
       file_sample},
      // 3
      {"file.presets", "Document Presets", none, {}, always, false, false, "{}", file_presets},
      // 4
      {"file.open", "Open…", "Cmd+O", file, always, true, false,
       "{path} — .quorvel or .idml; the fonts in a `Document Fonts` folder beside it load first → {index, "
       "documentFonts: faces loaded, warnings: font files skipped (and, for .idml, package parts missing)}",
       file_open},
      // 5
      {"file.openBytes", "Open Bytes", none, {}, always, true, false,
       "{name, base64} — Vantrel Design JSON or an IDML package", file_open_bytes},
      // 6
      {"file.save", "Save", "Cmd+S", file, has_doc, true, false, "{path?}", file_save},
      // 7
      {"file.saveAs", "Save As…", "Cmd+Shift+S", file, has_doc, true, false, "{path}", file_save},
      // 8
      {"file.saveACopy", "Save a Copy…", none, file, has_doc, true, false,
       "{path} — writes the document without changing which file it is or its unsaved state", file_save_a_copy},
      // 9
      {"file.revert", "Revert", none, file, can_revert, true, false,
       "{} — back to the last saved version (not undoable)", file_revert},
      // 10
      {"file.recovery.list", "Recovery Data", none, {}, always, false, false,
       "{dir?} → [{uid, path, title, saved}] unsaved documents left by a crash (default: the session's recovery "
       "folder)",
       recovery_list},
      // 11
      {"file.recovery.save", "Save Recovery Data", none, {}, always, true, false,
       "{dir?} — write every unsaved document to the recovery folder (the app does this on a timer)",
       recovery_save},
      // 12
      {"file.recovery.open", "Recover Documents", none, {}, always, true, false,
       "{dir?} — reopen documents left in the recovery folder (unsaved)", recovery_open},
      // 13
      {"file.serialize", "Serialize", none, {}, has_doc, false, false, "{} → {base64, bytes} the .quorvel file",
       file_serialize},
      // 14
      {"file.close", "Close", "Cmd+W", file, has_doc, true, false, "{index?}", file_close},
      // 15
      {"file.activate", "Activate Document", none, {}, has_doc, true, false, "{index}", file_activate},
      // 16
      {"snippet.export", "Export Selection as Snippet", none, {"File", "Export"}, has_selection, false, false,
       "{path?} — the selected items (with their stories, styles and images) as a .quorvel snippet; no path: "
       "{base64}",
       snippet_export},
      // 17
      {"place.styles", "Import Options: Styles", none, {}, has_doc, false, false,
       "{path | base64, name} → {paragraph: [name], character: [name], conflicts: [name]} — the styles a "
       "Word/RTF file brings (for styleMap / styleConflicts)",
       place_styles},
      // 18
      {"snippet.place", "Place Snippet", none, {}, has_doc, true, true,
       "{path | base64, spread?, x?, y?} — items keep their positions unless x/y given (top-left)", snippet_place},
      // 19
      {"place.load", "Load Place Cursor", none, {}, has_doc, true, true,
       "{path | base64, name?} — load a graphic into the place cursor (then click/drag with the placeGun tool)",
       place_load},
      // 20
      {"place.drop", "Place Loaded Graphic", none, {}, has_doc, true, true,
       "{spread?, x, y, rect?: [x0,y0,x1,y1], frame?: id}", place_drop},
      // 21
      {"file.place", "Place…", "Cmd+D", file, has_doc, true, true,
       "{path?|base64?, name?, frame?: id (place into), spread?, x?, y?, width?, pdfPage?: n (1-based, Image Import "
       "Options), pdfCrop?: crop|trim|bleed|art|media, layoutPage?: n (IDML / .quorvel: that page's objects as a "
       "group)} — places an image (into the selected empty frame if any); text files (.txt, .docx, .rtf, .md) and "
       "Excel workbooks (.xlsx, as a table) go into the insertion point, the selected frame or a new frame on "
       "`page`/`rect` — {autoflow?: adds pages with threaded frames until the text fits, removeStyles?, styleMap?: "
       "{imported name: document style}, styleConflicts?: useExisting|redefine|autoRename}",
       file_place},
  };
}

}  // namespace

// Builds the whole table anew on each call and keeps no state, so every caller owns the list it
// gets.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The vector returned by rows() lives until the loop ends and nobody else holds it, so each row
  // can be moved from. Appending one by one carries the order of the table over to the specs.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::file
