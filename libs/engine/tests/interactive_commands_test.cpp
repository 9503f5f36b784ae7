// Hyperlinks and bookmarks through the session over the program's registry: making links from text,
// frames and id lists, their destinations and names, editing, deleting, listing and selecting their
// sources; adding, renaming, deleting and listing bookmarks; refusals, undo and redo, a link whose text
// is deleted or whose range lies past its text, saving and reopening, and what PDF export makes of them.
#include <gtest/gtest.h>
#include <poppler.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "creation_fixture.hpp"
#include "engine/registry.hpp"
#include "interactive_fixture.hpp"
#include "format/container.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace interactive_test {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// The text command tests' document (frames 10, 20, 30, 40, 41, 50 on the first page; story 1 "Hello
// world" in frame 10) with two more single-page spreads, and story 7 "Loose", which no frame shows.
Document links_document() {
  // Each added spread has one page, so the document has three pages: page 3 is the last valid one
  // and page 4 the first that does not exist. Ids are handed out from 1001 on this document, which
  // the expected answers below rely on.
  Document doc = test::text_document();
  doc.spreads.push_back(share(compose::test::spread_of(1, {}, 3)));
  doc.spreads.push_back(share(compose::test::spread_of(1, {}, 4)));
  compose::test::add_story(doc, compose::test::story_of(7, "Loose", {}));
  return doc;
}

// Keeps the ids in the given order and does not look them up. The order matters: links made from
// several frames get their ids in it.
Selection items(std::vector<std::uint64_t> ids) {
  Selection s;
  for (const std::uint64_t id : ids) s.items.push_back(ItemId{id});
  return s;
}

// Offsets are stored as given, so `anchor` may lie after `focus`, as in a selection dragged
// backwards. With equal offsets it is a caret, and `ids` adds selected items beside the text.
Selection text(std::uint64_t story, std::uint64_t anchor, std::uint64_t focus, std::vector<std::uint64_t> ids = {}) {
  Selection s = items(std::move(ids));
  s.text = TextSel{StoryId{story}, anchor, focus, std::nullopt, std::nullopt};
  return s;
}

using test::interactive::outcome;
using test::interactive::page_of;
using test::interactive::Steps;

