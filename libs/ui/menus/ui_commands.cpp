/*
 * Keeps the interface's command table as compile-time data and looks a row up by its id. The
 * lookup leaves the table's own order alone and searches a separate sorted array of pointers to
 * the rows. find_ui_command first compares the id with the one prefix its first letter allows,
 * then does a binary search and checks for an exact match. The two parts depend on each other: an
 * id whose area is not in the prefix switch would stand in the table but never be found.
 */
#include "ui/menus/ui_commands.hpp"

#include <algorithm>

namespace qv::menus {

namespace {
// Default-constructed, so it is an empty optional: in the shortcut column it says that the command
// has no default shortcut. An empty string would be a present value instead, and code that tests
// whether a shortcut exists would see one.
constexpr std::optional<std::string_view> none;
}  // namespace

// The extent stands here and in the header's extern declaration, and both must change with the
// number of rows. A 128th row does not compile against 127, while a row taken out without lowering
// the extent leaves a value-initialised last row with an empty id, which anything walking the
// table would meet. Each row fills UiCommand by position: id, label, shortcut, params. The extern
// declaration, seen first, gives this constexpr array external linkage; without it the name would
// be private to this file.
constexpr std::array<UiCommand, 127> UI_COMMANDS{{
    {"app.newDocumentDialog", "New Document…", "Cmd+N", "{}"},
    {"app.openDialog", "Open…", "Cmd+O", "{}"},
    {"app.placeDialog", "Place…", "Cmd+D", "{}"},
    {"app.saveDialog", "Save As…", "Cmd+Shift+S", "{}"},
    {"app.save", "Save", "Cmd+S", "{}"},
    {"app.quit", "Quit Vantrel Design", "Cmd+Q", "{} — close the window; each document with unsaved changes asks first"},
    {"app.saveCopyDialog", "Save a Copy…", "Cmd+Alt+S", "{} — choose where to write a copy (the document stays as it is)"},
    {"app.loadSwatches", "Load Swatches…", none, "{} — pick a swatch exchange (.ase) file"},
    {"app.packageDialog", "Package…", "Cmd+Alt+Shift+P", "{} — choose the package folder to create (file.package)"},
    {"app.saveSwatches", "Save Swatches for Exchange…", none, "{path?} — write the colour swatches as .ase"},
    {"app.exportPng", "Export Page as PNG…", "Cmd+E", "{}"},
    {"app.exportIdml", "Export IDML…", none, "{path?} — IDML package"},
    {"app.exportEpub", "Export EPUB…", none, "{path?} — reflowable EPUB 3 (with the first page as its cover)"},
    {"app.exportInteractivePdf", "Export PDF (Interactive)…", none, "{path?, fullScreen?, advanceSeconds?} — single pages fitted, bookmarks panel open, buttons, forms, transitions"},
    {"app.exportFixedEpub", "Export EPUB (Fixed Layout)…", none, "{path?} — pre-paginated EPUB 3"},
    {"app.exportHtml", "Export HTML…", none, "{path?} — one self-contained web page"},
    {"app.exportXml", "Export XML…", none, "{path?} — the tagged content"},
    {"app.printBooklet", "Print Booklet…", none, "{path?} — saddle-stitched printer spreads as PDF"},
    {"app.qrCode", "Generate QR Code…", none, "{} — the QR Code dialog (object.qrCode does the work)"},
    {"app.userDictionary", "User Dictionary…", none, "{} — hyphenation exceptions (hyphenation.* commands)"},
    {"app.fittingOptions", "Frame Fitting Options…", none, "{} — the dialog for object.fittingOptions"},
    {"app.menus", "Menus…", none, "{} — show or hide menu items"},
    {"window.hideMenuItem", "Hide Menu Item", none, "{item: \"Menu/Label\", hidden?: bool}"},
    {"edit.dynamicSpelling", "Dynamic Spelling", none, "{on?: bool} — underline misspelled words on the canvas"},
    {"app.language", "Interface Language", none, "{lang: \"\"|de|fr|es|ja|zh|ar|pt-br|it|uk} — menus and panel names (the macOS menu bar follows on the next launch)"},
    {"app.flattener", "Transparency Flattener Presets", none, "{preset: \"\"|high|medium|low} — PDF export rasterises spreads with transparency at 300 / 150 / 72 ppi"},
    {"app.graphicCell", "Convert Cell to Graphic Cell…", none, "{} — pick an image for the target table cell"},
    {"app.placeAndLink", "Place and Link", none, "{} — a linked copy of the selected frame's story, beside it"},
    {"app.placeWithOptions", "Place with Import Options…", "Cmd+Shift+D", "{} — Word/RTF style mapping before placing"},
    {"app.exportText", "Export Text…", none, "{path?} — the story being edited, as Text Only (.txt) or Rich Text Format (.rtf)"},
    {"app.exportPdf", "Export PDF…", none, "{path?, …file.exportPdf options} — asks for a path when none is given"},
    {"app.palette", "Quick Apply…", "Cmd+Return", "{} — search styles and commands"},
    {"app.preferences", "Preferences…", "Cmd+K", "{}"},
    {"window.uiScale", "UI Scaling", none, "{scale: 0.5–3 (1 = 100%)} — the size of the whole interface"},
    {"app.keyboardShortcuts", "Keyboard Shortcuts…", none, "{} — view and change the shortcut of any command"},
    {"window.richBlack", "Appearance of Black", none, "{on: bool} — show 100% black as rich black on screen (off: accurately)"},
    {"window.setShortcut", "Set Shortcut", none, "{id, shortcut: \"Cmd+Alt+J\" | \"\" (none) | null (default)} → {shortcut, conflicts: [ids]}"},
    {"window.resetShortcuts", "Reset Shortcuts", none, "{} — every command back to its default shortcut"},
    {"app.findChange", "Find/Change…", "Cmd+F", "{}"},
    {"app.insertTableDialog", "Create Table…", none, "{} — Insert Table dialog (body/header/footer rows, columns)"},
    {"app.footnoteOptionsDialog", "Document Footnote Options…", none, "{} — numbering, formatting and layout of footnotes"},
    {"app.rubyDialog", "Ruby…", none, "{} — the reading set over the selected text"},
    {"app.paragraphRulesDialog", "Paragraph Rules…", none, "{rule?: ruleAbove|ruleBelow} — Rule Above / Rule Below of the selected paragraphs (type.para)"},
    {"app.findFontDialog", "Find/Replace Font…", none, "{} — fonts used (missing ones flagged) and replacing them"},
    {"app.insertXrefDialog", "Insert Cross-Reference…", none, "{} — New Cross-Reference dialog (paragraph or text anchor, format)"},
    {"app.deleteAllGuides", "Delete All Guides on Spread", none, "{} — the spread in view"},
    {"app.deletePage", "Delete Page", none, "{} — deletes the page in view"},
    {"app.duplicateSpread", "Duplicate Spread", none, "{} — duplicates the spread in view (pages and items)"},
    {"app.tablePanel", "Table Panel", "Shift+F9", "{}"},
    {"app.storyEditor", "Edit in Story Editor", "Cmd+Y", "{story?}"},
    {"view.zoomIn", "Zoom In", "Cmd+=", "{}"},
    {"view.zoomOut", "Zoom Out", "Cmd+-", "{}"},
    {"view.fitPage", "Fit Page in Window", "Cmd+0", "{}"},
    {"view.fitSelection", "Fit Selection in Window", "Cmd+Alt+=", "{}"},
    {"view.fitSpread", "Fit Spread in Window", "Cmd+Alt+0", "{}"},
    {"view.actualSize", "Actual Size", "Cmd+1", "{}"},
    {"view.entirePasteboard", "Entire Pasteboard", "Cmd+Alt+Shift+0", "{}"},
    {"view.zoom", "Zoom To", none, "{zoom: 1.0 = 100%}"},
    {"view.screenMode", "Screen Mode", none, "{mode: normal|preview|bleed|slug|presentation}"},
    {"view.togglePreview", "Toggle Normal/Preview", "W", "{}"},
    {"app.formattingAffectsText", "Formatting Affects Text", "J", "{on?: bool} — with text frames selected, colours go to their text (on) or the frames (off); toggles without `on`"},
    {"color.defaultFillStroke", "Default Fill and Stroke", "D", "{} — the selection gets no fill and a black stroke (object.defaultFillStroke)"},
    {"color.swapFillStroke", "Swap Fill and Stroke", "Shift+X", "{} — each selected object's fill and stroke colours (and tints) trade places (object.swapFillStroke)"},
    {"color.toggleFillStroke", "Toggle Fill and Stroke", "X", "{} → {strokeFront} — which of fill and stroke the proxy has in front"},
    {"color.applyNone", "Apply None", "/", "{} — [None] for the fill or stroke in front of the proxy"},
    {"view.frameEdges", "Show/Hide Frame Edges", "Cmd+H", "{}"},
    {"view.rulers", "Show/Hide Rulers", "Cmd+R", "{}"},
    {"view.guides", "Show/Hide Guides", "Cmd+;", "{}"},
    {"view.snapToGuides", "Snap to Guides", "Cmd+Shift+;", "{}"},
    {"view.snapToDocumentGrid", "Snap to Document Grid", none, "{}"},
    {"view.smartGuides", "Smart Guides", none, "{}"},
    {"view.snapPreferences", "Smart Guide Options", none, "{alignEdges?, alignCenters?, smartDimensions?, smartSpacing?: bool, zone?: px} — what smart guides snap to and how close; returns the current values"},
    {"view.baselineGrid", "Show/Hide Baseline Grid", "Cmd+Alt+'", "{}"},
    {"view.textThreads", "Show/Hide Text Threads", "Cmd+Alt+Y", "{}"},
    {"view.hiddenCharacters", "Show/Hide Hidden Characters", "Cmd+Alt+I", "{}"},
    {"view.taggedFrames", "Show/Hide Tagged Frames", none, "{} — XML-tagged frames outlined in their tag colour"},
    {"window.hidePanels", "Show/Hide Panels", "Tab", "{} — every panel, the Tools panel included"},
    {"window.hidePanelsExceptTools", "Show/Hide Panels Except Tools", "Shift+Tab", "{}"},
    {"window.nextDocument", "Next Document", "Cmd+F6", "{}"},
    {"window.previousDocument", "Previous Document", "Cmd+Shift+F6", "{}"},
    {"app.layerOptions", "Object Layer Options…", none, "{} — show or hide the layers of the selected placed PDF"},
    {"view.tagMarkers", "Show Tag Markers", none, "{on?: bool} — brackets around inline-tagged text"},
    {"view.flattenerPreview", "Flattener Preview", none, "{on?: bool} — highlight objects that involve transparency"},
    {"view.rotateSpread", "Rotate Spread", none, "{angle: 90 (clockwise) | -90 | 180 | 0 (clear)} — turn the view in quarter turns"},
    {"view.proofColors", "Proof Colors", none, "{on?: bool} — simulate the proof target on screen"},
    {"view.proofSetup", "Proof Setup", none, "{target?: workingCmyk|srgb|legacyMacRgb|monitorRgb|protanopia|deuteranopia|cmyk:<profile>, intent?, simulatePaper?: bool|\"toggle\"}"},
    {"app.colorSettings", "Color Settings…", none, "{} — the working spaces, intent and black-point compensation"},
    {"app.loadProfile", "Load Profile…", none, "{path?} — an ICC profile loaded for this run and listed in Color Settings"},
    {"view.separations", "Separations Preview", none, "{plate?: cyan|magenta|yellow|black|null, inkLimit?: percent|null}"},
    {"view.overprintPreview", "Overprint Preview", "Cmd+Alt+Shift+Y", "{} — show how overprinting inks mix"},
    {"view.fastDisplay", "Fast Display", "Cmd+Alt+Shift+Z", "{} — placed graphics as grey boxes, no effects"},
    {"view.typicalDisplay", "Typical Display", "Cmd+Alt+Z", "{} — low-resolution image proxies"},
    {"view.highQualityDisplay", "High Quality Display", "Cmd+Alt+H", "{} — full-resolution images"},
    {"view.goToPage", "Go to Page…", "Cmd+J", "{page: number (position) | \"name\" (section page name, or \"+n\" for a position)}"},
    {"window.panel", "Show Panel", none, "{panel: properties|pages|layers|swatches|paragraphStyles|characterStyles|stroke|character|paragraph|textWrap|links|table}"},
    {"window.floatPanel", "Float Panel", none, "{panel, x?, y?} — the panel in its own movable window"},
    {"window.panel.layout", "Change Panel Layout", none, "{action} — serialized docking action, including floating geometry, divider sizes and accordion state"},
    {"window.panel.move", "Move Panel", none, "{panel, anchor, zone?: tab|center|left|right|top|bottom, before?: panel} — group, split or reorder a panel"},
    {"window.panel.float", "Float Panel", none, "{panel, x?, y?, width?, height?} — detach a panel inside the application window"},
    {"window.panel.dock", "Dock Panel", none, "{panel, anchor?, zone?, before?} — return a floating panel to a dock group"},
    {"window.panel.activate", "Activate Panel", none, "{panel} — show and select a panel in its current group"},
    {"window.panel.close", "Close Panel", none, "{panel} — hide a panel"},
    {"window.dockPanel", "Dock Panel", none, "{panel} — back into the dock's icon column"},
    {"window.controlBar", "Control", "Cmd+Alt+6", "{}"},
    {"fit.fillFrameProportionally", "Fill Frame Proportionally", "Cmd+Alt+Shift+C", "{} — object.fit {mode: fillProportionally}"},
    {"fit.contentProportionally", "Fit Content Proportionally", "Cmd+Alt+Shift+E", "{} — object.fit {mode: fitProportionally}"},
    {"fit.frameToContent", "Fit Frame to Content", "Cmd+Alt+C", "{} — object.fit {mode: fitFrameToContent}"},
    {"fit.contentToFrame", "Fit Content to Frame", "Cmd+Alt+E", "{} — object.fit {mode: fitContentToFrame}"},
    {"fit.centerContent", "Center Content", "Cmd+Shift+E", "{} — object.fit {mode: centerContent}"},
    {"window.split", "Split Window", none, "{on?: bool} — two views of the document side by side, each with its own zoom and scroll"},
    {"window.newWindow", "New Window", none, "{on?: bool} — another view of the active document in its own window"},
    {"window.taskBar", "Contextual Task Bar", none, "{}"},
    {"window.taskBarPin", "Pin Bar Position", none, "{on?: bool, at?: [x, y] (points from the canvas's top-left)} — the Contextual Task Bar stays where it is (or at `at`) instead of following the selection; with neither, toggles"},
    {"window.taskBarReset", "Reset Bar Position", none, "{} — the Contextual Task Bar follows the selection again, under it"},
    {"help.discord", "Get Vantrel support…", none, "{}"},
    {"help.appPage", "Vantrel Design Website…", none, "{}"},
    {"help.github", "Vantrel Design on GitHub…", none, "{}"},
    {"help.issues", "Report an Issue…", none, "{}"},
    {"help.website", "Vantrel Website…", none, "{}"},
    {"help.app", "Vantrel App Page…", none, "{app} — the maker's web page for that product key"},
    {"help.about", "About Vantrel Design", none, "{open?: bool, tab?} — the About window on one of its pages (open false closes it)"},
    {"window.toolsDoubleColumn", "Tools: Double Column", none, "{}"},
    {"window.workspace", "Workspace", none, "{name: Essentials|Advanced|Book|Digital Publishing|Interactive for PDF|Printing and Proofing|Typography}"},
    {"window.newWorkspace", "New Workspace…", none, "{name} — saves the current bars and panel arrangement"},
    {"window.deleteWorkspace", "Delete Workspace…", none, "{name}"},
    {"window.resetWorkspace", "Reset Workspace", none, "{} — back to the current workspace as saved (or its defaults)"},
    {"window.brightness", "Interface Color Theme", none, "{brightness: dark|mediumDark|mediumLight|light|highContrast}"},
}};

// The result points into UI_COMMANDS, so it stays valid for the whole run and the caller never
// frees it. Null is the ordinary answer for a name that is not in the table. For app.save the
// letter a picks app., the prefix matches and the search finds the row; for object.fit the letter
// o has no case, and null comes back without touching the sorted array.
const UiCommand* find_ui_command(std::string_view id) {
  // Most names asked about are the engine's (every command any source runs, every entry of the
  // effective shortcut list at every key press): the table's areas rule nearly all of them out at once.
  if (id.empty()) return nullptr;
  // Each case below assigns this and the default returns, so the prefix test never runs with an
  // empty area, which every id would pass.
  std::string_view area;
  // Reading id[0] relies on the empty check above, since indexing an empty view is undefined. The
  // cases must cover the first letter of every id in the table, and each letter has room for one
  // prefix: a second area starting with e would need more than this switch. The e case holds a
  // full id because the table has a single edit. row, so other edit. names stop at the prefix
  // test.
  switch (id[0]) {
    case 'a': area = "app."; break;
    case 'v': area = "view."; break;
    case 'w': area = "window."; break;
    case 'h': area = "help."; break;
    case 'c': area = "color."; break;
    case 'f': area = "fit."; break;
    case 'e': area = "edit.dynamicSpelling"; break;
    default: return nullptr;
  }
  // Turns away ids that share just the first letter, such as file.exportPdf against fit., for one
  // short comparison. Passing proves the area and no more: app.nothing and the bare app. go on to
  // the search and fail its final comparison.
  if (!id.starts_with(area)) return nullptr;
  // The ids sorted once: a lookup runs for every command any source runs, and for every command of
  // the effective shortcut list at every key press.
  static const std::array<const UiCommand*, UI_COMMANDS.size()> sorted = [] {
    // Pointers are sorted rather than copies of the rows, so a hit is the row of UI_COMMANDS
    // itself. The extent is taken from the table and follows it when rows are added.
    std::array<const UiCommand*, UI_COMMANDS.size()> rows{};
    // This runs on the first call that gets past the prefix test, and the language guarantees that
    // it happens once even if several threads arrive together. UI_COMMANDS is
    // constant-initialised, so its rows are ready even if that call comes during static
    // initialisation elsewhere.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = &UI_COMMANDS[i];
    // The empty braces stand for the default less-than, and the projection reads the id through
    // each pointer, so ids are compared and not addresses. The order is by character code:
    // capitals come before small letters, and an id before a longer one that begins with it, which
    // puts app.save before app.saveCopyDialog. Ids have to be unique, since the order among equal
    // ones is unspecified and the lookup returns the first.
    std::ranges::sort(rows, {}, &UiCommand::id);
    return rows;
  }();
  // Must use the same comparison and projection as the sort, or the binary search would go into
  // the wrong half. It gives the first row whose id is not less than the one asked for, and that
  // row need not be a match: app.saveAs lands on app.saveCopyDialog, because A sorts before C.
  const auto it = std::ranges::lower_bound(sorted, id, {}, &UiCommand::id);
  // The end test has to come first, as there is no row to read when the id sorts after the last
  // one, as window.zzz does. The comparison then tells a hit from a mere neighbour, so app.saveAs
  // gives null.
  return it != sorted.end() && (*it)->id == id ? *it : nullptr;
}

}  // namespace qv::menus
