// The nine menus as stored, and their parsing into the menu tree.
#include <algorithm>

#include "engine/registry.hpp"
#include "kit/i18n.hpp"
#include "ui/menus.hpp"
#include "ui/menus/ui_commands.hpp"

namespace qv::menus {

namespace {

// clang-format off
constexpr std::string_view kFile[] = {
    "ui:app.newDocumentDialog",
    "ui:app.openDialog",
    "-",
    "cmd:file.close",
    "ui:app.save",
    "ui:app.saveDialog",
    "ui:app.saveCopyDialog",
    "cmd:file.revert",
    "-",
    "ui:app.placeDialog",
    "ui:app.placeWithOptions",
    "-",
    "ui:app.exportPdf",
    "ui:app.packageDialog",
    "ui:app.printBooklet",
    "ui:app.exportPng",
    "ui:app.exportIdml",
    "ui:app.exportEpub",
    "ui:app.exportFixedEpub",
    "ui:app.exportInteractivePdf",
    "ui:app.exportHtml",
    "ui:app.exportXml",
    "ui:app.exportText",
    ">Export",
    "cmd:snippet.export",
    "<",
    "-",
    "cmd:layout.documentSetup",
    "-",
    "cmd:file.print",
    // Where Linux programs keep it: there is no application menu to hold Quit.
    "-",
    "ui:app.quit",
};
// An entry is "-" (separator), ">Title" (opens a submenu), "<" (closes the innermost) or
// "kind:id", optionally followed by "|Label|{json}". Several entries may carry one id with
// different params, as the languages do here, so the id alone does not identify an item.
constexpr std::string_view kEdit[] = {
    "cmd:edit.undo",
    "cmd:edit.redo",
    "-",
    "cmd:edit.cut",
    "cmd:edit.copy",
    "cmd:edit.paste",
    "cmd:edit.pasteWithoutFormatting",
    "cmd:edit.pasteInto",
    "cmd:edit.pasteInPlace",
    "cmd:edit.clear",
    "-",
    "cmd:edit.duplicate",
    "ui:app.placeAndLink",
    "cmd:edit.stepAndRepeat",
    "-",
    "cmd:edit.selectAll",
    "cmd:edit.deselectAll",
    "-",
    "ui:app.findChange",
    "cmd:find.next",
    "ui:app.storyEditor",
    "-",
    ">Spelling",
    "cmd:spelling.check",
    "ui:edit.dynamicSpelling",
    "cmd:spelling.addWord",
    "ui:app.userDictionary",
    "<",
    ">Transparency Blend Space",
    "cmd:edit.transparencyBlendSpace|Document RGB|{\"space\": \"rgb\"}",
    "cmd:edit.transparencyBlendSpace|Document CMYK|{\"space\": \"cmyk\"}",
    "<",
    "ui:app.colorSettings",
    ">Interface Language",
    "ui:app.language|English|{\"lang\": \"\"}",
    "ui:app.language|Deutsch|{\"lang\": \"de\"}",
    "ui:app.language|Français|{\"lang\": \"fr\"}",
    "ui:app.language|Español|{\"lang\": \"es\"}",
    "ui:app.language|日本語|{\"lang\": \"ja\"}",
    "ui:app.language|简体中文|{\"lang\": \"zh\"}",
    "ui:app.language|العربية|{\"lang\": \"ar\"}",
    "ui:app.language|Português (Brasil)|{\"lang\": \"pt-br\"}",
    "ui:app.language|Italiano|{\"lang\": \"it\"}",
    "ui:app.language|Українська|{\"lang\": \"uk\"}",
    "<",
    ">Transparency Flattener Presets",
    "ui:app.flattener|None (keep transparency)|{\"preset\": \"\"}",
    "ui:app.flattener|High Resolution|{\"preset\": \"high\"}",
    "ui:app.flattener|Medium Resolution|{\"preset\": \"medium\"}",
    "ui:app.flattener|Low Resolution|{\"preset\": \"low\"}",
    "<",
    "-",
    "ui:app.palette",
    "ui:app.keyboardShortcuts",
    "ui:app.menus",
    "ui:app.preferences",
};
// A submenu takes everything up to its own "<". Without the one after "layout.parents.new",
// Margins and Columns and all that follows, Index included, would land inside Pages, because
// parse_entries closes what is still open only at the end of the list.
constexpr std::string_view kLayout[] = {
    ">Pages",
    "cmd:layout.pages.insert",
    "cmd:layout.pages.move",
    "ui:app.duplicateSpread",
    "ui:app.deletePage",
    "-",
    "cmd:layout.pages.applyParent",
    "cmd:layout.parents.new",
    "<",
    "cmd:layout.marginsAndColumns",
    "cmd:layout.createGuides",
    "cmd:layout.createAlternate",
    "-",
    "ui:view.goToPage",
    "-",
    "cmd:layout.section",
    "cmd:toc.generate",
    "cmd:toc.update",
    ">Index",
    "cmd:index.addReference",
    "cmd:index.generate",
    "cmd:index.update",
    "<",
};
constexpr std::string_view kType[] = {
    "ui:app.findFontDialog",
    "-",
    "cmd:type.createOutlines",
    ">Bulleted and Numbered Lists",
    "cmd:list.define",
    "<",
    ">Type on a Path",
    "cmd:type.pathOptions",
    "cmd:type.pathOptions|Delete Type from Path|{\"delete\": true}",
    "<",
    "ui:window.panel|Glyphs|{\"panel\": \"glyphs\"}",
    "cmd:type.fillWithPlaceholder",
    ">Insert Special Character",
    ">Symbols",
    "cmd:text.insert|Bullet Character|{\"text\": \"•\", \"raw\": true}",
    "cmd:text.insert|Copyright Symbol|{\"text\": \"©\", \"raw\": true}",
    "cmd:text.insert|Ellipsis|{\"text\": \"…\", \"raw\": true}",
    "cmd:text.insert|Paragraph Symbol|{\"text\": \"¶\", \"raw\": true}",
    "cmd:text.insert|Registered Trademark Symbol|{\"text\": \"®\", \"raw\": true}",
    "cmd:text.insert|Section Symbol|{\"text\": \"§\", \"raw\": true}",
    "cmd:text.insert|Trademark Symbol|{\"text\": \"™\", \"raw\": true}",
    "<",
    ">Markers",
    "cmd:text.insert|Current Page Number|{\"text\": \"\uE000\", \"raw\": true}",
    "cmd:text.insert|Next Page Number|{\"text\": \"\uE007\", \"raw\": true}",
    "cmd:text.insert|Previous Page Number|{\"text\": \"\uE008\", \"raw\": true}",
    "cmd:text.insert|Section Marker|{\"text\": \"\uE001\", \"raw\": true}",
    "<",
    ">Hyphens and Dashes",
    "cmd:text.insert|Em Dash|{\"text\": \"—\", \"raw\": true}",
    "cmd:text.insert|En Dash|{\"text\": \"–\", \"raw\": true}",
    "cmd:text.insert|Discretionary Hyphen|{\"text\": \"\u00AD\", \"raw\": true}",
    "cmd:text.insert|Nonbreaking Hyphen|{\"text\": \"\u2011\", \"raw\": true}",
    "<",
    ">Quotation Marks",
    "cmd:text.insert|Double Left Quotation Marks|{\"text\": \"“\", \"raw\": true}",
    "cmd:text.insert|Double Right Quotation Marks|{\"text\": \"”\", \"raw\": true}",
    "cmd:text.insert|Single Left Quotation Mark|{\"text\": \"‘\", \"raw\": true}",
    "cmd:text.insert|Single Right Quotation Mark|{\"text\": \"’\", \"raw\": true}",
    "cmd:text.insert|Straight Double Quotation Marks|{\"text\": \"\\\"\", \"raw\": true}",
    "cmd:text.insert|Straight Single Quotation Mark (Apostrophe)|{\"text\": \"'\", \"raw\": true}",
    "<",
    ">Other",
    "cmd:text.insert|Tab|{\"text\": \"\\t\", \"raw\": true}",
    "cmd:text.insert|Right Indent Tab|{\"text\": \"\uE006\", \"raw\": true}",
    "cmd:text.insert|Indent to Here|{\"text\": \"\uE005\", \"raw\": true}",
    "<",
    "<",
    ">Insert White Space",
    "cmd:text.insert|Em Space|{\"text\": \"\u2003\", \"raw\": true}",
    "cmd:text.insert|En Space|{\"text\": \"\u2002\", \"raw\": true}",
    "cmd:text.insert|Nonbreaking Space|{\"text\": \"\u00A0\", \"raw\": true}",
    "cmd:text.insert|Hair Space|{\"text\": \"\u200A\", \"raw\": true}",
    "cmd:text.insert|Sixth Space|{\"text\": \"\u2006\", \"raw\": true}",
    "cmd:text.insert|Thin Space|{\"text\": \"\u2009\", \"raw\": true}",
    "cmd:text.insert|Quarter Space|{\"text\": \"\u2005\", \"raw\": true}",
    "cmd:text.insert|Third Space|{\"text\": \"\u2004\", \"raw\": true}",
    "cmd:text.insert|Punctuation Space|{\"text\": \"\u2008\", \"raw\": true}",
    "cmd:text.insert|Figure Space|{\"text\": \"\u2007\", \"raw\": true}",
    "cmd:text.insert|Flush Space|{\"text\": \"\u2001\", \"raw\": true}",
    "<",
    ">Insert Break Character",
    "cmd:text.insert|Column Break|{\"text\": \"\uE002\", \"raw\": true}",
    "cmd:text.insert|Frame Break|{\"text\": \"\uE003\", \"raw\": true}",
    "cmd:text.insert|Page Break|{\"text\": \"\uE004\", \"raw\": true}",
    "cmd:text.insert|Odd Page Break|{\"text\": \"\uE011\", \"raw\": true}",
    "cmd:text.insert|Even Page Break|{\"text\": \"\uE012\", \"raw\": true}",
    "cmd:text.insert|Paragraph Return|{\"text\": \"\\n\", \"raw\": true}",
    "cmd:text.insert|Forced Line Break|{\"text\": \"\u2028\", \"raw\": true}",
    "<",
    "-",
    ">Change Case",
    "cmd:type.changeCase|UPPERCASE|{\"case\": \"upper\"}",
    "cmd:type.changeCase|lowercase|{\"case\": \"lower\"}",
    "cmd:type.changeCase|Title Case|{\"case\": \"title\"}",
    "cmd:type.changeCase|Sentence case|{\"case\": \"sentence\"}",
    "<",
    "-",
    "cmd:type.alignLeft",
    "cmd:type.alignCenter",
    "cmd:type.alignRight",
    "cmd:type.justify",
    "ui:app.paragraphRulesDialog",
    "-",
    "cmd:type.bold",
    "cmd:type.italic",
    "cmd:type.underline",
    "cmd:type.allCaps",
    "-",
    "cmd:type.sizeUp",
    "cmd:type.sizeDown",
    "-",
    "ui:view.hiddenCharacters",
    "-",
    ">Hyperlinks & Cross-References",
    "cmd:hyperlink.create",
    "cmd:anchor.create",
    "-",
    "ui:app.insertXrefDialog",
    "cmd:xref.defineFormat",
    "<",
    ">Text Variables",
    "cmd:variables.define",
    "cmd:variables.insert",
    "<",
    "-",
    "cmd:footnote.insert",
    "cmd:endnote.insert",
    "cmd:math.insert",
    ">Story Direction",
    "cmd:type.storyDirection|Horizontal|{\"vertical\": false}",
    "cmd:type.storyDirection|Vertical|{\"vertical\": true}",
    "<",
    "cmd:type.tateChuYoko",
    "ui:app.rubyDialog",
    "cmd:type.kenten",
    "cmd:type.warichu",
    ">Track Changes",
    "cmd:changes.track",
    "cmd:changes.acceptAll",
    "cmd:changes.rejectAll",
    "<",
    "ui:app.footnoteOptionsDialog",
    "cmd:footnote.goToReference",
};
// An id listed both bare and with params, such as transform.again, shows its own label for the
// bare entry and the written label for the others, so the variants stay distinguishable in the
// menu.
constexpr std::string_view kObject[] = {
    ">Transform",
    "cmd:transform.move",
    "cmd:transform.scale",
    "cmd:transform.rotate",
    "cmd:transform.shear",
    "-",
    "cmd:transform.flip",
    "-",
    "cmd:transform.clear",
    "<",
    ">Transform Again",
    "cmd:transform.again",
    "cmd:transform.again|Transform Again Individually|{\"individually\": true}",
    "cmd:transform.again|Transform Sequence Again|{\"sequence\": true}",
    "cmd:transform.again|Transform Sequence Again Individually|{\"sequence\": true, \"individually\": true}",
    "<",
    ">Paths",
    "cmd:object.makeCompoundPath",
    "cmd:object.releaseCompoundPath",
    "-",
    "cmd:path.reverse",
    "<",
    ">Pathfinder",
    "cmd:object.pathfinder|Add|{\"op\": \"add\"}",
    "cmd:object.pathfinder|Subtract|{\"op\": \"subtract\"}",
    "cmd:object.pathfinder|Intersect|{\"op\": \"intersect\"}",
    "cmd:object.pathfinder|Exclude Overlap|{\"op\": \"exclude\"}",
    "cmd:object.pathfinder|Minus Back|{\"op\": \"minusBack\"}",
    "<",
    ">Arrange",
    "cmd:object.bringToFront",
    "cmd:object.bringForward",
    "cmd:object.sendBackward",
    "cmd:object.sendToBack",
    "<",
    "-",
    "cmd:object.group",
    "cmd:object.ungroup",
    "cmd:object.lock",
    "cmd:object.unlockAll",
    "cmd:object.hide",
    "cmd:object.showAll",
    "-",
    "cmd:object.textFrameOptions",
    "ui:app.layerOptions",
    "cmd:object.exportOptions",
    "cmd:object.primaryTextFrame",
    "cmd:object.cornerOptions",
    "-",
    ">Effects",
    "cmd:object.dropShadow",
    "cmd:object.innerShadow",
    "cmd:object.outerGlow",
    "cmd:object.innerGlow",
    "cmd:object.bevel",
    "cmd:object.satin",
    "cmd:object.feather",
    "cmd:object.directionalFeather",
    "<",
    ">Select",
    "cmd:select.firstAbove",
    "cmd:select.nextAbove",
    "cmd:select.nextBelow",
    "cmd:select.lastBelow",
    "-",
    "cmd:select.container",
    "cmd:select.content",
    "-",
    "cmd:select.previousInGroup",
    "cmd:select.nextInGroup",
    "<",
    ">Convert Shape",
    "cmd:object.convertShape|Rectangle|{\"to\": \"rectangle\"}",
    "cmd:object.convertShape|Rounded Rectangle|{\"to\": \"roundedRectangle\"}",
    "cmd:object.convertShape|Beveled Rectangle|{\"to\": \"beveledRectangle\"}",
    "cmd:object.convertShape|Inverse Rounded Rectangle|{\"to\": \"inverseRoundedRectangle\"}",
    "cmd:object.convertShape|Ellipse|{\"to\": \"ellipse\"}",
    "cmd:object.convertShape|Triangle|{\"to\": \"triangle\"}",
    "cmd:object.convertShape|Polygon|{\"to\": \"polygon\"}",
    "cmd:object.convertShape|Line|{\"to\": \"line\"}",
    "cmd:object.convertShape|Orthogonal Line|{\"to\": \"orthogonalLine\"}",
    "-",
    "cmd:object.convertShape|Open Path|{\"to\": \"openPath\"}",
    "cmd:object.convertShape|Closed Path|{\"to\": \"closedPath\"}",
    "<",
    "ui:app.qrCode",
    ">Clipping Path",
    "cmd:object.clippingPath|Alpha Channel|{\"type\": \"alpha\"}",
    "cmd:object.clippingPath|Detect Edges|{\"type\": \"edges\"}",
    "<",
    ">Captions",
    "cmd:object.caption",
    "cmd:object.caption|Generate Live Caption|{\"live\": true}",
    "<",
    ">Anchored Object",
    "cmd:anchored.options",
    "cmd:anchored.release",
    "<",
    ">Fitting",
    "ui:fit.fillFrameProportionally",
    "ui:fit.contentProportionally",
    "ui:fit.frameToContent",
    "ui:fit.contentToFrame",
    "ui:fit.centerContent",
    "-",
    "ui:app.fittingOptions",
    "<",
    ">Content",
    "cmd:object.content|Graphic|{\"type\":\"graphic\"}",
    "cmd:object.content|Text|{\"type\":\"text\"}",
    "cmd:object.content|Unassigned|{\"type\":\"unassigned\"}",
    "<",
    ">Interactive",
    "cmd:button.set",
    "cmd:button.clear",
    "cmd:form.set",
    "<",
};
// Submenu titles are translated by their text alone unless kTitleContexts has a row for them, so
// Select here and Select in the Object menu share one translation.
constexpr std::string_view kTable[] = {
    "ui:app.insertTableDialog",
    "cmd:table.convertFromText",
    "cmd:table.convertToText",
    "-",
    ">Insert",
    "cmd:table.insertRowAbove",
    "cmd:table.insertRowBelow",
    "cmd:table.insertColumnLeft",
    "cmd:table.insertColumnRight",
    "<",
    ">Delete",
    "cmd:table.deleteRow",
    "cmd:table.deleteColumn",
    "cmd:table.delete",
    "<",
    ">Select",
    "cmd:table.selectRow",
    "cmd:table.selectColumn",
    "cmd:table.selectTable",
    "<",
    "-",
    "cmd:table.merge",
    "cmd:table.unmerge",
    ">Convert Cell Type",
    "ui:app.graphicCell|Convert Cell to Graphic Cell…",
    "cmd:table.textCell",
    "<",
    "cmd:table.splitHorizontally",
    "cmd:table.splitVertically",
    "cmd:table.distributeColumns",
    "cmd:table.distributeRows",
    "-",
    "ui:app.tablePanel",
};
// Params may hold any JSON value: null, numbers such as -90 and strings all occur here. They must
// parse, or command_entry drops the written label along with them.
constexpr std::string_view kView[] = {
    "ui:view.overprintPreview",
    ">Proof Setup",
    "ui:view.proofSetup|Working CMYK|{\"target\": \"workingCmyk\"}",
    "ui:view.proofSetup|Internet Standard RGB (sRGB)|{\"target\": \"srgb\"}",
    "ui:view.proofSetup|Legacy Macintosh RGB|{\"target\": \"legacyMacRgb\"}",
    "ui:view.proofSetup|Monitor RGB|{\"target\": \"monitorRgb\"}",
    "ui:view.proofSetup|Color Blindness – Protanopia|{\"target\": \"protanopia\"}",
    "ui:view.proofSetup|Color Blindness – Deuteranopia|{\"target\": \"deuteranopia\"}",
    "-",
    "ui:view.proofSetup|Simulate Paper Color|{\"simulatePaper\": \"toggle\"}",
    "<",
    "ui:view.proofColors",
    ">Separations Preview",
    "ui:view.separations|Off|{\"plate\": null, \"inkLimit\": null}",
    "ui:view.separations|Cyan|{\"plate\": \"cyan\"}",
    "ui:view.separations|Magenta|{\"plate\": \"magenta\"}",
    "ui:view.separations|Yellow|{\"plate\": \"yellow\"}",
    "ui:view.separations|Black|{\"plate\": \"black\"}",
    "ui:view.separations|Ink Limit 300%|{\"inkLimit\": 300}",
    "<",
    "ui:view.flattenerPreview",
    "-",
    "ui:view.zoomIn",
    "ui:view.zoomOut",
    "ui:view.fitPage",
    "ui:view.fitSelection",
    "ui:view.fitSpread",
    "ui:view.actualSize",
    "ui:view.entirePasteboard",
    "-",
    ">Rotate Spread",
    "ui:view.rotateSpread|90° CW|{\"angle\": 90}",
    "ui:view.rotateSpread|90° CCW|{\"angle\": -90}",
    "ui:view.rotateSpread|180°|{\"angle\": 180}",
    "ui:view.rotateSpread|Clear Rotation|{\"angle\": 0}",
    "<",
    "-",
    ">Screen Mode",
    "ui:view.screenMode|Normal|{\"mode\": \"normal\"}",
    "ui:view.screenMode|Preview|{\"mode\": \"preview\"}",
    "ui:view.screenMode|Bleed|{\"mode\": \"bleed\"}",
    "ui:view.screenMode|Slug|{\"mode\": \"slug\"}",
    "ui:view.screenMode|Presentation|{\"mode\": \"presentation\"}",
    "<",
    ">Display Performance",
    "ui:view.fastDisplay",
    "ui:view.typicalDisplay",
    "ui:view.highQualityDisplay",
    "<",
    "-",
    "ui:view.rulers",
    "-",
    ">Extras",
    "ui:view.frameEdges",
    "ui:view.textThreads",
    "<",
    ">Grids & Guides",
    "ui:view.guides",
    "ui:view.snapToGuides",
    "ui:view.snapToDocumentGrid",
    "ui:view.smartGuides",
    "ui:view.baselineGrid",
    "-",
    "ui:app.deleteAllGuides",
    "<",
    "-",
    ">Structure",
    "ui:view.taggedFrames",
    "ui:view.tagMarkers",
    "<",
};
// The bare "ui:window.panel" and "ui:window.brightness" are replaced by generated submenus and
// take no "<" of their own; with a label and params, "ui:window.panel" is an ordinary command. The
// title Arrange is matched by kTitleContexts, so renaming it here means renaming it there too.
constexpr std::string_view kWindow[] = {
    ">Arrange",
    "ui:window.newWindow",
    "ui:window.split",
    "<",
    "-",
    "ui:window.hidePanels",
    "ui:window.hidePanelsExceptTools",
    "ui:window.nextDocument",
    "ui:window.previousDocument",
    "-",
    "ui:window.controlBar",
    "ui:window.taskBar",
    "ui:window.toolsDoubleColumn",
    "-",
    "ui:window.panel",
    "-",
    ">Type & Tables",
    "ui:window.panel|Conditional Text|{\"panel\": \"conditions\"}",
    "ui:window.panel|Notes|{\"panel\": \"notes\"}",
    "ui:window.panel|Glyphs|{\"panel\": \"glyphs\"}",
    "<",
    ">Interactive",
    "ui:window.panel|Hyperlinks|{\"panel\": \"hyperlinks\"}",
    "ui:window.panel|Bookmarks|{\"panel\": \"bookmarks\"}",
    "ui:window.panel|Articles|{\"panel\": \"articles\"}",
    "ui:window.panel|Object States|{\"panel\": \"states\"}",
    "ui:window.panel|Buttons and Forms|{\"panel\": \"buttons\"}",
    "ui:window.panel|Media|{\"panel\": \"media\"}",
    "ui:window.panel|Page Transitions|{\"panel\": \"transitions\"}",
    "ui:window.panel|Track Changes|{\"panel\": \"trackChanges\"}",
    "ui:window.panel|Scripts|{\"panel\": \"scripts\"}",
    "ui:window.panel|Liquid Layout|{\"panel\": \"liquid\"}",
    "ui:window.panel|Tags|{\"panel\": \"tags\"}",
    "ui:window.panel|Book|{\"panel\": \"book\"}",
    "<",
    ">Utilities",
    "ui:window.panel|Data Merge|{\"panel\":\"dataMerge\"}",
    "<",
    ">Output",
    "ui:window.panel|Attributes|{\"panel\": \"attributes\"}",
    "cmd:preflight.run",
    "<",
    "-",
    "ui:window.brightness",
};
// The kind before the colon does not steer the lookup: command_entry strips it and cmd_item tries
// both tables for any id, so "cmd:" and "ui:" entries mix freely.
constexpr std::string_view kHelp[] = {
    "ui:help.discord",
    "-",
    "ui:help.appPage",
    "ui:help.github",
    "ui:help.issues",
    "ui:help.website",
    "-",
    "cmd:file.newSample",
    "-",
    "ui:help.about",
};
// clang-format on

// The registry's commands by name, for the label lookup of every command entry: the first of equal
// names in registry order wins, as a scan would find it.
const CommandSpec* registered(std::string_view name) {
  // Sorted once, on the first call, and kept for the life of the program. The list holds pointers,
  // so the specs must stay at their addresses, and a command registered after that first call is
  // not found.
  static const std::vector<const CommandSpec*> sorted = [] {
    // Pointers rather than copies, so sorting leaves the registry's own order untouched.
    std::vector<const CommandSpec*> specs;
    for (const CommandSpec& spec : command_specs()) specs.push_back(&spec);
    // The sort has to be stable: it keeps equal names in registry order, and lower_bound then
    // lands on the first of them.
    std::ranges::stable_sort(specs, {}, &CommandSpec::name);
    return specs;
  }();
  // Compares names through the same projection as the sort; a different key here would break the
  // binary search.
  const auto it = std::ranges::lower_bound(sorted, name, {}, &CommandSpec::name);
  // lower_bound gives the first name not less than the one sought, which for an unknown name is
  // its neighbour or the end, hence both tests before the pointer is handed out. Callers get null
  // for an unknown name.
  return it != sorted.end() && (*it)->name == name ? *it : nullptr;
}

// Copies the text into a string the Item can own. No shortcut stays nullopt instead of turning
// into an empty string, so the two remain distinct.
std::optional<std::string> owned(std::optional<std::string_view> text) {
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

// Builds params with a single string member: ("panel", "pages") gives {"panel": "pages"}, the same
// shape the written entries have in their JSON.
json::Value object_with(std::string_view key, std::string_view value) {
  json::Object o;
  o.insert_or_assign(key, json::Value(value));
  return json::Value(std::move(o));
}

// Turns each row of PANELS into a window.panel command told apart by its params: {"pages",
// "Pages"} becomes the item Pages with {"panel": "pages"}. The label comes from the row, not from
// the command tables, and no shortcut is attached.
Item panels_submenu() {
  std::vector<Item> items;
  items.reserve(PANELS.size());
  for (const PanelEntry& p : PANELS) {
    // The id is written without "ui:", since items hold ids as command_entry leaves them, with the
    // kind removed.
    items.push_back(Item::command_item(std::string(p.label), "window.panel", object_with("panel", p.id)));
  }
  return Item::submenu("Panels", std::move(items));
}

// Works like panels_submenu, with the list kept local: one window.brightness command for each
// theme, the theme's name going into the "brightness" param.
Item theme_submenu() {
  static constexpr std::pair<std::string_view, std::string_view> kThemes[] = {
      {"Dark", "dark"},
      {"Medium Dark", "mediumDark"},
      {"Medium Light", "mediumLight"},
      {"Light", "light"},
      {"High Contrast", "highContrast"}};
  std::vector<Item> items;
  for (const auto& [label, name] : kThemes) {
    items.push_back(
        Item::command_item(std::string(label), "window.brightness", object_with("brightness", name)));
  }
  return Item::submenu("Interface Color Theme", std::move(items));
}

// "kind:id|Label|{json}": the label replaces the command's own only together with params that parse.
Item command_entry(std::string_view entry) {
  // Traced for "cmd:type.changeCase|UPPERCASE|{"case": "upper"}": after the prefix goes, the first
  // bar is at 15 and the id is "type.changeCase"; in the rest the second bar is at 9, so the label
  // is "UPPERCASE" and the params start at 10.
  std::string_view text = entry;
  // Cuts at the first colon, wherever it is. An entry with JSON params therefore needs its kind
  // prefix: without one, the first colon would be the one inside the JSON.
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos)
    text.remove_prefix(colon + 1);
  // Only the first two bars split the entry, so a label cannot contain "|" but the JSON after it
  // can.
  const std::size_t bar = text.find('|');
  // A bare id takes its label and shortcut from the command tables and carries a
  // default-constructed params value.
  if (bar == std::string_view::npos) return cmd_item(text, json::Value());
  const std::string_view id = text.substr(0, bar);
  const std::string_view rest = text.substr(bar + 1);
  const std::size_t second = rest.find('|');
  // Built with the command's own label first, so that both ways of falling short below, no second
  // bar and params that do not parse, still return a usable item.
  Item item = cmd_item(id, json::Value());
  // With one bar only there are no params, and the text after the bar is not used.
  if (second == std::string_view::npos) return item;
  // Label and params are set together or not at all. A label such as "UPPERCASE" over a command
  // that had lost its params would promise something the activation does not ask for.
  if (auto params = json::parse(rest.substr(second + 1))) {
    item.label = std::string(rest.substr(0, second));
    item.params = std::move(*params);
  }
  return item;
}

// Collects the commands depth first in menu order, as (path of the enclosing menus, label). A
// submenu adds no row itself but lengthens the path, and separators are passed over. Bullet
// Character comes out as ("Type/Insert Special Character/Symbols", "Bullet Character").
void walk(const std::vector<Item>& items, const std::string& path,
          std::vector<std::pair<std::string, std::string>>& out) {
  for (const Item& item : items) {
    if (item.kind == Item::Kind::submenu) {
      // Titles are joined with "/" unescaped, and shown_path splits at the same character, so a
      // title containing a slash would be read back as two levels.
      walk(item.items, path + "/" + item.label, out);
    } else if (item.kind == Item::Kind::command) {
      // Nothing removes duplicates: Glyphs appears under "Type", "Window/Panels" and "Window/Type
      // & Tables", a row for each.
      out.emplace_back(path, item.label);
    }
  }
}

}  // namespace

// The order is that of the tree and of all_menu_items. The titles are also keys: kTitleContexts
// and shown_path find a menu by this exact English text. The array size has to follow the number
// of rows, since a row taken out without lowering it leaves a value-initialized menu at the end.
const std::array<MenuSource, 9> MENUS{{
    {"File", kFile},
    {"Edit", kEdit},
    {"Layout", kLayout},
    {"Type", kType},
    {"Object", kObject},
    {"Table", kTable},
    {"View", kView},
    {"Window", kWindow},
    {"Help", kHelp},
}};

// The row order is the order of the Panels submenu. The ids are repeated by hand in the params of
// window.panel entries in kType and kWindow, so a changed id has to be changed there as well. As
// with MENUS, the array size must equal the number of rows.
const std::array<PanelEntry, 37> PANELS{{
    {"properties", "Properties"},
    {"pages", "Pages"},
    {"layers", "Layers"},
    {"stroke", "Stroke"},
    {"swatches", "Swatches"},
    {"color", "Color"},
    {"gradient", "Gradient"},
    {"effects", "Effects"},
    {"paragraphStyles", "Paragraph Styles"},
    {"characterStyles", "Character Styles"},
    {"character", "Character"},
    {"glyphs", "Glyphs"},
    {"paragraph", "Paragraph"},
    {"textWrap", "Text Wrap"},
    {"table", "Table"},
    {"align", "Align"},
    {"pathfinder", "Pathfinder"},
    {"links", "Links"},
    {"info", "Info"},
    {"preflight", "Preflight"},
    {"attributes", "Attributes"},
    {"conditions", "Conditional Text"},
    {"notes", "Notes"},
    {"library", "Library"},
    {"hyperlinks", "Hyperlinks"},
    {"bookmarks", "Bookmarks"},
    {"articles", "Articles"},
    {"tags", "Tags"},
    {"book", "Book"},
    {"states", "Object States"},
    {"buttons", "Buttons and Forms"},
    {"liquid", "Liquid Layout"},
    {"media", "Media"},
    {"transitions", "Page Transitions"},
    {"trackChanges", "Track Changes"},
    {"scripts", "Scripts"},
    {"dataMerge", "Data Merge"},
}};

// Asks the interface table only: the id of an engine command gives nullopt here even though
// cmd_item would find a label for it.
std::optional<UiLabel> ui_label(std::string_view id) {
  const UiCommand* row = find_ui_command(id);
  if (row == nullptr) return std::nullopt;
  return UiLabel{row->label, row->shortcut};
}

// Resolves an id in three steps: the interface table, then the engine registry, then the id itself
// as label. An id in both tables gets the interface's label and shortcut. The id is expected
// without its kind, and params are moved into whichever single item is returned.
Item cmd_item(std::string_view id, json::Value params) {
  if (const UiCommand* row = find_ui_command(id)) {
    return Item::command_item(std::string(row->label), std::string(id), std::move(params),
                              owned(row->shortcut));
  }
  // Reached only when the interface table has no row for the id.
  if (const CommandSpec* spec = registered(id)) {
    return Item::command_item(std::string(spec->label), std::string(id), std::move(params),
                              owned(spec->shortcut));
  }
  // An unknown id still yields an item, labelled with the raw id and without a shortcut, so a
  // mistyped entry shows up in the menu instead of vanishing.
  return Item::command_item(std::string(id), std::string(id), std::move(params));
}

// For {">A", "x", "<", "y"} the stack grows to two at ">A", x goes into A, "<" moves A into the
// top level, and y follows it there: the result is A with x inside, then y.
std::vector<Item> parse_entries(std::span<const std::string_view> entries) {
  // One pass with a stack of open submenus: a "<" closes the innermost, one that closes nothing is an
  // entry of its own, and submenus still open at the end take the rest of the list. This is the same
  // as matching each ">" with the "<" that brings a depth count back to zero, without rescanning.
  struct Open {
    // The text after ">", still in English; it becomes the submenu's label as it stands, with no
    // lookup in the command tables.
    std::string title;
    // Stays empty during parsing; parse_menu_tree sets the context afterwards on the finished
    // items.
    std::string context;
    // The entries gathered so far for this level, already closed submenus included.
    std::vector<Item> items;
  };
  // The bottom element stands for the top level and has no title. It is never popped, which is
  // what keeps stack.back() valid throughout the loop.
  std::vector<Open> stack(1);
  // An upper bound, as an entry adds at most one item to the top level.
  stack.front().items.reserve(entries.size());
  for (const std::string_view e : entries) {
    // Fetched anew for each entry because it points into the stack: opening a submenu may
    // reallocate the stack and closing one destroys its last element. The branches that do so must
    // not use this reference afterwards.
    std::vector<Item>& items = stack.back().items;
    // Compared as a whole, so only an entry that is exactly "-" is a separator.
    if (e == "-") {
      items.push_back(Item::separator_item());
    } else if (e.starts_with('>')) {
      // Nothing is added to the parent yet; the submenu joins it when it closes. The parent
      // receives no items in between, so the order of the list is kept.
      stack.push_back(Open{std::string(e.substr(1)), {}, {}});
    } else if (e == "<" && stack.size() > 1) {
      // Moved out before the pop, which destroys the element; after the pop, stack.back() is the
      // parent that receives the submenu.
      Open done = std::move(stack.back());
      stack.pop_back();
      stack.back().items.push_back(
          Item::submenu(std::move(done.title), std::move(done.items), std::move(done.context)));
    } else if (e == "ui:window.panel") {
      // The test is for the whole entry: "ui:window.panel|Notes|{...}" does not match and goes on
      // to command_entry as a single command.
      items.push_back(panels_submenu());
    } else if (e == "ui:window.brightness") {
      items.push_back(theme_submenu());
    } else {
      // A "<" with nothing to close arrives here too and becomes a command item with the id "<".
      items.push_back(command_entry(e));
    }
  }
  // Closes from the innermost outwards, so each submenu is complete before it moves into its
  // parent: {">A", ">B", "x"} gives A holding B holding x.
  while (stack.size() > 1) {
    Open done = std::move(stack.back());
    stack.pop_back();
    stack.back().items.push_back(
        Item::submenu(std::move(done.title), std::move(done.items), std::move(done.context)));
  }
  // The explicit move is needed: the items are a member of a stack element, not a local variable,
  // so a plain return would copy the whole list.
  return std::move(stack.front().items);
}

namespace {

// The submenu titles whose English text has another sense elsewhere in the menus, and the context
// each is translated in: Window's Arrange arranges windows, Object's the stacking order. Kept beside
// the table rather than in it, whose entries clients read as they are stored.
struct TitleContext {
  // The menu's English title, as in MENUS.
  std::string_view menu;
  // The English title of a submenu directly in that menu.
  std::string_view title;
  // Goes into Item::context; once it is non-empty, shown_label translates the title by text and
  // context together.
  std::string_view context;
};
// Only one of the two Arrange submenus needs a row: Window's gets the context "window", and
// Object's keeps the plain translation.
constexpr TitleContext kTitleContexts[] = {{"Window", "Arrange", "window"}};

}  // namespace

// Parses everything afresh on each call; menu_tree holds the shared result. The contexts are
// filled in here, while the tree can still be changed.
std::vector<Menu> parse_menu_tree() {
  std::vector<Menu> tree;
  tree.reserve(MENUS.size());
  // One Menu for each source, in the order of MENUS, with its title left in English.
  for (const MenuSource& m : MENUS) tree.push_back(Menu{std::string(m.title), parse_entries(m.entries)});
  for (const TitleContext& c : kTitleContexts) {
    for (Menu& m : tree) {
      if (m.title != c.menu) continue;
      // Looks at the menu's direct items only; a submenu of the same title deeper down keeps an
      // empty context.
      for (Item& i : m.items) {
        // The kind is checked as well, so a command that happens to have this label is left alone.
        // A row that matches nothing has no effect and raises no error.
        if (i.kind == Item::Kind::submenu && i.label == c.title) i.context = std::string(c.context);
      }
    }
  }
  return tree;
}

// Built on the first call and never changed afterwards, so references and pointers into it, such
// as those shown_path follows, hold until the program ends. Labels in it are English whatever the
// interface language, which is why a language change needs no rebuild.
const std::vector<Menu>& menu_tree() {
  static const std::vector<Menu> tree = parse_menu_tree();
  return tree;
}

// The English label serves as the key of the translation. An empty context means the plain lookup;
// Window's Arrange is looked up with "window" instead.
std::string_view shown_label(std::string_view language, const Item& item) {
  return item.context.empty() ? i18n::tr(language, item.label) : i18n::tr_context(language, item.label, item.context);
}

// Traced for "Window/Arrange": the first part picks the Window menu's items and is translated
// plainly; the second is found among them as a submenu whose context is "window", so it goes
// through shown_label. Expects English titles, such as the paths all_menu_items returns.
std::string shown_path(std::string_view language, std::string_view path) {
  // The menu's own submenus are followed part by part, so that each title is read in its context.
  const std::vector<Item>* level = nullptr;
  std::string out;
  for (bool first = true;; first = false) {
    // With no slash left this is npos, and substr then takes the whole remainder as the last part.
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Item* found = nullptr;
    // The first part names a menu, which is not an Item and has no context, so found stays null
    // and the title gets the plain translation. An unknown menu leaves level null, and every later
    // part is then translated plainly too.
    if (first) {
      for (const Menu& m : menu_tree()) {
        if (m.title == part) level = &m.items;
      }
    } else if (level != nullptr) {
      // Only submenus count: a command's label at the end of a path is not found here and is
      // translated without a context.
      const auto it = std::ranges::find_if(
          *level, [&](const Item& i) { return i.kind == Item::Kind::submenu && i.label == part; });
      found = it != level->end() ? &*it : nullptr;
      // Descends for the next part. After a part that was not found it becomes null, so later
      // parts are not matched against a level they do not belong to.
      level = found != nullptr ? &found->items : nullptr;
    }
    out += found != nullptr ? shown_label(language, *found) : i18n::tr(language, part);
    // Left before the slash is added, so the result has exactly as many slashes as the path, apart
    // from any inside the translations.
    if (slash == std::string_view::npos) break;
    out += '/';
    // Moves only this function's own view; the caller's text is not touched.
    path.remove_prefix(slash + 1);
  }
  return out;
}

// Each path begins with the menu's title: Undo is ("Edit", its label). The list is made anew for
// every call, with its own copies of the texts, all in English; shown_path turns a path into the
// interface language.
std::vector<std::pair<std::string, std::string>> all_menu_items() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Menu& m : menu_tree()) walk(m.items, m.title, out);
  return out;
}

}  // namespace qv::menus