TEST(HyperlinkCommands, CreateEditDeleteAndTheirRefusals) {
  // Each case runs its steps in turn on a new session. `want` is the answers, refusals included,
  // joined by " | ", with the output of the list command at the end, so a refused step also has to
  // show that it left the links alone.
  struct Case {
    const char* what;
    Selection selection;
    Steps steps;
    const char* want;
  };
  // Pages are counted from 1 in the parameters and from 0 in the document: page 2 is stored as 1,
  // page 7 as 6, and 0 is taken as 1 and stored as 0. A default name is the address, or "Page "
  // with the stored value plus one. A text source is stored with the smaller offset first, so 11
  // and 6 become start 6 and end 11. In `ids` the entries -1, "40" and 3.0 are passed over, and 41
  // and 999 give links 1001 and 1002, though no item 999 exists.
  const Case cases[] = {
      {"a URL wins over a page; the name is the address; the text source from the smaller offset",
       text(1, 11, 6), {{"hyperlink.create", R"({"url": "https://example.org/", "page": 2})"}},
       R"({"ids":[1001]} | [{"dest":{"kind":"url","value":"https://example.org/"},"id":1001,)"
       R"("name":"https://example.org/","source":{"end":11,"kind":"text","start":6,"story":1}}])"},
      {"a URL that is no string gives way to the e-mail address",
       items({40}), {{"hyperlink.create", R"({"url": 5, "email": "ed@example.org"})"}},
       R"({"ids":[1001]} | [{"dest":{"kind":"email","value":"ed@example.org"},"id":1001,)"
       R"("name":"ed@example.org","source":{"id":40,"kind":"item"}}])"},
      {"pages 0 and 1 both lead to the first page; page 7 of three pages is kept; page 3 is index 2",
       items({40}),
       {{"hyperlink.create", R"({"page": 0})"}, {"hyperlink.create", R"({"page": 1})"},
        {"hyperlink.create", R"({"page": 7})"}, {"hyperlink.create", R"({"page": 3, "name": ""})"}},
       R"({"ids":[1001]} | {"ids":[1002]} | {"ids":[1003]} | {"ids":[1004]} | )"
       R"([{"dest":{"kind":"page","value":0},"id":1001,"name":"Page 1","source":{"id":40,"kind":"item"}},)"
       R"({"dest":{"kind":"page","value":0},"id":1002,"name":"Page 1","source":{"id":40,"kind":"item"}},)"
       R"({"dest":{"kind":"page","value":6},"id":1003,"name":"Page 7","source":{"id":40,"kind":"item"}},)"
       R"({"dest":{"kind":"page","value":2},"id":1004,"name":"","source":{"id":40,"kind":"item"}}])"},
      {"three frames give three links with consecutive ids, one name and one destination",
       items({41, 10, 40}), {{"hyperlink.create", R"({"page": 2, "name": "Next"})"}},
       R"({"ids":[1001,1002,1003]} | )"
       R"([{"dest":{"kind":"page","value":1},"id":1001,"name":"Next","source":{"id":41,"kind":"item"}},)"
       R"({"dest":{"kind":"page","value":1},"id":1002,"name":"Next","source":{"id":10,"kind":"item"}},)"
       R"({"dest":{"kind":"page","value":1},"id":1003,"name":"Next","source":{"id":40,"kind":"item"}}])"},
      {"a caret beside a selected frame links the frame",
       text(1, 3, 3, {10}), {{"hyperlink.create", R"({"url": "u"})"}},
       R"({"ids":[1001]} | [{"dest":{"kind":"url","value":"u"},"id":1001,"name":"u","source":{"id":10,"kind":"item"}}])"},
      {"`ids` in place of the selection: its unsigned integers in order, looked up nowhere",
       text(1, 0, 5), {{"hyperlink.create", R"({"url": "u", "ids": [41, -1, "40", 3.0, 999]})"}},
       R"({"ids":[1001,1002]} | [{"dest":{"kind":"url","value":"u"},"id":1001,"name":"u","source":{"id":41,"kind":"item"}},)"
       R"({"dest":{"kind":"url","value":"u"},"id":1002,"name":"u","source":{"id":999,"kind":"item"}}])"},
      {"refusals: no destination and a page that is no whole number (before the selection is looked at), a "
       "caret alone, an empty `ids`",
       text(1, 3, 3),
       {{"hyperlink.create", R"({"url": null, "email": 1, "page": null})"}, {"hyperlink.create", R"({"page": -1})"},
        {"hyperlink.create", R"({"page": 1.5})"}, {"hyperlink.create", R"({"url": "u"})"},
        {"hyperlink.create", R"({"url": "u", "ids": [-2]})"}},
       "invalid parameters for `hyperlink.create`: give `url`, `email` or `page` | invalid parameters for "
       "`hyperlink.create`: `page` must be an integer page number counted from 1 | invalid parameters for "
       "`hyperlink.create`: `page` must be an integer page number counted from 1 | invalid parameters for "
       "`hyperlink.create`: select text or frames first | invalid parameters for `hyperlink.create`: select text "
       "or frames first | []"},
      {"an empty `ids` with frames selected", items({10}), {{"hyperlink.create", R"({"url": "u", "ids": []})"}},
       "invalid parameters for `hyperlink.create`: select text or frames first | []"},
      {"edit: the name alone keeps the destination, the address alone the name derived from the old one",
       items({40}),
       {{"hyperlink.create", R"({"url": "https://a/"})"}, {"hyperlink.edit", R"({"id": 1001, "name": "Site"})"},
        {"hyperlink.edit", R"({"id": 1001, "email": "x@y"})"}, {"hyperlink.edit", R"({"id": 1001})"},
        {"hyperlink.edit", R"({"id": 1001, "page": 0, "name": 3})"}},
       R"({"ids":[1001]} | null | null | null | null | )"
       R"([{"dest":{"kind":"page","value":0},"id":1001,"name":"Site","source":{"id":40,"kind":"item"}}])"},
      {"edit: a page written 2.0 is page 2; a fraction, a negative, a text or a page past 2^64 is refused and "
       "changes nothing, the name beside it included; a null page is none",
       items({40}),
       {{"hyperlink.create", R"({"url": "u"})"}, {"hyperlink.edit", R"({"id": 1001, "page": 2.0})"},
        {"hyperlink.edit", R"({"id": 1001, "page": 1.5, "name": "x"})"}, {"hyperlink.edit", R"({"id": 1001, "page": -1})"},
        {"hyperlink.edit", R"({"id": 1001, "page": "3"})"}, {"hyperlink.edit", R"({"id": 1001, "page": 1e20})"},
        {"hyperlink.edit", R"({"id": 1001, "page": null, "name": "N"})"}},
       "{\"ids\":[1001]} | null | invalid parameters for `hyperlink.edit`: `page` must be an integer page number "
       "counted from 1 | invalid parameters for `hyperlink.edit`: `page` must be an integer page number counted "
       "from 1 | invalid parameters for `hyperlink.edit`: `page` must be an integer page number counted from 1 | "
       "invalid parameters for `hyperlink.edit`: `page` must be an integer page number counted from 1 | null | "
       R"([{"dest":{"kind":"page","value":1},"id":1001,"name":"N","source":{"id":40,"kind":"item"}}])"},
      {"edit and delete refusals; deleting an unknown id is no error",
       items({40}),
       {{"hyperlink.create", R"({"url": "u"})"}, {"hyperlink.edit", R"({"name": "n"})"},
        {"hyperlink.edit", R"({"id": 1001.0, "name": "n"})"}, {"hyperlink.edit", R"({"id": 7, "name": "n"})"},
        {"hyperlink.delete", R"({"id": "1001"})"}, {"hyperlink.delete", R"({"id": 7})"}},
       "{\"ids\":[1001]} | invalid parameters for `hyperlink.edit`: missing id | invalid parameters for "
       "`hyperlink.edit`: missing id | invalid parameters for `hyperlink.edit`: no hyperlink 7 | invalid parameters "
       "for `hyperlink.delete`: missing id | null | "
       R"([{"dest":{"kind":"url","value":"u"},"id":1001,"name":"u","source":{"id":40,"kind":"item"}}])"},
      {"delete keeps the order of the rest", items({40, 41, 10}),
       {{"hyperlink.create", R"({"url": "u"})"}, {"hyperlink.delete", R"({"id": 1002})"}},
       R"({"ids":[1001,1002,1003]} | null | )"
       R"([{"dest":{"kind":"url","value":"u"},"id":1001,"name":"u","source":{"id":40,"kind":"item"}},)"
       R"({"dest":{"kind":"url","value":"u"},"id":1003,"name":"u","source":{"id":10,"kind":"item"}}])"},
  };
  for (const Case& c : cases) {
    // A session of its own for each case starts the ids at 1001 again and keeps links from one
    // case out of the next.
    auto s = session_on(links_document());
    s->active_doc()->selection = c.selection;
    EXPECT_EQ(outcome(*s, c.steps, "hyperlink.list"), c.want) << c.what;
    // Checked for the refusals and odd links too, such as one to page 7 of three or to item 999:
    // the document must still save.
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
  }
}

// A link keeps offsets into its story's own text, so text selected in a table cell or a footnote
// cannot carry one: those offsets would land on other characters of the story.
TEST(HyperlinkCommands, TextInACellOrFootnoteIsRefused) {
  auto s = session_on(links_document());
  // An ordinary range that could carry a link if it lay in the story's own text, so the refusal
  // can come only from the cell set on the next line.
  Selection sel = text(1, 0, 2);
  sel.text->cell = CellAddr::footnote(1);
  s->active_doc()->selection = sel;
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(run(*s, "hyperlink.create", R"({"url": "u"})"),
            "invalid parameters for `hyperlink.create`: text in a table cell or a footnote cannot carry a hyperlink");
  // The same snapshot, not just an equal one: a refusal makes no new document.
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_EQ(s->active_doc()->selection, sel);
}

TEST(HyperlinkCommands, UndoRedoAndTheCommandRecords) {
  auto s = session_on(links_document());
  s->active_doc()->selection = items({40});
  const DocPtr start = s->active_doc()->document;
  // Three commands make three undo steps, taken back below in reverse order, each under the label
  // of its command.
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "u"})"), R"({"ids":[1001]})");
  ASSERT_EQ(run(*s, "hyperlink.edit", R"({"id": 1001, "name": "n"})"), "null");
  ASSERT_EQ(run(*s, "hyperlink.delete", R"({"id": 1001})"), "null");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Delete Hyperlink"})");
  // The name is "n" again, not "u": undoing the deletion returns to the state after the edit, not
  // to the link as first made.
  EXPECT_EQ(doc_of(*s).hyperlinks.at(0).name, "n");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Hyperlink Options…"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"New Hyperlink…"})");
  // Compares the saved bytes, so that anything the commands had left behind in what a file holds
  // would show, not just a leftover link.
  EXPECT_EQ(test::creation::saved(doc_of(*s)), test::creation::saved(*start));
  // The id counter goes back with the document, so the link made again takes the same id.
  EXPECT_EQ(run(*s, "hyperlink.create", R"({"url": "u"})"), R"({"ids":[1001]})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"New Hyperlink…"})");
  EXPECT_EQ(run(*s, "edit.redo"), R"({"redone":"New Hyperlink…"})");
  EXPECT_EQ(doc_of(*s).hyperlinks.size(), 1u);

  // For all nine commands the answer without a document is the refusal about the document. Those
  // that need an id or an index do not complain about the missing parameter first, so availability
  // is decided before parameters are read.
  for (const char* name : {"hyperlink.create", "hyperlink.delete", "hyperlink.list", "hyperlink.edit",
                           "hyperlink.goToSource", "bookmark.rename", "bookmark.add", "bookmark.delete", "bookmark.list"}) {
    const CommandSpec* spec = find_command(name);
    ASSERT_NE(spec, nullptr) << name;
    EXPECT_FALSE(spec->shortcut) << name;
    Session none;
    EXPECT_EQ(run(none, name), "command `" + std::string(name) + "` is not available right now: no document open");
  }
  // Found without a check here because the loop above has already asserted that the name is
  // registered.
  const CommandSpec* create = find_command("hyperlink.create");
  EXPECT_EQ(create->label, "New Hyperlink…");
  EXPECT_EQ(create->menu, (std::vector<std::string_view>{"Type", "Hyperlinks & Cross-References"}));
  EXPECT_EQ(create->params, "{url? | email? | page? (1-based), name?, ids?} — from the selected text, or the selected frames");
  // Recorded but not undoable: going to a source changes the selection and not the document, so it
  // belongs in a replayed log but has nothing to undo.
  const CommandSpec* go = find_command("hyperlink.goToSource");
  EXPECT_TRUE(go->recorded);
  EXPECT_FALSE(go->undoable);
  // A listing changes nothing, so it stays out of the log.
  EXPECT_FALSE(find_command("bookmark.list")->recorded);
  EXPECT_EQ(find_command("bookmark.add")->params, "{name?, page? (1-based; default: current selection's page or 1)}");
}

