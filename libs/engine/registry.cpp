/*
 * Builds the program's command registry once and hands it out. Commands come from two sources, the
 * spec lists of the modules and the table in `rows()`, and `build` interleaves them through a
 * `Builder` in a fixed order. Table rows are taken by position, not by name, so the order of the
 * table and the counts in `build` have to change together. Each table row passes through `spec_of`
 * to `command_spec`, which either installs the handler or substitutes a refusal. `command_specs`
 * keeps the finished list in a static, and `find_command` searches that list.
 */
#include "engine/registry.hpp"

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/anchored/commands.hpp"
#include "engine/articles/commands.hpp"
#include "engine/book/commands.hpp"
#include "engine/captions/commands.hpp"
#include "engine/changes/changes.hpp"
#include "engine/conditions/commands.hpp"
#include "engine/datamerge/commands.hpp"
#include "engine/buttons/commands.hpp"
#include "engine/checks.hpp"
#include "engine/edit/commands.hpp"
#include "engine/ednotes/commands.hpp"
#include "engine/export/commands.hpp"
#include "engine/file/commands.hpp"
#include "engine/find/commands.hpp"
#include "engine/fonts/commands.hpp"
#include "engine/guides/commands.hpp"
#include "engine/inspect/commands.hpp"
#include "engine/interactive/commands.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/library/commands.hpp"
#include "engine/layout/commands.hpp"
#include "engine/linked/commands.hpp"
#include "engine/links/commands.hpp"
#include "engine/liquid/commands.hpp"
#include "engine/media/commands.hpp"
#include "engine/lists/commands.hpp"
#include "engine/math/commands.hpp"
#include "engine/longdoc/commands.hpp"
#include "engine/notes/commands.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/path_edits.hpp"
#include "engine/overrides/commands.hpp"
#include "engine/package/commands.hpp"
#include "engine/path_type/commands.hpp"
#include "engine/pdflayers/commands.hpp"
#include "engine/preflight/commands.hpp"
#include "engine/prefs/commands.hpp"
#include "engine/qr/commands.hpp"
#include "engine/print/commands.hpp"
#include "engine/script/commands.hpp"
#include "engine/select/commands.hpp"
#include "engine/spelling/commands.hpp"
#include "engine/states/commands.hpp"
#include "engine/style/color_settings.hpp"
#include "engine/style/commands.hpp"
#include "engine/style/strokes.hpp"
#include "engine/table/commands.hpp"
#include "engine/text/commands.hpp"
#include "engine/thread/commands.hpp"
#include "engine/transitions/commands.hpp"
#include "engine/vars/commands.hpp"
#include "engine/xml/commands.hpp"
#include "engine/xref/commands.hpp"

