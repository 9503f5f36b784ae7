#include "engine/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qv {
namespace {

TEST(Registry, FindCommandIsExactAndCaseSensitive) {
  const CommandSpec* print = find_command("file.print");
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->shortcut, "Cmd+P");
  EXPECT_EQ(print->menu, std::vector<std::string_view>{"File"});
  EXPECT_EQ(print->label, "Print…");
  EXPECT_TRUE(print->recorded);
  EXPECT_FALSE(print->undoable);
  EXPECT_EQ(find_command("File.print"), nullptr);
  EXPECT_EQ(find_command("file.prin"), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

TEST(Registry, RowsKeepTheirOrderFlagsAndTexts) {
  const auto specs = command_specs();
  std::set<std::string_view> names;
  for (const CommandSpec& s : specs) {
    EXPECT_TRUE(names.insert(s.name).second) << "repeated " << s.name;
    // Every undoable command is also recorded.
    EXPECT_TRUE(!s.undoable || s.recorded) << s.name;
    EXPECT_TRUE(s.enabled && s.run) << s.name;
  }
  // The file module's 21 commands, the rows written in the registry, the export module's 6 commands,
  // the edit module's 14, the endnote module's 5, the editorial note module's 5, the object module's 67, the anchor module's 5, the article module's 6,
  // the linked story module's 4,
  // the path-operations module's 6, the button and form-field module's 6, the text module's 41, the style
  // module's 29, the table module's 41,
  // the layout module's 25, the preference module's 3, the inspect module's 6, the footnote module's
  // 6, the anchored module's 4, the guide module's 6, the liquid module's 4, the link module's 6, the
  // selection module's 9, the override module's 3, the find module's 5, the text variable module's 4,
  // the cross-reference module's 7, the tracked-changes module's 6, the conditional-text module's 5,
  // the spelling module's 8, the hyperlink and bookmark module's 9, the book module's 10, the library
  // module's 12 (its eight library and four conveyor commands), the XML module's 12, the data-merge module's 10 and the multi-state object module's 5,
  // the command modules that are part of the program so far.
  ASSERT_EQ(specs.size(),
            21u + 40u + 6u + 14u + 5u + 5u + 67u + 5u + 6u + 4u + 6u + 6u + 41u + 29u + 41u + 25u + 3u + 6u + 6u + 4u + 6u + 4u + 6u + 9u +
                3u + 5u + 4u + 7u + 6u + 5u + 8u + 9u + 10u + 12u + 12u + 10u + 5u);
  EXPECT_EQ(specs.front().name, "file.new");
  EXPECT_EQ(specs[20].name, "file.place");
  EXPECT_EQ(specs[21].name, "file.exportIdml");
  EXPECT_EQ(specs[22].name, "file.openIdml");
  EXPECT_EQ(specs[23].name, "file.exportPdf");
  EXPECT_EQ(specs[28].name, "file.exportText");
  EXPECT_EQ(specs[29].name, "edit.undo");
  EXPECT_EQ(specs[29 + 13].name, "edit.duplicate");
  EXPECT_EQ(specs[43].name, "endnote.insert");
  EXPECT_EQ(specs[47].name, "endnote.options");
  EXPECT_EQ(specs[48].name, "note.new");
  EXPECT_EQ(specs[52].name, "note.list");
  EXPECT_EQ(specs[53].name, "frame.create");
  EXPECT_EQ(specs[53 + 66].name, "object.setLayer");
  EXPECT_EQ(specs[53 + 67].name, "path.addAnchor");
  EXPECT_EQ(specs[53 + 67 + 4].name, "path.smooth");
  // The article module stands between the anchor and the path-operations modules, the book module
  // and the button and form-field module after them.
  EXPECT_EQ(specs[53 + 67 + 5].name, "article.list");
  EXPECT_EQ(specs[53 + 67 + 10].name, "article.delete");
  EXPECT_EQ(specs[53 + 67 + 11].name, "object.makeCompoundPath");
  EXPECT_EQ(specs[53 + 67 + 16].name, "path.split");
  EXPECT_EQ(specs[53 + 67 + 17].name, "book.new");
  EXPECT_EQ(specs[53 + 67 + 27].name, "button.set");
  EXPECT_EQ(specs[53 + 67 + 32].name, "button.list");
  EXPECT_EQ(specs[53 + 67 + 33].name, "object.caption");
  EXPECT_EQ(specs.back().name, "preflight.run");
  const auto at = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find_if(specs.begin(), specs.end(), [&](const CommandSpec& c) {
                                      return c.name == name;
                                    }) - specs.begin());
  };
  EXPECT_EQ(at("layout.marginsAndColumns") - at("layout.pages.insert"), 24u);
  EXPECT_EQ(at("layout.pages.insert") + 1, at("layout.pages.delete"));
  EXPECT_LT(at("style.paragraph.apply"), at("layout.pages.insert"));
  EXPECT_EQ(at("index.update") + 1, at("anchored.insert"));
  EXPECT_EQ(at("edit.transparencyBlendSpace") + 1, at("prefs.set"));
  EXPECT_EQ(at("prefs.set") + 1, at("document.preferences"));
  EXPECT_EQ(at("document.preferences") + 1, at("document.inspect"));
  // The text variable module stands after the find module, before the table of contents rows.
  EXPECT_EQ(at("variables.list") + 3, at("variables.insert"));
  EXPECT_EQ(at("variables.insert") + 1, at("toc.generate"));
  EXPECT_EQ(at("toc.entries") + 1, at("footnote.insert"));
  EXPECT_EQ(at("footnote.insert") + 5, at("footnote.goToReference"));
  EXPECT_EQ(at("footnote.goToReference") + 1, at("xref.insert"));
  EXPECT_EQ(at("xref.insert") + 6, at("xref.setFormat"));
  EXPECT_EQ(at("xref.setFormat") + 1, at("index.addReference"));
  EXPECT_EQ(at("document.inspect") + 5, at("document.history"));
  EXPECT_EQ(at("anchored.insert") + 3, at("anchored.list"));
  EXPECT_EQ(at("anchored.list") + 1, at("guide.add"));
  EXPECT_EQ(at("guide.add") + 5, at("layout.createGuides"));
  // The XML module stands between the liquid layout module and the stroke style rows.
  EXPECT_EQ(at("xml.tags") + 11, at("file.importXml"));
  EXPECT_EQ(at("file.importXml") + 1, at("strokeStyle.list"));
  // The two type-on-path rows follow each other, before the QR code row.
  EXPECT_EQ(at("page.transitions") + 1, at("type.onPath"));
  EXPECT_EQ(at("type.onPath") + 1, at("type.pathOptions"));
  EXPECT_EQ(at("type.pathOptions") + 1, at("object.qrCode"));
  // The selection module follows the QR code row; the override module follows the layout module.
  EXPECT_EQ(at("object.qrCode") + 1, at("select.firstAbove"));
  EXPECT_EQ(at("select.firstAbove") + 8, at("object.convertShape"));
  EXPECT_EQ(at("object.convertShape") + 1, at("file.package"));
  EXPECT_EQ(at("layout.marginsAndColumns") + 1, at("layout.overrideParentItems"));
  EXPECT_EQ(at("layout.overrideParentItems") + 3, at("edit.transparencyBlendSpace"));
  // The link module stands after the guides, before the font rows.
  EXPECT_EQ(at("layout.createGuides") + 1, at("links.list"));
  EXPECT_EQ(at("links.list") + 5, at("links.goTo"));
  EXPECT_EQ(at("links.goTo") + 1, at("font.list"));
  // The liquid module stands after the math and media rows, before the XML module.
  EXPECT_EQ(at("object.layerOptions") + 1, at("liquid.pageRule"));
  EXPECT_EQ(at("liquid.pageRule") + 3, at("layout.createAlternate"));
  EXPECT_EQ(at("layout.createAlternate") + 1, at("xml.tags"));
  // The linked story module follows the list rows, before the math rows.
  EXPECT_EQ(at("list.delete") + 1, at("story.placeAndLink"));
  EXPECT_EQ(at("story.placeAndLink") + 4, at("math.insert"));
  // The table module: its six style records, then its 35 table records, between the style and the
  // layout modules.
  EXPECT_EQ(at("style.cell.create"), at("swatch.renameColorGroup") + 1);
  EXPECT_EQ(at("table.insert"), at("style.cell.create") + 6);
  EXPECT_EQ(at("table.get"), at("style.cell.create") + 40);
  EXPECT_EQ(at("table.get") + 1, at("layout.pages.insert"));
  // The hyperlink and bookmark module stands last before the preflight row.
  EXPECT_EQ(at("hyperlink.create") + 8, at("bookmark.list"));
  EXPECT_EQ(at("bookmark.list") + 1, at("preflight.run"));
  EXPECT_EQ(specs.back().menu, (std::vector<std::string_view>{"Window", "Output", "Preflight"}));