// A delete or an edit that finds nothing to change makes no edit: the document stays the same
// object, the revision stays, and no empty step goes onto the undo list.
TEST(InteractiveCommands, ChangesOfNothingMakeNoUndoStep) {
  auto s = session_on(links_document());
  DocState& d = *s->active_doc();
  d.selection = items({40});
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "u"})"), R"({"ids":[1001]})");
  // Gives the document one bookmark, at index 0, so index 1 in the cases below is just past the
  // end.
  ASSERT_EQ(run(*s, "bookmark.add", "{}"), R"({"index":0})");
  // Covers an id or index that is not there and an edit that gives nothing to change. The last
  // index is the largest 64-bit value: a bounds check that added one to it would wrap round to 0.
  const struct {
    const char* command;
    const char* params;
    const char* want;
  } cases[] = {
      {"hyperlink.delete", R"({"id": 7})", "null"},
      {"hyperlink.edit", R"({"id": 1001})", "null"},
      {"hyperlink.edit", R"({"id": 7, "name": "n"})", "invalid parameters for `hyperlink.edit`: no hyperlink 7"},
      {"bookmark.delete", R"({"index": 1})", "null"},
      {"bookmark.delete", R"({"index": 18446744073709551615})", "null"},
  };
  for (const auto& c : cases) {
    // Holding the snapshot keeps its address from being used again, so equal addresses below prove
    // that the document was not replaced.
    const DocPtr before = d.document;
    const std::uint64_t revision = d.revision;
    const std::size_t steps = d.history.undo.size();
    EXPECT_EQ(run(*s, c.command, c.params), c.want) << c.command << " " << c.params;
    EXPECT_EQ(d.document.get(), before.get()) << c.command << " " << c.params;
    EXPECT_EQ(d.revision, revision) << c.command << " " << c.params;
    EXPECT_EQ(d.history.undo.size(), steps) << c.command << " " << c.params;
  }
  // Had any of the cases pushed an empty step, its label would come back here before that of the
  // bookmark.
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"New Bookmark"})");
}

