/*
 * Checks the state a session keeps and the helpers commands use to read it: finding pages by name
 * or number, the list of open documents with its active index, edits, the checks that enable
 * commands, parameter readers and the command listing. Many tests run a table of cases through a
 * loop, with an empty optional for "no result". Most sessions are built on a small test registry,
 * while the listing tests also use the program's own. The session is changed directly or through
 * `execute`, and its documents are then read back by index, since adding or closing one moves the
 * list.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <unistd.h>

#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "engine_fixture.hpp"

namespace qv {
namespace {

using test::js;

// Six pages named "I", "II", "iii", "iv", "1", "2": three sections, upper-case roman from the first
// page, lower-case roman from page index 2 going on from 3, arabic from page index 4 starting at 1.
Document sectioned_document() {
  Document doc = test::pages_document(6, false);
  Section front;
  front.start = 0;
  front.style = attrs::NumberStyle::upperRoman;
  Section roman;
  roman.start = 2;
  // Going on from 3 makes the name agree with the position, so page index 2 is "iii" and index 3
  // is "iv".
  roman.start_number = 3;
  roman.style = attrs::NumberStyle::lowerRoman;
  Section body;
  body.start = 4;
  // The restart at 1 names the last two pages "1" and "2", which are also the absolute numbers of
  // the first two. ResolvePage depends on this clash to tell names and numbers apart.
  body.start_number = 1;
  doc.sections = {front, roman, body};
  return doc;
}

TEST(Session, ResolvePage) {
  Session s(test::test_registry());
  EXPECT_EQ(s.resolve_page("1"), std::nullopt);  // no document
  s.add_document(DocState(sectioned_document(), std::nullopt));
  // The table below is meaningless if the pages have other names, so a wrong fixture stops the
  // test here.
  ASSERT_EQ(s.active_doc()->document->page_name(2), "iii");
  ASSERT_EQ(s.active_doc()->document->page_name(4), "1");
  // The results are page indexes from 0. A leading "+" asks for an absolute number in both modes,
  // so "+1" is index 0. "+0" has no page before the first to name and must not wrap around. "++3"
  // still works because the number itself may carry a plus, but a third plus is refused. With
  // absolute numbers on, names aren't looked at and "iv" finds nothing.
  const struct {
    std::string_view text;
    std::optional<std::size_t> relative;  // absolute page numbers off
    std::optional<std::size_t> absolute;  // on
  } cases[] = {
      {"+0", std::nullopt, std::nullopt},
      {"+1", 0, 0},
      {"+6", 5, 5},
      {"+7", std::nullopt, std::nullopt},
      {"++3", 2, 2},
      {"+++3", std::nullopt, std::nullopt},
      {"+", std::nullopt, std::nullopt},
      {"++", std::nullopt, std::nullopt},
      {"+-", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
      {"1", 4, 0},  // the section name first, unless numbers are absolute
      {"2", 5, 1},
      {"3", 2, 2},  // no page is named 3: the third page
      {"  III ", 2, std::nullopt},  // trimmed, ASCII case ignored
      {"iv", 3, std::nullopt},
      {"ii", 1, std::nullopt},
      {"6", 5, 5},
      {"7", std::nullopt, std::nullopt},
      {"0", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" \t", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"18446744073709551615", std::nullopt, std::nullopt},
      {"18446744073709551616", std::nullopt, std::nullopt},
      {"+18446744073709551617", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both modes run on the same session, so the preference is set before each lookup rather than
    // left over from the last row.
    s.prefs.absolute_page_numbers = false;
    EXPECT_EQ(s.resolve_page(c.text), c.relative) << '"' << c.text << '"';
    s.prefs.absolute_page_numbers = true;
    EXPECT_EQ(s.resolve_page(c.text), c.absolute) << '"' << c.text << "\" absolute";
  }
}

TEST(Session, AddActivateClose) {
  Session s(test::test_registry());
  std::vector<std::uint64_t> uids;
  for (int i = 0; i < 3; ++i) {
    // Adding returns the index of the new document and makes it the active one, so the two numbers
    // agree in each round.
    EXPECT_EQ(s.add_document(DocState(test::pages_document(1), std::nullopt)), static_cast<std::size_t>(i));
    EXPECT_EQ(s.active, static_cast<std::size_t>(i));
    uids.push_back(s.docs.back().uid);
  }
  // The uids grow with each document opened, which lets a document be told apart from others even
  // after its index has changed.
  EXPECT_LT(uids[0], uids[1]);
  EXPECT_LT(uids[1], uids[2]);

  s.set_active(7);  // out of range: ignored
  EXPECT_EQ(s.active, 2u);
  // The find state is set by hand so that the next two activations can be told apart: the one that
  // changes nothing keeps it, and the real change clears it.
  s.find = FindContext::of(s.docs[2]);
  s.set_active(2);  // already active: nothing, the find state stays
  EXPECT_TRUE(s.find);
  s.set_active(1);
  EXPECT_EQ(s.active, 1u);
  EXPECT_FALSE(s.find);

  // Each row starts from three documents. In the last row the active middle one is closed, and
  // index 1 stays active but now means the former third document.
  const struct {
    std::size_t active_before;
    std::size_t close;
    std::optional<std::size_t> active_after;
    std::size_t left;
  } cases[] = {
      {2, 0, 0, 2},  // closing index 0 of three while index 2 is active leaves index 0 active
      {1, 5, 1, 3},  // out of range: nothing
      {0, 2, 1, 2},  // closing the last moves the active index to the new last
      {1, 1, 1, 2},
  };
  for (const auto& c : cases) {
    // A new session per row is needed because closing a document shifts the indexes the next row
    // would use.
    Session t(test::test_registry());
    for (int i = 0; i < 3; ++i) t.add_document(DocState(test::pages_document(1), std::nullopt));
    t.set_active(c.active_before);
    t.close_document(c.close);
    EXPECT_EQ(t.active, c.active_after) << c.close;
    EXPECT_EQ(t.docs.size(), c.left) << c.close;
  }

  Session one(test::test_registry());
  one.add_document(DocState(test::pages_document(1), std::nullopt));
  one.close_document(0);
  EXPECT_EQ(one.active, std::nullopt);
  EXPECT_TRUE(one.docs.empty());
  // Once the last document is closed, asking for one to change gives an error instead of an access
  // through an empty index.
  EXPECT_EQ(one.doc_mut().error(), EngineError::no_document());
}

TEST(Session, ChangingDocumentsEndsTheMergePreview) {
  Session s(test::test_registry());
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  // This reference is used up to the next `add_document` and not after it, because adding may move
  // the documents in memory. Later checks go through `s.docs[0]` again.
  DocState& d = s.docs[0];
  const DocPtr original = d.document;
  ASSERT_TRUE(s.execute("data.preview", js("{}")));
  // The number is taken after the preview has started, so the check below measures the end of the
  // preview alone: it puts the original document back and counts as one change.
  const std::uint64_t revision = d.revision;
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  EXPECT_FALSE(s.docs[0].merge_preview);
  EXPECT_EQ(s.docs[0].document, original);
  EXPECT_EQ(s.docs[0].revision, revision + 1);

  // Activating another document and closing the active one end it too.
  ASSERT_TRUE(s.execute("data.preview", js("{}")));
  s.set_active(0);
  EXPECT_FALSE(s.docs[1].merge_preview);
  ASSERT_TRUE(s.execute("data.preview", js("{}")));
  // The pointer is copied out before the close, as the state that holds it is gone afterwards.
  // That it is set shows that a preview was really running when the document was closed.
  const DocPtr kept = s.docs[0].merge_kept;
  s.close_document(0);
  EXPECT_EQ(s.docs.size(), 1u);
  EXPECT_TRUE(kept);
}

// A change that opens or closes documents moves the list under the edit: the edit lands on the
// document it was made from, found again by its uid, and fails with no document once that one is
// closed, installing nothing.
TEST(Session, EditFindsItsDocumentAgainAfterTheChange) {
  Session s(test::test_registry());
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  const std::uint64_t uid = s.active_doc()->uid;
  // The eight additions happen while the edit is under way. They make the list grow and leave the
  // last new document active, so neither an old address nor the active index would lead back to
  // the document being edited.
  ASSERT_TRUE(s.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    for (int i = 0; i < 8; ++i) s.add_document(DocState(test::pages_document(1), std::nullopt));
    doc.title = "changed";
    return {};
  }));
  ASSERT_EQ(s.docs.size(), 9u);
  EXPECT_EQ(s.docs[0].uid, uid);
  EXPECT_EQ(s.docs[0].document->title, "changed");
  // A new document has revision 1, so 2 means that the edit was installed exactly once.
  EXPECT_EQ(s.docs[0].revision, 2u);
  for (std::size_t i = 1; i < s.docs.size(); ++i) {
    EXPECT_NE(s.docs[i].document->title, "changed") << i;
    EXPECT_EQ(s.docs[i].revision, 1u) << i;
  }

  // The additions left the last document active, so the first has to be activated again for the
  // next edit to start from it.
  s.set_active(0);
  const auto closed = s.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    // The change closes the very document it works on and then still writes to `doc`, so `doc` has
    // to stay valid until the function returns, whatever happens to the list.
    s.close_document(0);
    doc.title = "closed";
    return {};
  });
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), EngineError::no_document());
  // Of nine documents the edited one is gone. It was the one with revision 2, so every remaining
  // document must still be at 1.
  ASSERT_EQ(s.docs.size(), 8u);
  for (const DocState& d : s.docs) {
    EXPECT_NE(d.document->title, "closed");
    EXPECT_EQ(d.revision, 1u);
  }
}

TEST(Session, DocumentTitle) {
  namespace fs = std::filesystem;
  // The title is the last part of the path. A path that ends in a slash has none, and ".." is not
  // taken as a name, so both give the same title as a document without a path. A byte that is not
  // valid UTF-8 is shown as the replacement character U+FFFD, whose bytes are EF BF BD, while the
  // valid "é" passes unchanged.
  const struct {
    std::optional<fs::path> path;
    std::string title;
  } cases[] = {
      {std::nullopt, "Untitled"},
      {fs::path("/home/a/Report.quorvel"), "Report.quorvel"},
      {fs::path("Report"), "Report"},
      {fs::path("/home/a/.."), "Untitled"},
      {fs::path("/home/a/"), "Untitled"},
      {fs::path("/"), "Untitled"},
      {fs::path("/home/caf\xC3\xA9.quorvel"), "caf\xC3\xA9.quorvel"},
      {fs::path("/home/bad\xFF.quorvel"), "bad\xEF\xBF\xBD.quorvel"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocState(test::pages_document(1), c.path).title(), c.title) << (c.path ? c.path->string() : "none");
  }
}

TEST(Session, NewSessionState) {
  // This session is made without a registry argument, unlike most others in these tests, and so
  // starts from the defaults throughout.
  Session s;
  EXPECT_EQ(s.tool->id(), "selection");
  EXPECT_FALSE(s.active);
  EXPECT_TRUE(s.prefs.smart_text_reflow);
  ASSERT_EQ(s.prefs.autocorrect_list.size(), 12u);
  EXPECT_EQ(s.prefs.autocorrect_list.front(), (AutocorrectPair{"teh", "the"}));
  EXPECT_EQ(s.prefs.autocorrect_list.back(), (AutocorrectPair{"alot", "a lot"}));
  DocState d(test::pages_document(2), std::nullopt);
  EXPECT_EQ(d.revision, 1u);
  // A new document equals its saved state, so it starts without unsaved changes.
  EXPECT_EQ(d.document, d.saved);
  EXPECT_EQ(d.active_layer, LayerId{1});
  EXPECT_EQ(d.history.limit, 1000u);
  // The first layer becomes the active one when there is one; a bare document has none, and the
  // value stays empty rather than naming a layer that doesn't exist.
  EXPECT_EQ(DocState(Document(), std::nullopt).active_layer, std::nullopt);
}

TEST(Checks, Refusals) {
  Session s(test::test_registry());
  using C = CheckResult (*)(const Session&);
  // All four checks have the same signature, so one loop can show that a missing document is
  // reported before anything about the selection.
  const C all[] = {checks::has_doc, checks::has_selection, checks::has_text, checks::has_text_or_frames};
  for (const C c : all) EXPECT_EQ(c(s).error(), "no document open");
  EXPECT_TRUE(checks::always(s));

  s.add_document(DocState(test::pages_document(2), std::nullopt));
  DocState& d = *s.active_doc();
  EXPECT_TRUE(checks::has_doc(s));
  // With a document but an empty selection each check gives its own reason.
  EXPECT_EQ(checks::has_selection(s).error(), "nothing selected");
  EXPECT_EQ(checks::has_text(s).error(), "no text insertion point");
  EXPECT_EQ(checks::has_text_or_frames(s).error(), "select text or a text frame");

  // A caret alone is text, not a selected object.
  d.selection.text = TextSel{StoryId{9}, 0, 0, std::nullopt, std::nullopt};
  EXPECT_EQ(checks::has_selection(s).error(), "nothing selected");
  EXPECT_TRUE(checks::has_text(s));
  EXPECT_TRUE(checks::has_text_or_frames(s));

  // A rectangle is not a text frame, nor is an id that names nothing.
  d.selection = {};
  // `has_selection` counts the ids and doesn't look them up, so it passes even with 555 in the
  // list. The check for text frames does look at the items.
  d.selection.items = {ItemId{100}, ItemId{555}};
  EXPECT_TRUE(checks::has_selection(s));
  EXPECT_EQ(checks::has_text_or_frames(s).error(), "select text or a text frame");
  // Item 101 is turned into a text frame through an edit, as the other checks need the plain
  // items. The edit opens no document, so `d` may still be used after it.
  ASSERT_TRUE(s.edit([](Document& doc, Selection&) -> EngineResult<void> {
    doc.item_mut(ItemId{101})->content = TextFrame{StoryId{9}, {}};
    return {};
  }));
  // The id that names nothing stands first, so the check has to go past it. One text frame in the
  // list is enough.
  d.selection.items = {ItemId{555}, ItemId{101}};
  EXPECT_TRUE(checks::has_text_or_frames(s));
}

TEST(Params, Targets) {
  Session s(test::test_registry());
  // The first three calls work without a document, since the targets come from the parameters and
  // aren't looked up.
  EXPECT_EQ(cmd::targets(s, js(R"({"ids": []})")), std::vector<ItemId>{});
  // Entries that are no ids are passed over, not refused, so 4 and 5 remain.
  EXPECT_EQ(cmd::targets(s, js(R"({"ids": [4, "x", 5]})")), (std::vector<ItemId>{ItemId{4}, ItemId{5}}));
  EXPECT_EQ(cmd::targets(s, js(R"({"id": 4})")), std::vector<ItemId>{ItemId{4}});
  // A string is no id, so the call falls back to the selection, and that needs a document. The
  // same fallback serves empty parameters and parameters that are no object, as the two checks
  // after the selection is set show.
  EXPECT_EQ(cmd::targets(s, js(R"({"id": "4"})")).error(), EngineError::no_document());
  s.add_document(DocState(test::pages_document(1), std::nullopt));
  s.active_doc()->selection.items = {ItemId{100}};
  EXPECT_EQ(cmd::targets(s, js(R"({})")), std::vector<ItemId>{ItemId{100}});
  EXPECT_EQ(cmd::targets(s, js(R"(7)")), std::vector<ItemId>{ItemId{100}});
  // An empty "ids" is an empty target list, yet names no targets for the waiver.
  CommandSpec spec;
  spec.params = "{ids?}";
  EXPECT_EQ(cmd::named_targets(spec, js(R"({"ids": []})")), std::nullopt);
}

TEST(Params, SpreadParam) {
  // An absent `spread`, or parameters that are no object, mean document spread 0, but a `spread`
  // that is present and null is refused. In the object form `kind` is checked before `index`, so
  // `{"index": 2}` complains about the kind. The kind is case-sensitive: "Doc" is not "doc".
  const struct {
    std::string_view params;
    std::optional<SpreadRef> spread;
    std::string_view error;
  } cases[] = {
      {R"({})", SpreadRef::doc(0), ""},
      {R"([1])", SpreadRef::doc(0), ""},
      {R"({"spread": 3})", SpreadRef::doc(3), ""},
      {R"({"spread": -1})", std::nullopt, "invalid parameters for `x.y`: `spread` must be a non-negative integer"},
      {R"({"spread": 1.5})", std::nullopt, "invalid parameters for `x.y`: `spread` must be a non-negative integer"},
      {R"({"spread": {"kind": "parent", "index": 0}})", SpreadRef::parent(0), ""},
      {R"({"spread": {"kind": "doc", "index": 4}})", SpreadRef::doc(4), ""},
      {R"({"spread": {"index": 2}})", std::nullopt, "invalid parameters for `x.y`: `spread.kind` must be `doc` or `parent`"},
      {R"({"spread": {"kind": "Doc", "index": 2}})", std::nullopt,
       "invalid parameters for `x.y`: `spread.kind` must be `doc` or `parent`"},
      {R"({"spread": {"kind": "doc"}})", std::nullopt, "invalid parameters for `x.y`: missing `spread.index`"},
      {R"({"spread": {"kind": "doc", "index": -2}})", std::nullopt,
       "invalid parameters for `x.y`: `spread.index` must be a non-negative integer"},
      {R"({"spread": null})", std::nullopt,
       "invalid parameters for `x.y`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
      {R"({"spread": "1"})", std::nullopt,
       "invalid parameters for `x.y`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
      {R"({"spread": [1]})", std::nullopt,
       "invalid parameters for `x.y`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
      {R"({"spread": true})", std::nullopt,
       "invalid parameters for `x.y`: `spread` must be a non-negative integer or {kind: doc|parent, index}"},
  };
  for (const auto& c : cases) {
    // The name "x.y" belongs to no command; it is passed in so that the messages can be seen to
    // carry it.
    const auto r = cmd::spread_param(js(c.params), "x.y");
    // A row with a spread expects success and one without expects the error text, so the empty
    // `error` of the good rows is never compared.
    if (c.spread) {
      ASSERT_TRUE(r) << c.params << ": " << r.error().message();
      EXPECT_EQ(*r, *c.spread) << c.params;
    } else {
      ASSERT_FALSE(r) << c.params;
      EXPECT_EQ(r.error().message(), c.error);
    }
  }
}

TEST(Registry, CommandsListing) {
  Session s;
  const std::vector<CommandInfo> all = s.commands();
  // The listing has one entry per command, those that can't run included, so the loop below covers
  // the whole registry.
  ASSERT_EQ(all.size(), command_specs().size());
  // A command is judged by the first group it fits: undo and redo, those that need no document,
  // those with a need of their own, and then the rest. The order matters, as each group ends with
  // `continue` and the last one expects a disabled command.
  for (const CommandInfo& info : all) {
    // Without a document nothing but the polygon settings runs; of the commands that exist, those written in the registry and
    // most text and object commands have no handler yet.
    static const std::set<std::string_view> kBuilt = {
        "document.inspect", "document.history",
        "select.firstAbove", "select.nextAbove", "select.nextBelow", "select.lastBelow", "select.container",
        "select.content", "select.nextInGroup", "select.previousInGroup", "object.convertShape",
        "layout.overrideParentItems", "layout.removeOverrides", "layout.detachAll", "object.caption",
        "find.objects", "find.changeObjects", "find.find", "find.change", "find.next",
        "note.new", "note.edit", "note.delete", "note.convertToText", "note.list",
        "variables.list", "variables.define", "variables.delete", "variables.insert",
        "xml.tags", "xml.newTag", "xml.deleteTag", "xml.tagText", "xml.tag", "xml.mapStyle", "xml.structure",
        "file.exportXml", "xml.loadDtd", "file.importXml",
        "object.qrCode", "object.clippingPath", "type.onPath", "type.pathOptions", "type.createOutlines", "object.gradientFeather",
        "text.placeCaret", "text.extendTo", "text.release", "text.selectWord", "text.selectAt", "text.select",
        "text.delete", "text.move", "story.setText", "story.replaceRange", "text.exitToFrame", "story.get", "text.insert", "type.char",
        "type.underline", "type.allCaps", "type.selectionAttrs", "text.selectSentence", "text.selectParagraph",
        "text.selectStory", "story.setDirection", "type.storyDirection", "type.para", "type.align", "type.alignLeft",
        "type.alignCenter", "type.alignRight", "type.justify", "object.matchAttributes", "object.lock",
        "swatch.create", "swatch.addToSwatches", "object.color", "object.gradient",
        "swatch.addUnnamed", "swatch.delete", "ink.list", "ink.options", "swatch.newColorGroup", "swatch.moveToGroup",
        "swatch.ungroupColorGroup", "swatch.renameColorGroup", "swatch.load", "swatch.save", "color.sample",
        "object.unlockAll", "object.hide", "object.showAll", "object.setFlags", "object.swapFillStroke",
        "object.defaultFillStroke", "object.findByLabel", "object.setLayer", "object.arrange",
        "object.stroke", "object.opacity", "object.dropShadow", "object.innerShadow", "object.outerGlow",
        "object.exportOptions", "object.innerGlow", "object.bevel", "object.satin", "object.directionalFeather",
        "object.feather", "object.textFrameOptions", "object.cornerOptions", "object.textWrap", "object.rename",
        "object.primaryTextFrame", "object.attributes", "object.globalLight", "object.label", "object.altText",
        "object.transparencyGroup",
        "object.bringToFront", "object.bringForward", "object.sendBackward", "object.sendToBack", "object.group",
        "object.ungroup", "object.fill",
        "object.content", "object.fit", "object.fittingOptions", "frame.create", "line.create",
        "frame.grid", "transform.clear", "transform.move", "transform.resize", "transform.rotate",
        "transform.scale", "transform.shear", "transform.flip", "transform.set", "transform.info", "transform.again",
        "object.align", "object.distribute", "gap.move", "edit.stepAndRepeat", "table.placeGraphic", "table.textCell",
        "path.create", "path.appendAnchor", "path.setAnchor", "path.reverse",
        "path.close", "path.moveAnchors", "path.addAnchor", "path.deleteAnchor", "path.convertAnchor", "path.erase",
        "path.smooth", "object.makeCompoundPath", "object.releaseCompoundPath", "object.pathfinder", "path.split",
        "file.exportPdf", "style.paragraph.apply", "style.character.apply",
        "style.paragraph.create", "style.paragraph.edit", "style.paragraph.delete", "style.character.create",
        "style.character.edit", "file.save", "file.saveAs", "file.saveACopy", "file.revert", "file.serialize",
        "file.close", "file.activate", "snippet.export", "place.styles", "file.exportIdml", "snippet.place", "place.load",
        "place.drop", "file.place", "selection.set", "selection.toggle", "edit.selectAll",
        "edit.deselectAll", "edit.clear", "edit.copy", "edit.cut", "layout.pages.insert", "layout.pages.delete",
        "layout.pages.move", "layout.pages.duplicateSpread", "layout.pages.toSpread", "layout.spreadShuffle",
        "layout.rotateSpreadView", "layout.selectPage", "layout.pages.applyParent", "layout.parents.new",
        "layout.parents.edit", "anchored.insert", "anchored.options", "anchored.release", "anchored.list",
        "guide.add", "guide.move", "guide.delete", "guide.deleteAll", "guide.list", "layout.createGuides",
        "layout.section", "layer.move", "layer.selectItems", "layer.new", "layer.set", "layer.delete", "layer.merge",
        "layer.deleteUnused", "layer.others", "layer.activate", "layout.documentSetup", "layout.pageSize",
        "layout.pageOptions", "layout.marginsAndColumns", "liquid.pageRule", "liquid.object", "guide.liquid",
        "layout.createAlternate", "story.placeAndLink", "story.links", "story.updateLink", "story.unlink",
        "table.insert", "table.convertFromText", "table.convertToText", "table.delete", "table.get",
        "table.select", "table.selectTable", "table.selectRow", "table.selectColumn", "table.nextCell",
        "table.prevCell", "table.insertRow", "table.insertRowAbove", "table.insertRowBelow", "table.insertColumn",
        "table.insertColumnLeft", "table.insertColumnRight", "table.deleteRow", "table.deleteColumn",
        "table.moveRow", "table.moveColumn", "table.setRowHeight", "table.setColumnWidth",
        "table.distributeColumns", "table.distributeRows", "table.sortRows",
        "table.setCell", "table.merge", "table.unmerge", "table.splitHorizontally", "table.splitVertically",
        "table.dropCells", "table.options", "style.cell.create", "style.cell.apply", "style.cell.edit",
        "style.table.create", "style.table.apply", "style.table.edit",
        "edit.paste", "edit.pasteWithoutFormatting", "edit.pasteInPlace", "edit.pasteInto", "edit.duplicate",
        "text.thread", "text.unthread", "text.removeFromThread", "document.preferences",
        "edit.transparencyBlendSpace", "footnote.options", "endnote.options", "footnote.insert", "footnote.list",
        "footnote.setText", "footnote.delete", "footnote.goToReference", "endnote.insert", "endnote.edit",
        "endnote.delete", "endnote.list",
        "type.bold", "type.italic", "type.sizeUp", "type.sizeDown", "type.fillWithPlaceholder", "type.changeCase",
        "type.swapFillStroke", "type.openType", "type.tateChuYoko", "type.ruby", "type.kenten", "type.warichu",
        "style.breakLink", "font.list", "font.replace", "list.define", "list.delete", "math.insert", "math.svg", "file.print",
        "style.list", "style.group", "style.exportTag", "style.compositeFont.list", "style.compositeFont.set",
        "style.object.create", "style.object.apply", "strokeStyle.list", "strokeStyle.new", "strokeStyle.delete",
        "file.exportEpub", "file.exportFixedEpub", "file.exportHtml", "file.exportText", "file.printBooklet", "file.package",
        "object.pdfLayers", "object.layerOptions", "links.list", "links.relink", "links.relinkFolder",
        "links.update", "links.embed", "links.goTo", "links.copyTo", "toc.generate", "toc.entries", "index.addReference", "index.list", "index.generate",
        "preflight.run", "changes.track", "changes.list", "changes.accept", "changes.reject", "changes.acceptAll",
        "changes.rejectAll", "condition.list", "condition.new", "condition.options", "condition.delete",
        "condition.apply",
        "xref.insert", "anchor.create", "xref.list", "anchor.list", "xref.formats", "xref.defineFormat", "xref.setFormat",
        "spelling.check", "hyphenation.addException", "hyphenation.removeException",
        "hyphenation.list", "spelling.setWords", "spelling.words", "spelling.addWord", "spelling.change",
        "hyperlink.create", "hyperlink.delete", "hyperlink.list", "hyperlink.edit", "hyperlink.goToSource",
        "bookmark.rename", "bookmark.add", "bookmark.delete", "bookmark.list",
        "article.list", "article.new", "article.add", "article.remove", "article.options", "article.delete",
        "button.set", "button.clear", "form.set", "form.clear", "form.list", "button.list",
        "data.source.select", "data.source.update", "data.source.remove", "data.fields", "data.placeholder.add",
        "data.placeholder.remove", "data.options", "data.preview", "data.preview.stop", "data.merge",
        "states.create", "states.list", "states.show", "states.rename", "states.release",
        "page.transition", "page.transitions", "media.options", "media.get", "library.add", "library.place",
        "conveyor.collect", "conveyor.place"};
    // Undo and redo give what they lack, a document included, as the history being empty.
    if (info.id == "edit.undo" || info.id == "edit.redo") {
      EXPECT_FALSE(info.enabled);
      EXPECT_EQ(info.disabled_reason, info.id == "edit.undo" ? "nothing to undo" : "nothing to redo");
      continue;
    }
    // The polygon settings are the session's, not a document's; the commands that make, open and
    // recover documents, the document listing, the help links, the tool commands, scripts and the
    // process-wide colour settings need none.
    static const std::set<std::string_view> kNoDocument = {"document.list", "app.links", "tool.select", "tool.list",
        "tool.polygonSettings", "file.new", "file.newSample", "file.presets", "file.open", "file.openBytes",
        "file.recovery.list", "file.recovery.save", "file.recovery.open", "file.openIdml", "prefs.set",
        "script.run", "file.printers", "color.settings", "color.loadProfile", "color.convert", "book.new", "book.open",
        "library.new", "library.open", "conveyor.list", "conveyor.clear"};
    // These commands must be enabled and carry no reason at all, since a reason next to an enabled
    // command would contradict it.
    if (kNoDocument.contains(info.id)) {
      EXPECT_TRUE(info.enabled);
      EXPECT_EQ(info.disabled_reason, std::nullopt);
      continue;
    }
    // Commands that need more than a document say what they need.
    static const std::map<std::string_view, std::string_view> kNeeds = {
        {"toc.update", "the document has no table of contents"}, {"index.update", "the document has no index"},
        {"book.close", "no book open"}, {"book.add", "no book open"}, {"book.remove", "no book open"},
        {"book.styleSource", "no book open"}, {"book.list", "no book open"}, {"book.paginate", "no book open"},
        {"book.syncStyles", "no book open"}, {"book.exportPdf", "no book open"},
        {"library.list", "no library open"}, {"library.json", "no library open"}, {"library.remove", "no library open"},
        {"library.close", "no library open"},
        {"xml.deleteDtd", "no DTD loaded"}, {"xml.validate", "load a DTD first"}};
    // The lookup gives the reason each command has to report. It comes before the general case,
    // which would expect "no document open" or "not available yet" here.
    if (const auto need = kNeeds.find(info.id); need != kNeeds.end()) {
      EXPECT_FALSE(info.enabled) << info.id;
      EXPECT_EQ(info.disabled_reason, need->second) << info.id;
      continue;
    }
    // A command that gains a handler and needs a document has to be added to `kBuilt`; otherwise
    // "not available yet" is still expected of it and the test fails with its id.
    const bool built = kBuilt.contains(info.id);
    EXPECT_FALSE(info.enabled) << info.id;
    EXPECT_EQ(info.disabled_reason, built ? "no document open" : "not available yet") << info.id;
  }
  // The listing of a registry whose commands exist.
  Session t(test::test_registry());
  const std::vector<CommandInfo> mine = t.commands();
  ASSERT_EQ(mine.size(), test::test_registry().size());
  // The first two entries are compared by position, so the listing has to keep the order of the
  // registry. One needs nothing and is enabled, the other needs a document and says so.
  EXPECT_EQ(mine[0].id, "test.noop");
  EXPECT_TRUE(mine[0].enabled);
  EXPECT_EQ(mine[0].disabled_reason, std::nullopt);
  EXPECT_EQ(mine[1].id, "test.edit");
  EXPECT_FALSE(mine[1].enabled);
  EXPECT_EQ(mine[1].disabled_reason, "no document open");
}

// The listing as the control channel sends it, checked by jq: an array of objects with exactly the
// seven keys.
TEST(Registry, CommandsAsJsonPassJq) {
  // The first round lists the program's commands and the second the test registry, so the form is
  // checked for both.
  for (const bool own : {false, true}) {
    Session real;
    Session mine(test::test_registry());
    const Session& s = own ? mine : real;
    json::Writer w(json::Layout::compact);
    w.begin_array();
    // Each entry writes its own object, and the writer around it supplies the array.
    for (const CommandInfo& info : s.commands()) info.write(w);
    w.end_array();
    // Finishing consumes the writer, so `w` is not used after this line. The result is empty if
    // the text can't be written, which is why it is checked before use.
    const auto text = std::move(w).finish();
    ASSERT_TRUE(text);
    // The process id keeps test processes that run at the same time from writing to the same file.
    // Both rounds use the same name, which works because the file is removed at the end of each.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("quorvel-commands-" + std::to_string(::getpid()) + ".json");
    {
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_TRUE(f);
      std::fwrite(text->data(), 1, text->size(), f);
      // The file is closed before jq starts, as buffered text might not have reached the disk
      // otherwise.
      std::fclose(f);
    }
    // With `-e` jq exits with 0 only if the last result is neither false nor null, so the
    // condition becomes the exit status. `keys_unsorted` keeps the keys as they were written, so
    // their order is checked as well as their names. The second half demands that a command is
    // enabled exactly when its reason is null. An empty array is refused, because `all` would be
    // true for it.
    const std::string jq =
        "jq -e 'type == \"array\" and length > 0 and all(.[]; (keys_unsorted == [\"id\", \"label\", \"menu\", "
        "\"shortcut\", \"params\", \"enabled\", \"disabled_reason\"]) and (.enabled == (.disabled_reason == "
        "null)))' " +
        file.string() + " >/dev/null";
    // This needs jq to be installed, since a shell that can't find it also returns a status other
    // than 0. The check is an EXPECT, so the file is removed even when it fails.
    EXPECT_EQ(std::system(jq.c_str()), 0) << *text;
    std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace qv