  const CommandSpec* caption = find_command("object.caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->params,
            "{text?: template (default \"{name}\"; variables {name} {path} {altText} {label} {ppi} {dimensions} "
            "{format}), position?: below|above|left|right, offset? (pt, 0), height? (pt, 24), style?: paragraph "
            "style, live?: bool (kept current as the source changes), ids?} → {ids}");
}

TEST(CommandInfo, WritesSevenKeysInOrder) {
  const CommandInfo printers{"file.printers", "Printers", {}, std::nullopt, "{} → {printers: [names], default}",
                             true, std::nullopt};
  const CommandInfo print{"file.print", "Print…", {"File"}, "Cmd+P", "{…}", false, "no document open"};
  json::Writer w(json::Layout::compact);
  w.begin_array();
  printers.write(w);
  print.write(w);
  w.end_array();
  const auto text = std::move(w).finish();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"([{"id":"file.printers","label":"Printers","menu":[],"shortcut":null,"params":"{} → {printers: )"
            R"([names], default}","enabled":true,"disabled_reason":null},{"id":"file.print","label":"Print…",)"
            R"("menu":["File"],"shortcut":"Cmd+P","params":"{…}","enabled":false,"disabled_reason":"no document )"
            R"(open"}])");
  const json::Value v = print.to_value();
  ASSERT_TRUE(v.if_object());
  EXPECT_EQ(v.if_object()->size(), 7u);
  EXPECT_EQ(*v.find("disabled_reason"), json::Value("no document open"));
  EXPECT_EQ(*printers.to_value().find("shortcut"), json::Value());
}

TEST(CommandSpec, BadMakesBadParams) {
  const EngineError e = cmd::bad("file.print", "`copies` must be a number");
  EXPECT_EQ(e.kind, EngineError::Kind::BadParams);
  EXPECT_EQ(e.message(), "invalid parameters for `file.print`: `copies` must be a number");
}

}  // namespace
}  // namespace qv