TEST(HyperlinkCommands, GoToSourceReplacesTheSelection) {
  auto s = session_on(links_document());
  DocState& d = *s->active_doc();
  d.selection = text(1, 6, 11);
  // Four links in all: 1001 to text shown in frame 10, 1002 to a frame, 1003 to text that no frame
  // shows, and 1004 to an item that does not exist.
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "u"})"), R"({"ids":[1001]})");
  d.selection = items({40});
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"page": 2})"), R"({"ids":[1002]})");
  d.selection = text(7, 1, 3);
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"email": "e"})"), R"({"ids":[1003]})");
  // A link to an item the document does not have (ids are taken as given).
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "u", "ids": [999]})"), R"({"ids":[1004]})");

  // A busy selection, all of which goes.
  Selection busy = text(3, 1, 2, {41, 10});
  busy.key = ItemId{41};
  busy.page = 0;
  busy.anchors.push_back(SelectedAnchor{ItemId{41}, 0, 1});
  struct Case {
    const char* params;
    const char* want;
  };
  // The first answer names frame 10, which shows story 1. The third has no "frame", because story
  // 7 is in no frame, yet its text is selected all the same. The second holds the item and no
  // text.
  const Case cases[] = {
      {R"({"id": 1001})", R"({"content":false,"items":[],"text":{"anchor":6,"focus":11,"frame":10,"story":1}})"},
      {R"({"id": 1002})", R"({"content":false,"items":[40]})"},
      {R"({"id": 1003})", R"({"content":false,"items":[],"text":{"anchor":1,"focus":3,"story":7}})"},
  };
  for (const Case& c : cases) {
    // Set again for each case, so no case starts from what the one before selected.
    d.selection = busy;
    const std::uint64_t revision = d.revision;
    const std::size_t steps = d.history.undo.size();
    const DocPtr document = d.document;
    EXPECT_EQ(run(*s, "hyperlink.goToSource", c.params), "null") << c.params;
    // The whole selection is compared as text, so both the new source and the disappearance of the
    // busy parts are checked together.
    EXPECT_EQ(json::to_compact(json::to_value(d.selection)).value(), c.want) << c.params;
    // The revision rises by exactly one although the document is the same object: a view has to
    // redraw for a new selection as well.
    EXPECT_EQ(d.revision, revision + 1) << c.params;
    EXPECT_EQ(d.document, document) << c.params;
    EXPECT_EQ(d.history.undo.size(), steps) << c.params;
    EXPECT_EQ(s->command_log.last()->name, "hyperlink.goToSource") << c.params;
  }
  // Link 1004 was accepted when it was made, since ids are not looked up then; the missing item is
  // noticed here instead. A negative id counts as a missing one.
  for (const auto& [params, want] : std::vector<std::pair<const char*, const char*>>{
           {"{}", "missing id"}, {R"({"id": -1})", "missing id"}, {R"({"id": 5})", "no hyperlink 5"},
           {R"({"id": 1004})", "the item of hyperlink 1004 is gone"}}) {
    d.selection = busy;
    const std::uint64_t revision = d.revision;
    EXPECT_EQ(run(*s, "hyperlink.goToSource", params), "invalid parameters for `hyperlink.goToSource`: " + std::string(want));
    // A refused jump leaves the user's selection whole, rather than cleared in preparation for the
    // new one.
    EXPECT_EQ(d.selection, busy) << params;
    EXPECT_EQ(d.revision, revision) << params;
  }
}