namespace qv {
namespace {

// The availability checks the rows below name.
enum class RowCheck : std::uint8_t {
  // For rows that do not ask for an open document: opening IDML, the color commands, running a
  // script and listing printers.
  always,
  has_doc,
  // For rows that work on selected objects, such as captions, media options and the layers of a
  // placed PDF.
  has_selection,
  // The checks of the long-document commands.
  toc_has_toc,
  // Used by `index.addReference` alone, which puts its marker at the insertion point.
  index_in_story_text,
  // Used by `index.update`. `index.generate` asks just for a document, because it can make the
  // first index.
  index_has_index,
};

// A command written here rather than in its module's own list. Its handler comes from the module
// that owns the command; until that module is part of the program, `run` is empty and the command
// refuses with "not available yet".
struct RegistryRow {
  // The text views point at string literals. They need storage that outlives the registry, since a
  // spec without a handler keeps the name view for its error.
  std::string_view name;
  std::string_view label;
  // The menus leading to the command, outermost first: {"Object", "Captions"} puts it in the
  // Captions submenu of Object. Empty for a command without a menu place.
  std::vector<std::string_view> menu;
  // Set by a single row of the table, `file.print`.
  std::optional<std::string_view> shortcut;
  // Has no effect while `run` is empty: the command is then reported as not available whatever is
  // named here.
  RowCheck check;
  // False in the rows that only query, convert or export, such as `font.list` or `math.svg`; those
  // rows are not undoable either.
  bool recorded;
  // In the table this is not set without `recorded`. The reverse occurs: `file.openIdml`,
  // `color.settings`, `color.loadProfile`, `file.package` and `file.print` are recorded but not
  // undoable.
  bool undoable;
  // Help text for people: the arguments with defaults in parentheses, then usually "→" and the
  // result. Nothing here parses it, so it has to be kept in step with the handler by hand.
  std::string_view params;
  // The default lets a row end after `params` when there is no handler for it.
  Handler run = {};
};

// In registry order.
std::vector<RegistryRow> rows() {
  // `Builder::rows` consumes these by position, so a new row needs its count in `build` raised
  // too. Suppose one is added after `color.convert` and the counts stay: the block meant for the
  // two list commands takes the new row and `list.define`, each later row slips by one, and
  // `preflight.run`, now the 41st of 40 counted, drops out of the registry without an error.
  return {
    {"file.exportIdml", "Export IDML…", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{path?, embedImages?: true} — writes an IDML package to `path`, or returns {base64} without a path",
     cmd::interchange::export_idml},
    {"file.openIdml", "Open IDML", {}, std::nullopt, RowCheck::always, true, false,
     "{path | base64, name?} — opens an IDML package as a new document (linked images are read next to the file or from its Links/ folder; the fonts in a `Document Fonts` folder beside it load first) → {index, documentFonts, warnings: package parts missing, font files skipped}",
     cmd::interchange::open_idml},
    {"object.caption", "Generate Static Caption", {"Object", "Captions"}, std::nullopt, RowCheck::has_selection, true, true,
     "{text?: template (default \"{name}\"; variables {name} {path} {altText} {label} {ppi} {dimensions} {format}), position?: below|above|left|right, offset? (pt, 0), height? (pt, 24), style?: paragraph style, live?: bool (kept current as the source changes), ids?} → {ids}",
     cmd::captions::caption},
    {"color.settings", "Color Settings", {}, std::nullopt, RowCheck::always, true, false,
     "{rgb?: working RGB profile, cmyk?: working CMYK profile, intent?: perceptual|relative|saturation|absolute, bpc?: bool} → {rgb, cmyk, intent, bpc, profiles}",
     cmd::colorsettings::settings},
    {"color.loadProfile", "Load Profile…", {}, std::nullopt, RowCheck::always, true, false,
     "{path} — an ICC profile (.icc/.icm) to use as a working space or proof target",
     cmd::colorsettings::load_profile},
    {"color.convert", "Convert Color", {}, std::nullopt, RowCheck::always, false, false,
     "{color: {model: rgb, r, g, b} | {model: cmyk, c, m, y, k} | {model: gray, k}, to: rgb|cmyk|gray|lab} — through the working spaces",
     cmd::colorsettings::convert},
    {"list.define", "Define Lists…", {"Type", "Bulleted and Numbered Lists"}, std::nullopt, RowCheck::has_doc, true, true,
     "{name, continueAcrossStories?: true, rename?} — paragraphs join it with type.para {listType: numbers, listName}",
     cmd::lists::define},
    {"list.delete", "Delete List", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{name}", cmd::lists::remove},
    {"math.insert", "Insert Math Expression…", {"Type"}, std::nullopt, RowCheck::has_doc, true, true,
     "{latex, size?: points (12), x?, y?, spread?} — at the text insertion point (inline), else as a frame; or {id, latex} to edit one",
     cmd::mathexpr::insert},
    {"math.svg", "Math Expression SVG", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{latex, size?} → {svg, width, height} — typeset without placing", cmd::mathexpr::svg},
    {"media.options", "Media Options", {}, std::nullopt, RowCheck::has_selection, true, true,
     "{ids?, playOnPageLoad?, loop?, controls?, poster?: {path | base64+name} | null (placeholder)} — for placed video and sound",
     cmd::media::options},
    {"media.get", "Media", {}, std::nullopt, RowCheck::has_selection, false, false,
     "{id?} → {kind, name, playOnPageLoad, loop, controls, poster}", cmd::media::get},
    {"object.pdfLayers", "Object Layers", {}, std::nullopt, RowCheck::has_selection, false, false,
     "{id?} → [{name, visible, default}] — the layers of the selected placed PDF", cmd::pdflayers::layers},
    {"object.layerOptions", "Object Layer Options…", {"Object"}, std::nullopt, RowCheck::has_selection, true, true,
     "{ids?, hidden: [layer name]} — layers of placed PDFs to hide ([] = the file's own settings)",
     cmd::pdflayers::layer_options},
    {"strokeStyle.list", "Stroke Styles", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{} → [{name, kind}]", cmd::strokes::list},
    {"strokeStyle.new", "New Stroke Style…", {"Object", "Stroke Styles"}, std::nullopt, RowCheck::has_doc, true, true,
     "{name, type: stripes|dash|dot, bands?: [[start, width] (fractions of the weight)], pattern?: [dash, gap, …] (pt)} — apply with object.stroke {type: {kind: \"style\", name}}",
     cmd::strokes::define},
    {"strokeStyle.delete", "Delete Stroke Style", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{name} — strokes using it become solid", cmd::strokes::remove},
    {"script.run", "Run Script", {}, std::nullopt, RowCheck::always, true, true,
     "{text} — command script lines (`command.id {json}`, JSON lines or a JSON array; `$N.path` refers to earlier results) → {results, steps}",
     cmd::scripts::run},
    {"page.transition", "Page Transition", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{pages?: [1-based] | spread? | all?: bool, kind: blinds|box|comb|cover|dissolve|fade|push|split|uncover|wipe|zoomIn|zoomOut|none, duration?: seconds (1), horizontal?: bool} — for interactive PDF",
     cmd::transitions::set},
    {"page.transitions", "Page Transitions", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{} → [{spread, kind, duration, horizontal}]", cmd::transitions::list},
    {"type.onPath", "Type on a Path", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{id: path, text?, start?: distance along the path, flip?, align?: baseline|ascender|descender|center} → {story} — the text cursor goes into it",
     cmd::path_type::on_path},
    {"type.pathOptions", "Type on a Path Options…", {"Type", "Type on a Path"}, std::nullopt, RowCheck::has_doc, true, true,
     "{id?, start?, end?: distance along the path or null (the path's end), flip?, align?: baseline|ascender|descender|center, delete?: true (Delete Type from Path)} — start and end are the brackets: start ≤ end, both on the path",
     cmd::path_type::path_options},
    {"object.qrCode", "Generate QR Code…", {"Object"}, std::nullopt, RowCheck::has_doc, true, true,
     "{type?: url|text|sms|email|vcard (default url), content (url/text), number?, message?, to?, subject?, body?, name?, phone?, email?, org?, url?, color? (swatch, [Black]), rect? (new object; else into the selected frame, or re-encode a selected code), spread?} → {id, content}",
     cmd::qr::qr_code},
    {"file.package", "Package…", {"File"}, std::nullopt, RowCheck::has_doc, true, false,
     "{dir: folder to create, idml?: true, pdf?: false, instructions?: text} — the document (its placed files relinked to Links/), Links/, the font files that draw its text in Document Fonts/ (fallback fonts included; unless their licence restricts it), an IDML copy, an optional PDF and a report → {dir, files, report}",
     cmd::package::package},
    {"links.copyTo", "Copy Link(s) To…", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{dir, assets?: [asset ids] (default: all)} — write the placed files to `dir` and relink to the copies → {copied}",
     cmd::package::copy_links},
    {"file.printers", "Printers", {}, std::nullopt, RowCheck::always, false, false,
     "{} → {printers: [names], default}", cmd::print::printers},
    {"file.print", "Print…", {"File"}, "Cmd+P", RowCheck::has_doc, true, false,
     "{printer?, copies?: 1, pages?: \"1-3,5\", spreads?, marks?, bleed?, dryRun?: bool (export and preview submission without printing)} → {printer, copies, pages, command, bytes, warnings}",
     cmd::print::print},
    {"text.thread", "Thread Text Frames", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{from?, to?, rect?: [x0,y0,x1,y1] (spread coords), spread?, autoflow?: bool} — threads frame `to` right after frame `from` (between `from` and the frame that followed it, if any). `to` is an empty frame or a text frame nothing threads into yet; its text joins the end of the story. Give `rect` in place of `from` or `to` to thread a new text frame made there on `spread`: `{from, rect}` adds it after `from`, `{rect, to}` in front of `to`. autoflow: then add pages with threaded frames until the story fits. Selects the frame that joined the thread. → {story, from, to, overset, pagesAdded}",
     cmd::thread::thread},
    {"text.unthread", "Break Thread", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{frame?, side?: after|before} — breaks the thread after (or before) `frame` (default: the selected text frame). The frames from the break on stay threaded to each other but become empty; the text stays in the story, overset if the earlier frames can't hold it",
     cmd::thread::unthread},
    {"text.removeFromThread", "Remove Frame from Thread", {}, std::nullopt, RowCheck::has_doc, true, true,
     "{frame?} — takes `frame` (default: the selected text frame) out of its thread: the frames before and after it join up and keep the text, `frame` stays empty",
     cmd::thread::remove_from_thread},
    {"toc.generate", "Table of Contents…", {"Layout"}, std::nullopt, RowCheck::has_doc, true, true,
     "{entries: [{style, level?: 1 (1-9), entryStyle?: paragraph style of its entries (default \"TOC Level n\"), pageNumber?: \"after\"|\"before\"|\"none\", separator?: text between entry and number (default a tab)}] | styles: [names] (levels 1, 2, …), title?: \"Contents\", titleStyle?: paragraph style of the title (default \"TOC Title\"), pageNumbers?: true, replace?: true (regenerate the existing table of contents in place; false makes a new frame), page?: 1-based page for a new frame (its margins), rect?: [x0,y0,x1,y1] (spread coords)} → {story, entries}",
     cmd::toc::generate},
    {"toc.update", "Update Table of Contents", {"Layout"}, std::nullopt, RowCheck::toc_has_toc, true, true,
     "{} — regenerate the existing table of contents", cmd::toc::update},
    {"toc.entries", "Table of Contents Entries", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{entries | styles} → [{level, text, page}] without changing the document", cmd::toc::entries},
    {"index.addReference", "New Page Reference…", {"Layout", "Index"}, std::nullopt, RowCheck::index_in_story_text, true, true,
     "{topics?: [level 1..4] | topic?: \"Level 1 > Level 2\" (default: the selected text), sort?: [keys], range?: currentPage|toEndOfStory|suppressPageRange|nextParagraphs|see|seeAlso, paragraphs?: n, target?: topic for see/seeAlso} — a marker at the insertion point",
     cmd::index::add_reference},
    {"index.list", "Index Page References", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{} → [{story, pos, topics, range, page}]", cmd::index::list},
    {"index.generate", "Generate Index…", {"Layout", "Index"}, std::nullopt, RowCheck::has_doc, true, true,
     "{title?: \"Index\", sectionHeadings?: true, runIn?: false, page?: 1-based page for a new frame, rect?: [x0,y0,x1,y1]} — replaces the existing index → {story, entries}",
     cmd::index::generate},
    {"index.update", "Update Index", {"Layout", "Index"}, std::nullopt, RowCheck::index_has_index, true, true,
     "{} — regenerate the existing index", cmd::index::update},
    {"font.list", "Fonts in Document", {}, std::nullopt, RowCheck::has_doc, false, false,
     "{} → [{family, style, characters, missing, styleMissing, source: bundled|installed|document|added (null when missing)}] (missing first)",
     cmd::font::list},
    {"font.replace", "Find/Replace Font…", {"Type"}, std::nullopt, RowCheck::has_doc, true, true,
     "{family, style?, toFamily, toStyle?, redefineStyles?: true} — replaces the font in text and (by default) in paragraph and character styles",
     cmd::font::replace},
    {"preflight.run", "Preflight Document", {"Window", "Output", "Preflight"}, std::nullopt, RowCheck::has_doc, false, false,
     "{minPpi?: 150} → issues [{severity, kind, message, item?, page?}]", cmd::preflight::run},
  };
}

Check check_of(RowCheck check) {
  // There is no default case, so a compiler that warns about incomplete switches points at a new
  // `RowCheck` value without a check.
  switch (check) {
    case RowCheck::always: return checks::always;
    case RowCheck::has_doc: return checks::has_doc;
    case RowCheck::has_selection: return checks::has_selection;
    case RowCheck::toc_has_toc: return cmd::toc::has_toc;
    case RowCheck::index_in_story_text: return cmd::index::in_story_text;
    case RowCheck::index_has_index: return cmd::index::has_index;
  }
  // Reached just by a value outside the enumerators.
  return nullptr;
}

// Takes the row by value so that its menu and handler can be moved on instead of copied; the
// caller gives up its row.
CommandSpec spec_of(RegistryRow row) {
  // Without a handler the check stays null, which is harmless because `command_spec` then installs
  // its own. The handler is tested here, before the next statement moves it away.
  Check check = row.run ? check_of(row.check) : nullptr;
  return command_spec(CommandRow{row.name, row.label, row.shortcut, std::move(row.menu), check, row.recorded,
                                 row.undoable, row.params, std::move(row.run)});
}

// The list of one command module. A module that is not part of the program yet adds nothing; its
// slot keeps the place its commands take in the registry.
using ModuleSpecs = std::vector<CommandSpec> (*)();

// Collects specs in call order. `module` appends a whole list, `rows` the next stretch of the
// table, and `next_` is the cursor that carries over from one `rows` call to the next. The order
// of the calls is therefore the order of the registry.
class Builder {
 public:
  std::vector<CommandSpec> specs;

  // The name is not used by the code; it labels the call for whoever reads `build`.
  void module(std::string_view /*name*/, ModuleSpecs list) {
    // A null list leaves both `specs` and the row cursor unchanged, so the commands after it keep
    // their relative order.
    if (!list) return;
    // The list is returned by value and lives until the loop ends, so its specs can be moved out.
    for (CommandSpec& s : list()) specs.push_back(std::move(s));
  }
  // The next `count` rows of the table, in table order.
  void rows(std::size_t count) {
    // Stops at the end of the table even when `count` asks for more. Each row is moved from, and
    // the cursor only goes forward, so a row can be used once.
    for (std::size_t i = 0; i < count && next_ < rows_.size(); ++i) specs.push_back(spec_of(std::move(rows_[next_++])));
  }
  bool all_rows_used() const { return next_ == rows_.size(); }

 private:
  // The qualification is needed: inside the class, plain `rows` means the member function above,
  // not the table.
  std::vector<RegistryRow> rows_ = qv::rows();
  std::size_t next_ = 0;
};

// The sequence below is the registry order, so moving a line moves its commands. The counts add up
// to 40, the number of rows in the table; the positions given below count from 0.
std::vector<CommandSpec> build() {
  Builder b;
  b.module("file", cmd::file::specs);
  // Takes positions 0 and 1 and leaves the cursor at 2.
  b.rows(2);  // file.exportIdml, file.openIdml
  b.module("export", cmd::exports::specs);
  b.module("edit", cmd::edit::specs);
  b.module("endnotes", cmd::endnotes::specs);
  b.module("editorial", cmd::editorial::specs);
  b.module("object", cmd::object::specs);
  b.module("anchors", cmd::anchors::specs);
  b.module("articles", cmd::articles::specs);
  b.module("paths", cmd::paths::specs);
  b.module("book", cmd::book::specs);
  b.module("buttons", cmd::buttons::specs);
  // Positions 2 to 5. Two groups of the table share this call because no module stands between
  // them.
  b.rows(4);  // object.caption; color.settings, color.loadProfile, color.convert
  b.module("changes", cmd::changes::specs);
  b.module("conditions", cmd::conditions::specs);
  b.module("library", cmd::library::specs);
  b.rows(2);  // list.define, list.delete
  b.module("linked", cmd::linked::specs);
  // Positions 8 to 13, three pairs of commands from the math, media and PDF layer code. A module
  // placed between two of the pairs would need this call split, for instance into 2 and 4.
  b.rows(6);  // math.insert, math.svg, media.options, media.get, object.pdfLayers, object.layerOptions
  b.module("liquid", cmd::liquid::specs);
  b.module("xml", cmd::xml::specs);
  b.rows(4);  // strokeStyle.list, strokeStyle.new, strokeStyle.delete, script.run
  b.module("states", cmd::states::specs);
  // Positions 18 to 22.
  b.rows(5);  // page.transition, page.transitions, type.onPath, type.pathOptions, object.qrCode
  b.module("select", cmd::select::specs);
  b.rows(4);  // file.package, links.copyTo, file.printers, file.print
  b.module("text", cmd::text::specs);
  // Positions 27 to 29, placed after the text module's own list.
  b.rows(3);  // text.thread, text.unthread, text.removeFromThread
  b.module("style", cmd::style::specs);
  b.module("table", cmd::table::specs);
  b.module("layout", cmd::layout::specs);
  b.module("overrides", cmd::overrides::specs);
  b.module("prefs", cmd::prefs::specs);
  b.module("inspect", cmd::inspect::specs);
  b.module("find", cmd::find::specs);
  b.module("variables", cmd::variables::specs);
  b.rows(3);  // toc.generate, toc.update, toc.entries
  b.module("notes", cmd::notes::specs);
  b.module("xref", cmd::xref::specs);
  // Positions 33 to 36.
  b.rows(4);  // index.addReference, index.list, index.generate, index.update
  b.module("anchored", cmd::anchored::specs);
  b.module("guides", cmd::guides::specs);
  b.module("links", cmd::links::specs);
  b.rows(2);  // font.list, font.replace
  b.module("spelling", cmd::spelling::specs);
  b.module("datamerge", cmd::datamerge::specs);
  b.module("interactive", cmd::interactive::specs);
  // Position 39, the last row; the cursor now equals the table size.
  b.rows(1);  // preflight.run
  // `specs` is a member of a local object, so a plain return would copy the whole vector with its
  // handlers. The move avoids that.
  return std::move(b.specs);
}

}  // namespace

// The span refers to a static that is not changed after it is built, so it and pointers into it
// stay valid until static objects are destroyed at exit.
std::span<const CommandSpec> command_specs() {
  // A function-local static: built by the first caller, other first callers wait for it.
  static const std::vector<CommandSpec> specs = build();
  return specs;
}

// Searches the full registry through the overload that takes a list. The first call also builds
// the registry.
const CommandSpec* find_command(std::string_view name) { return find_command(command_specs(), name); }

// An availability check with the signature of the others; it refuses whatever the session holds,
// and the text is the reason given.
CheckResult not_available_yet(const Session&) { return std::unexpected(std::string(kNotAvailableYet)); }

// Turns a row into a spec that can be asked and run in either case: with a handler it gets the
// row's check and handler, without one it gets a refusal for both. The descriptive fields are
// filled the same way, so an unavailable command still shows its label, menu and shortcut.
CommandSpec command_spec(CommandRow row) {
  CommandSpec spec;
  spec.shortcut = row.shortcut;
  spec.name = row.name;
  spec.label = row.label;
  spec.menu = std::move(row.menu);
  spec.params = row.params;
  spec.recorded = row.recorded;
  spec.undoable = row.undoable;
  // Tested before the handler is moved into the spec, since a moved-from handler says nothing
  // reliable about what it held.
  if (row.run) {
    spec.enabled = row.check;
    spec.run = std::move(row.run);
    return spec;
  }
  // Replaces any check the row came with, so a command without a handler cannot be reported as
  // available.
  spec.enabled = not_available_yet;
  // Copied out because `row` ends with this function while the lambda lives on in the spec. Just
  // the view is copied, so the characters themselves must last as long as the spec.
  const std::string_view name = row.name;
  // The command refuses here as well as in `enabled`: a caller that runs it without asking first
  // gets a proper error naming the command instead of calling an empty handler.
  spec.run = [name](Session&, const json::Value&) -> EngineResult<json::Value> {
    return std::unexpected(EngineError::unavailable(std::string(name), std::string(kNotAvailableYet)));
  };
  return spec;
}

}  // namespace qv