// Deleting a link's whole text removes the link, and undo brings both back. A link whose range
// reaches past its story's end (as a file can hold it) still lists, saves and exports, and going to
// it selects text within the story, where typing works.
TEST(HyperlinkCommands, ALinkWhoseTextIsDeleted) {
  auto s = session_on(links_document());
  DocState& d = *s->active_doc();
  d.selection = text(1, 6, 11);
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "https://example.org/"})"), R"({"ids":[1001]})");
  // Kept as text to compare with the list after undo, so the link has to come back with the same
  // id, name and offsets.
  const std::string listed = run(*s, "hyperlink.list");
  // Runs from 2 to 11 and so covers the link's 6 to 11 entirely, leaving "He" of "Hello world".
  d.selection = text(1, 2, 11);
  ASSERT_EQ(run(*s, "text.delete"), "null");
  ASSERT_EQ(doc_of(*s).story(StoryId{1})->text, "He");
  EXPECT_EQ(run(*s, "hyperlink.list"), "[]");
  ASSERT_NE(run(*s, "edit.undo").find("undone"), std::string::npos);
  EXPECT_EQ(run(*s, "hyperlink.list"), listed);

  Document stale = doc_of(*s);
  // The story has 11 characters, so the end at 40 lies far outside it while the start at 6 is
  // still inside. The commands above do not make such a range, hence the direct change.
  stale.hyperlinks.front().source = StoryTextPlace{StoryId{1}, 6, 40};
  // Puts the altered copy in place of the snapshot without an undo step, as if the document had
  // been opened in this state.
  d.document = std::make_shared<const Document>(std::move(stale));
  // The list shows the stored end, 40, as it is; the range is cut only when it is used, as the
  // selection below shows.
  EXPECT_EQ(run(*s, "hyperlink.list"), R"([{"dest":{"kind":"url","value":"https://example.org/"},"id":1001,)"
                                       R"("name":"https://example.org/","source":{"end":40,"kind":"text","start":6,"story":1}}])");
  EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s)));
  EXPECT_EQ(run(*s, "hyperlink.goToSource", R"({"id": 1001})"), "null");
  // The end is brought back from 40 to 11, the story's length, so the selection covers "world".
  EXPECT_EQ(json::to_compact(json::to_value(d.selection)).value(),
            R"({"content":false,"items":[],"text":{"anchor":6,"focus":11,"frame":10,"story":1}})");
  // The typed letter replaces the selected 6 to 11, which leaves "Hello " and "y", and the caret
  // stands at 6 + 1 = 7. With an end of 40 left in the selection this edit would reach past the
  // text.
  EXPECT_EQ(run(*s, "text.insert", R"({"text": "y"})"), R"({"pos":7})");
  EXPECT_EQ(doc_of(*s).story(StoryId{1})->text, "Hello y");
  // Only success matters here, so the result is not decoded; the test at the end of the file reads
  // what an export holds.
  const EngineResult<json::Value> pdf = s->execute("file.exportPdf", json::Value(json::Object{}));
  EXPECT_TRUE(pdf) << (pdf ? "" : pdf.error().message());
}

TEST(BookmarkCommands, AddRenameDeleteAndTheirRefusals) {
  // Has no selection, unlike the case for links: the steps here run on whatever selection a new
  // session has, and the page defaults to the first.
  struct Case {
    const char* what;
    Steps steps;
    const char* want;
  };
  // The default name is the number of bookmarks plus one, so after two are added and one deleted
  // the next is "Bookmark 2" again. Names need not be unique, which is why commands use the index.
  // Adding keeps the blanks in " Intro " while renaming trims "  Start  " to "Start". A page past
  // the last is refused here, whereas a hyperlink to page 7 of three is kept. A name that is no
  // string, such as 4, gives the default name.
  const Case cases[] = {
      {"defaults: the first page, named by the count; page 0 is the first page; the last page is 3",
       {{"bookmark.add", "{}"}, {"bookmark.add", R"({"page": 0, "name": " Intro "})"},
        {"bookmark.add", R"({"page": 3, "name": 4})"}},
       R"({"index":0} | {"index":1} | {"index":2} | )"
       R"([{"name":"Bookmark 1","page":0},{"name":" Intro ","page":0},{"name":"Bookmark 3","page":2}])"},
      {"a page past the last, shown as given; 2.0 is page 2; a page that is no whole number is refused, a null "
       "one is none",
       {{"bookmark.add", R"({"page": 4})"}, {"bookmark.add", R"({"page": 18446744073709551615})"},
        {"bookmark.add", R"({"page": 2.0})"}, {"bookmark.add", R"({"page": -2})"},
        {"bookmark.add", R"({"page": 2.5})"}, {"bookmark.add", R"({"page": "2"})"},
        {"bookmark.add", R"({"page": null})"}},
       "invalid parameters for `bookmark.add`: no page 4 | invalid parameters for `bookmark.add`: no page "
       "18446744073709551615 | {\"index\":0} | invalid parameters for `bookmark.add`: `page` must be an integer "
       "page number counted from 1 | invalid parameters for `bookmark.add`: `page` must be an integer page number "
       "counted from 1 | invalid parameters for `bookmark.add`: `page` must be an integer page number counted "
       "from 1 | {\"index\":1} | [{\"name\":\"Bookmark 1\",\"page\":1},{\"name\":\"Bookmark 2\",\"page\":0}]"},
      {"default names repeat after a deletion",
       {{"bookmark.add", "{}"}, {"bookmark.add", "{}"}, {"bookmark.delete", R"({"index": 0})"},
        {"bookmark.add", "{}"}},
       R"({"index":0} | {"index":1} | null | {"index":1} | [{"name":"Bookmark 2","page":0},{"name":"Bookmark 2","page":0}])"},
      {"rename trims; blank, missing and unknown are refused; deleting past the end is no error",
       {{"bookmark.add", "{}"}, {"bookmark.rename", R"({"index": 0, "name": "  Start  "})"},
        {"bookmark.rename", R"({"index": 0, "name": "   "})"}, {"bookmark.rename", R"({"index": 0})"},
        {"bookmark.rename", R"({"name": "x"})"}, {"bookmark.rename", R"({"index": 1, "name": "x"})"},
        {"bookmark.delete", R"({"index": 1})"}, {"bookmark.delete", R"({"index": -1})"}},
       "{\"index\":0} | null | invalid parameters for `bookmark.rename`: missing name | invalid parameters for "
       "`bookmark.rename`: missing name | invalid parameters for `bookmark.rename`: missing index | invalid "
       "parameters for `bookmark.rename`: no bookmark 1 | null | invalid parameters for `bookmark.delete`: missing "
       "index | [{\"name\":\"Start\",\"page\":0}]"},
  };
  for (const Case& c : cases) {
    // Default names and indexes depend on how many bookmarks there are, so each case needs a
    // document without any.
    auto s = session_on(links_document());
    EXPECT_EQ(outcome(*s, c.steps, "bookmark.list"), c.want) << c.what;
  }
}

// The children a file nests below a bookmark are listed, kept through a rename and deleted with
// their parent; every change undoes to the document from before.
TEST(BookmarkCommands, ChildrenAndUndo) {
  Document doc = links_document();
  // Built by hand, since none of the commands used here nests bookmarks. These pages are counted
  // from 0, so "Part" leads to the second page and "Chapter" to the third.
  doc.bookmarks.emplace_back("Part", 1, std::vector<Bookmark>{Bookmark("Chapter", 2)});
  doc.bookmarks.emplace_back("End", 2);
  auto s = session_on(std::move(doc));
  EXPECT_EQ(run(*s, "bookmark.list"),
            R"([{"children":[{"name":"Chapter","page":2}],"name":"Part","page":1},{"name":"End","page":2}])");
  const DocPtr start = s->active_doc()->document;
  EXPECT_EQ(run(*s, "bookmark.rename", R"({"index": 0, "name": "One"})"), "null");
  // Renaming must change the name in place; putting a new bookmark there instead would lose the
  // child.
  EXPECT_EQ(doc_of(*s).bookmarks[0].children.size(), 1u);
  EXPECT_EQ(run(*s, "bookmark.delete", R"({"index": 0})"), "null");
  // Index 1 shows that one bookmark was left: the deletion took "Chapter" along and did not move
  // it up to its parent's level.
  EXPECT_EQ(run(*s, "bookmark.add", R"({"page": 2})"), R"({"index":1})");
  EXPECT_EQ(run(*s, "bookmark.list"), R"([{"name":"End","page":2},{"name":"Bookmark 2","page":1}])");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"New Bookmark"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Delete Bookmark"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Rename Bookmark"})");
  // After the three undos the saved bytes match those from before, the nested child included.
  EXPECT_EQ(test::creation::saved(doc_of(*s)), test::creation::saved(*start));
  EXPECT_EQ(run(*s, "edit.redo"), R"({"redone":"Rename Bookmark"})");
  EXPECT_EQ(doc_of(*s).bookmarks[0].name, "One");
  const DocPtr before = s->active_doc()->document;
  // The exact message is checked in the table above; here it is enough that page 9 is refused and
  // that the snapshot stays the same.
  EXPECT_NE(run(*s, "bookmark.add", R"({"page": 9})"), "null");
  EXPECT_EQ(s->active_doc()->document, before);
}

// The links and bookmarks the commands make reach the file and come back from it.
TEST(InteractiveCommands, SavedAndReopened) {
  auto s = session_on(links_document());
  DocState& d = *s->active_doc();
  d.selection = text(1, 0, 5);
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "https://example.org/", "name": "Site"})"), R"({"ids":[1001]})");
  d.selection = items({40, 41});
  // Two selected frames give two links, so the file has to carry both kinds of source, text and
  // item, and both an address and a page as destination.
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"page": 3})"), R"({"ids":[1002,1003]})");
  ASSERT_EQ(run(*s, "bookmark.add", R"({"page": 2, "name": "Two"})"), R"({"index":0})");
  const std::vector<std::uint8_t> bytes = test::creation::saved(doc_of(*s));
  // Loads from the bytes alone, with no help from the session, so whatever was not written cannot
  // be equal below.
  const auto opened = format::load(bytes);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(opened->hyperlinks, doc_of(*s).hyperlinks);
  EXPECT_EQ(opened->bookmarks, doc_of(*s).bookmarks);
  // The counter holds the last id given out, not the next free one: three links took 1001 to 1003.
  // If it came back lower, a link made after reopening could take an id already in use.
  EXPECT_EQ(opened->next_id, 1003u);
}

// What poppler reads in the exported file: on the first page the text link's URI and the frame
// links to the third page, and the outline of the bookmarks.
TEST(InteractiveCommands, PdfExportWritesLinksAndOutline) {
  auto s = session_on(links_document());
  DocState& d = *s->active_doc();
  // One link of each destination kind, all with sources on the first page, so a single page of the
  // exported file shows the three of them.
  d.selection = text(1, 0, 5);
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"url": "https://example.org/"})"), R"({"ids":[1001]})");
  d.selection = items({40});
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"page": 3})"), R"({"ids":[1002]})");
  d.selection = items({41});
  ASSERT_EQ(run(*s, "hyperlink.create", R"({"email": "ed@example.org"})"), R"({"ids":[1003]})");
  ASSERT_EQ(run(*s, "bookmark.add", R"({"name": "Start"})"), R"({"index":0})");
  ASSERT_EQ(run(*s, "bookmark.add", R"({"page": 3, "name": "Last"})"), R"({"index":1})");
  const EngineResult<json::Value> r = s->execute("file.exportPdf", json::Value(json::Object{}));
  // Stops the test unless the export succeeded and has a "base64" entry, since the next line reads
  // that entry without looking again.
  ASSERT_TRUE(r && r->find("base64")) << (r ? "no base64" : r.error().message());
  const std::vector<std::uint8_t> pdf = base64::decode_lenient(*r->find("base64")->as_string());

  PopplerDocument* file = test::interactive::poppler_of(pdf);
  ASSERT_NE(file, nullptr);
  // The e-mail link was stored as the plain address and gains "mailto:" in the export. Page links
  // are given as numbers counted from 1. The expected order is not the one in which the links were
  // made.
  EXPECT_EQ(test::interactive::page_links(file, 0),
            (std::vector<std::string>{"page 3", "uri https://example.org/", "uri mailto:ed@example.org"}));

  std::vector<std::string> outline;
  // Null when the file has no outline, so the loop's start and the release further down both test
  // for it.
  PopplerIndexIter* iter = poppler_index_iter_new(file);
  // The iterator already stands on the first entry, so the body runs before the first step. It
  // goes along the top level and does not enter children, which is enough for bookmarks made by
  // `bookmark.add`.
  for (bool more = iter != nullptr; more; more = poppler_index_iter_next(iter)) {
    // The caller owns the action returned, so each turn of the loop frees it once its title and
    // page have been copied into a string.
    PopplerAction* action = poppler_index_iter_get_action(iter);
    // The title can be null, and a string must not be built from a null pointer.
    std::string entry = action->any.title ? action->any.title : "";
    // Only an entry that leads to a place in the document has a destination to read. One of
    // another kind would be listed by its title alone and fail the comparison below.
    if (action->type == POPPLER_ACTION_GOTO_DEST) entry += " " + std::to_string(page_of(file, action->goto_dest.dest));
    outline.push_back(entry);
    poppler_action_free(action);
  }
  if (iter) poppler_index_iter_free(iter);
  // Releases the document after the iterator that walked it. The link check above does not end the
  // test when it fails, so this release is reached in that case too.
  g_object_unref(file);
  // "Start" was made without a page and leads to the first, stored as 0 and read as 1; "Last" was
  // given page 3, is stored as 2 and is read as 3.
  EXPECT_EQ(outline, (std::vector<std::string>{"Start 1", "Last 3"}));
}

}  // namespace interactive_test
}  // namespace qv
