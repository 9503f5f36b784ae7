// The Tags panel in the headless harness over commands that record their calls: the swatch colours
// and element captions, the blank panel without a document, the new-tag row, which selection enables
// the tag buttons and what they send, Untag Selection, the tag-marker box, the structure's rows and
// what a click selects, the DTD row with the validation result kept between frames, XML import and
// export, and both queries asked once per document version.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json_write.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "kit/detail/context_impl.hpp"
#include "kit/memory.hpp"
#include "kit/painter.hpp"
#include "kit/theme.hpp"
#include "ui/app.hpp"
#include "ui/panels/tags.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace tags_panel_test {

namespace ia = panels::interactive;

// The engine commands the rig is set up with. The tag-marker box has none here, because it runs an
// interface command that changes the app's own state.
const std::vector<std::string> kCommands{"xml.tags",    "xml.newTag",    "xml.deleteTag",  "xml.tagText",
                                         "xml.tag",     "xml.structure", "selection.set",  "xml.loadDtd",
                                         "xml.validate", "xml.deleteDtd", "file.importXml", "file.exportXml"};

json::Value parse(std::string_view text) { return json::parse(text).value(); }

// Both colours are odd on purpose. Story's has three entries, none of them a whole number from 0
// to 255, and still gives a colour; Image's has only two and gives none. The swatch test relies on
// that difference.
const char* const kTags = R"({"root": "Root", "dtd": false, "styleMap": [],
  "tags": [{"name": "Story", "color": [300, 12.5, -1]}, {"name": "Image", "color": [1, 2]}]})";

// The rig for this panel, with a file picker that a test steers: while picked is empty the picker
// acts as cancelled, otherwise it returns that path. The picker holds a pointer to this object, so
// a Panel has to stay where it was built.
struct Panel : testing::PanelRig {
  std::vector<std::string> picked_kinds;
  std::optional<std::string> picked;

  explicit Panel(std::string_view tags = kTags, std::string_view structure = R"({"root": "Root", "elements": []})")
      : PanelRig(kCommands) {
    body = [this](Context& c) { ia::tags(app, c); };
    // Validation counts as a query here, so a click on Validate leaves no entry in sent(). The
    // tests see its effect through the labels and through problems() instead.
    queries = {"xml.tags", "xml.structure", "xml.validate"};
    rec.answer("xml.tags", parse(tags));
    rec.answer("xml.structure", parse(structure));
    rec.session().add_document(DocState(Document{}, std::nullopt));
    app.services.pick_file = [this](std::string_view kind, std::string_view) -> std::optional<std::filesystem::path> {
      // Noted before the cancel check, so a cancelled request counts as well and tests can see
      // that the button did ask.
      picked_kinds.emplace_back(kind);
      if (!picked) return std::nullopt;
      return std::filesystem::path(*picked);
    };
  }
  // Gives direct access to the active document's selection, so a document must be open. Tests set
  // it before the frame that should react to it.
  qv::Selection& selection() { return rec.session().active_doc()->selection; }
  // What every change does: another document in the session's place.
  void change_document() {
    DocState& d = *rec.session().active_doc();
    // The copy has the same content but is another object, and that alone makes the panel ask its
    // queries again. A new answer given to the recorder stays unseen until this is called.
    d.document = std::make_shared<const Document>(*d.document);
  }
  // Reads the field's text from the temporary memory under the name the panel uses for it. The "?"
  // tells a text that was never stored apart from one that was emptied.
  std::string typed() {
    return h.ctx().memory().get_temp<std::string>(Id::from_name("new_tag_name")).value_or("?");
  }
  // No value means that no validation result is kept, which is different from a list that is kept
  // and has entries.
  std::optional<std::vector<std::string>> problems() {
    return h.ctx().memory().get_temp<std::vector<std::string>>(Id::from_name("dtd_problems"));
  }
  std::optional<WidgetRecord> button(std::string_view label) { return h.find(WidgetRole::Button, label); }
};

TEST(TagsPanel, TagColours) {
  // Only an array of exactly three entries gives a colour. A whole number above 255 wraps, so 300
  // becomes 300 - 256 = 44 and 256 becomes 0. A fraction, a negative number, a text or a null
  // counts as 0 without spoiling the other channels.
  const struct {
    const char* color;
    std::optional<Color32> shown;
  } cases[] = {
      {"[10, 20, 30]", Color32::from_rgb(10, 20, 30)},
      {"[300, 12.5, -1]", Color32::from_rgb(44, 0, 0)},
      {R"([256, "x", null])", Color32::from_rgb(0, 0, 0)},
      {"[1, 2]", std::nullopt},
      {"[1, 2, 3, 4]", std::nullopt},
      {R"("red")", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ia::tag_color(parse(c.color)), c.shown) << c.color;
}

TEST(TagsPanel, ElementCaptions) {
  const std::string hundred(100, 'a');
  // A caption is two blanks, the tag in angle brackets, a blank and at most 40 characters of text.
  // The two blanks and the one after the bracket stay even when tag and text are empty, so lookups
  // by label elsewhere have to include them.
  EXPECT_EQ(ia::element_caption("p", hundred), "  <p> " + std::string(40, 'a'));
  std::string wide;
  // Each é takes two bytes in UTF-8, so 50 of them are 100 bytes. Cutting at 40 bytes would leave
  // 20 characters; the expected result has 40 characters, or 80 bytes.
  for (int i = 0; i < 50; ++i) wide += "\u00e9";
  std::string forty;
  for (int i = 0; i < 40; ++i) forty += "\u00e9";
  EXPECT_EQ(ia::element_caption("T", wide), "  <T> " + forty) << "a character counts once, whatever its bytes";
  EXPECT_EQ(ia::element_caption("", ""), "  <> ");
}

TEST(TagsPanel, BlankWithoutADocumentOrTags) {
  Panel p;
  p.rec.session().close_document(0);
  p.frame();
  EXPECT_FALSE(p.h.find(WidgetRole::TextField, "new_tag_name"));
  EXPECT_TRUE(p.h.widgets().empty());
  Panel failing;
  // The tags are asked first, and when that fails the panel draws nothing at all, skips the
  // structure query and leaves the status line empty.
  failing.rec.answer("xml.tags", std::unexpected(EngineError::no_document()));
  failing.frame();
  EXPECT_TRUE(failing.h.widgets().empty());
  EXPECT_EQ(failing.runs_of("xml.structure"), 0u);
  EXPECT_EQ(failing.app.ui_state.status, "");
}

TEST(TagsPanel, NewTag) {
  Panel p;
  p.frame();
  ASSERT_TRUE(p.h.find(WidgetRole::TextField, "new_tag_name"));
  p.type_into("new_tag_name", "  Head  ");
  // Reading sent() also empties it, so each later check covers only what happened since the one
  // before.
  EXPECT_EQ(p.sent(), std::vector<std::string>{}) << "Enter makes nothing";
  p.click(WidgetRole::Button, "New");
  // The blanks around the name are trimmed when it is sent, and success clears the field.
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(xml.newTag {"name":"Head"})"});
  EXPECT_EQ(p.typed(), "");
  // Blanks only send nothing; a refusal keeps the text and says so with the panel's prefix.
  p.type_into("new_tag_name", "   ");
  p.click(WidgetRole::Button, "New");
  // A name of blanks only is not sent, and it is not cleared either. The three blanks remain in
  // the field, which is why the next typing ends up as "   x y" further down.
  EXPECT_EQ(p.sent(), std::vector<std::string>{});
  p.rec.answer("xml.newTag", std::unexpected(EngineError::bad_params("xml.newTag", "bad name")));
  p.type_into("new_tag_name", "x y");
  p.click(WidgetRole::Button, "New");
  EXPECT_EQ(p.sent().size(), 1u);
  EXPECT_EQ(p.app.ui_state.status, "Tags: invalid parameters for `xml.newTag`: bad name");
  // Still there after the refusal, so the user can correct the name. The stored text is the
  // untrimmed one.
  EXPECT_EQ(p.typed(), "   x y");
}

// Selected frames tag frames, a text range tags text (also with frames selected); a bare caret
// leaves the tag buttons disabled without tooltip and hides Untag Selection.
TEST(TagsPanel, TheSelectionDecidesWhatATagButtonDoes) {
  // A range has different ends, here 0 and 3; the caret below has both at 2 and counts as no text
  // selected.
  const TextSel range{StoryId{1}, 0, 3, std::nullopt, std::nullopt};
  const TextSel caret{StoryId{1}, 2, 2, std::nullopt, std::nullopt};
  // Text wins over frames: with both selected the command is xml.tagText. Untagging uses the same
  // command as tagging, with null for the tag.
  const struct {
    const char* what;
    bool items;
    std::optional<TextSel> text;
    const char* tag;    // what Story sends, or null when disabled
    const char* untag;  // what Untag Selection sends
  } cases[] = {
      {"nothing", false, std::nullopt, nullptr, nullptr},
      {"a caret", false, caret, nullptr, nullptr},
      {"frames", true, std::nullopt, R"(xml.tag {"tag":"Story"})", R"(xml.tag {"tag":null})"},
      {"frames and a caret", true, caret, R"(xml.tag {"tag":"Story"})", R"(xml.tag {"tag":null})"},
      {"a text range", false, range, R"(xml.tagText {"tag":"Story"})", R"(xml.tagText {"tag":null})"},
      {"both", true, range, R"(xml.tagText {"tag":"Story"})", R"(xml.tagText {"tag":null})"},
  };
  for (const auto& c : cases) {
    Panel p;
    // The selection is filled in before the first frame, so the buttons are drawn in the state
    // under test from the start.
    if (c.items) p.selection().items.push_back(ItemId{10});
    p.selection().text = c.text;
    p.frame();
    const auto story = p.button("Story");
    ASSERT_TRUE(story) << c.what;
    EXPECT_EQ(story->state.enabled, c.tag != nullptr) << c.what;
    // The tooltip shows up as a label while the pointer rests on the button, so its presence has
    // to agree with the enabled state.
    p.hover_at(story->rect.center());
    EXPECT_EQ(p.has_label("Tag the selection"), c.tag != nullptr) << c.what;
    // Clicked in the disabled cases too, where the empty expected list proves that the click has
    // no effect.
    p.click_at(story->rect.center());
    const auto untag = p.button("Untag Selection");
    EXPECT_EQ(untag.has_value(), c.untag != nullptr) << c.what;
    if (untag) p.click_at(untag->rect.center());
    std::vector<std::string> expected;
    // The two texts are set or null together in the table above, and a new case has to keep to
    // that: building a std::string from a null pointer is undefined.
    if (c.tag) expected = {c.tag, c.untag};
    EXPECT_EQ(p.sent(), expected) << c.what;
  }
}

TEST(TagsPanel, TagRowsSwatchesAndDelete) {
  Panel p;
  p.frame();
  // The buttons come in the order of the tags, so the first belongs to Story and the second to
  // Image.
  const std::vector<WidgetRecord> deletes = p.widgets_of(WidgetRole::Button, "Delete");
  ASSERT_EQ(deletes.size(), 2u);
  const auto story = p.button("Story");
  ASSERT_TRUE(story);
  // The tag button lies to the left of its Delete button and level with it, which shows that both
  // belong to one row.
  EXPECT_LT(story->rect.max.x, deletes[0].rect.min.x);
  EXPECT_NEAR(story->rect.center().y, deletes[0].rect.center().y, 0.5);
  p.click_at(deletes[1].rect.center());
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(xml.deleteTag {"name":"Image"})"}) << "no confirmation";

  // A rounded 12-point swatch for the three-byte colour only: the two-byte one stays empty (the
  // tag-marker box below is 12 square too).
  RecordingPainter rec(&p.h.ctx().fonts());
  // Painting is recorded for one frame only. The pointer is reset straight after it because the
  // recorder is a local object that goes before the panel does.
  p.h.ctx().impl().widget_recorder = &rec;
  p.frame();
  p.h.ctx().impl().widget_recorder = nullptr;
  std::vector<RecordingPainter::RectOp> swatches;
  for (const auto& op : rec.ops()) {
    // A swatch is told apart by size and place: 12 by 12, left of the Story button and above the
    // lower edge of the last tag row. The last condition drops the tag-marker box, which has the
    // same size.
    if (const auto* r = std::get_if<RecordingPainter::RectOp>(&op);
        r && r->rect.width() == 12.0f && r->rect.height() == 12.0f && r->rect.max.x < story->rect.min.x &&
        r->rect.center().y < deletes[1].rect.max.y) {
      swatches.push_back(*r);
    }
  }
  ASSERT_EQ(swatches.size(), 1u);
  // The same conversion as in the colour test above: 300, 12.5 and -1 give 44, 0 and 0.
  EXPECT_EQ(swatches[0].fill, Color32::from_rgb(44, 0, 0));
  EXPECT_EQ(swatches[0].rounding, Rounding::same(2.0f));
  EXPECT_NEAR(swatches[0].rect.center().y, story->rect.center().y, 0.5);
}

TEST(TagsPanel, TagMarkersBox) {
  Panel p;
  // Starts from both values, so a click that merely switched the markers on would fail in the
  // second round.
  for (const bool stored : {false, true}) {
    p.app.ui_state.tag_markers = stored;
    p.frame();
    p.click(WidgetRole::Checkbox, "Show Tag Markers");
    EXPECT_EQ(p.app.ui_state.tag_markers, !stored) << "the interface command sets the switch";
    p.sent();
  }
}

TEST(TagsPanel, StructureRowsSelectTheirObjects) {
  // Three kinds of element: one with an id and text, one without either, and a bare number in
  // place of an object.
  Panel p(kTags, R"({"root": "Book", "elements": [
      {"tag": "Story", "id": 7, "kind": "text", "text": "Once upon a time"},
      {"tag": "Image", "kind": "graphic"}, 5]})");
  p.frame();
  EXPECT_TRUE(p.has_label("Structure"));
  EXPECT_TRUE(p.has_label("Book"));
  // The labels carry the caption's blanks. With no text the caption ends in the blank after the
  // bracket.
  const auto first = p.button("  <Story> Once upon a time");
  const auto second = p.button("  <Image> ");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(p.widgets_of(WidgetRole::Button, "  <> ").size(), 1u) << "a malformed element still gets a row";
  // Rows follow the order of the elements from top to bottom; half a point of overlap is allowed
  // for rounding.
  EXPECT_LT(first->rect.max.y, second->rect.min.y + 0.5f);
  p.click_at(first->rect.center());
  p.click_at(second->rect.center());
  // An element without an id still answers a click, and its selection holds a null in place of the
  // number.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(selection.set {"ids":[7]})", R"(selection.set {"ids":[null]})"}));

  // A structure that fails, or has no root text, shows "Root" and no elements; the rows below stay.
  p.rec.answer("xml.structure", std::unexpected(EngineError::no_document()));
  // The failing answer is only asked for after a change of document; until then the earlier
  // structure would stay in view.
  p.change_document();
  p.frame();
  EXPECT_TRUE(p.has_label("Root"));
  EXPECT_FALSE(p.button("  <Story> Once upon a time"));
  EXPECT_TRUE(p.button("Load DTD\u2026"));
  EXPECT_TRUE(p.button("Import XML\u2026"));
}

TEST(TagsPanel, AskedOncePerDocumentVersion) {
  Panel p;
  // Five frames over an unchanged document cost one run of each query, the first frame's.
  for (int i = 0; i < 5; ++i) p.frame();
  EXPECT_EQ(p.runs_of("xml.tags"), 1u);
  EXPECT_EQ(p.runs_of("xml.structure"), 1u);
  // The new list lacks Image and has no root either. Both queries run again after the change,
  // although only the tags have a new answer.
  p.rec.answer("xml.tags", parse(R"({"tags": [{"name": "Story", "color": [1, 2, 3]}], "dtd": false})"));
  p.change_document();
  p.frame();
  EXPECT_EQ(p.runs_of("xml.tags"), 2u);
  EXPECT_EQ(p.runs_of("xml.structure"), 2u);
  EXPECT_FALSE(p.button("Image")) << "a deleted tag's row goes";
}

TEST(TagsPanel, ALongStructureDrawsOnlyTheRowsInView) {
  std::string elements = "[";
  for (int i = 0; i < 20000; ++i) {
    // The comma goes before each element but the first, which keeps the array valid JSON.
    elements += (i ? "," : "") + std::string(R"({"tag": "E", "id": )") + std::to_string(i) + "}";
  }
  Panel p(kTags, R"({"root": "Root", "elements": )" + elements + "]}");
  p.frame();
  p.frame();
  std::size_t rows = 0;
  // Counts the rows by role and caption. They all share the tag "E" and have no text, so one label
  // matches every row drawn.
  for (const WidgetRecord& w : p.h.widgets()) rows += w.role == WidgetRole::Button && w.label == "  <E> ";
  // The lower bound is needed as well: without it a panel that drew no rows would pass the limit
  // below.
  EXPECT_GT(rows, 0u);
  // About 40 rows in 860 points makes some 21 points a row. The limit of 45 leaves a little room,
  // while drawing all 20000 would exceed it by far.
  EXPECT_LE(rows, 45u) << "an 860-point column holds about 40 rows";
}

TEST(TagsPanel, DtdRowAndValidation) {
  Panel p;
  p.frame();
  const auto validate = p.button("Validate");
  ASSERT_TRUE(validate);
  // The button is drawn even without a DTD but cannot be used, whereas Delete DTD is absent until
  // there is one.
  EXPECT_FALSE(validate->state.enabled) << "no DTD loaded";
  EXPECT_FALSE(p.button("Delete DTD"));

  p.rec.answer("xml.tags", parse(R"({"tags": [], "dtd": true})"));
  p.rec.answer("xml.validate", parse(R"({"valid": true, "problems": []})"));
  // Needed for the changed "dtd" value, which comes with the kept tags answer. The validation
  // answer needs no such step, since each click on Validate runs the command anew.
  p.change_document();
  p.frame();
  p.click(WidgetRole::Button, "Validate");
  EXPECT_TRUE(p.has_label("The structure is valid."));
  p.rec.answer("xml.validate", parse(R"({"valid": false, "problems": [
      {"path": "/Root/Story[1]", "message": "not allowed here"}, {"message": "missing Title"}]})"));
  p.click(WidgetRole::Button, "Validate");
  EXPECT_FALSE(p.has_label("The structure is valid."));
  EXPECT_TRUE(p.has_label("\u26A0 /Root/Story[1]: not allowed here"));
  // A problem without a path keeps the colon, with nothing in front of it.
  EXPECT_TRUE(p.has_label("\u26A0 : missing Title"));
  // A failing validation keeps the list, without a message.
  p.rec.answer("xml.validate", std::unexpected(EngineError::no_document()));
  p.click(WidgetRole::Button, "Validate");
  EXPECT_TRUE(p.has_label("\u26A0 : missing Title"));
  EXPECT_EQ(p.app.ui_state.status, "");

  // The list outlives a change of document, and a failing Load DTD… keeps it with its message.
  p.rec.answer("xml.tags", parse(R"({"tags": [], "dtd": false})"));
  p.change_document();
  p.frame();
  EXPECT_TRUE(p.has_label("\u26A0 : missing Title")) << "shown while no DTD is loaded";
  p.click(WidgetRole::Button, "Load DTD\u2026");
  // The picker was cancelled, so no load is sent. The earlier clicks on Validate do not appear
  // either, as that command is listed as a query.
  EXPECT_EQ(p.sent(), std::vector<std::string>{}) << "nothing chosen";
  p.picked = "/tmp/book.dtd";
  p.rec.answer("xml.loadDtd", std::unexpected(EngineError::bad_params("xml.loadDtd", "unreadable")));
  p.click(WidgetRole::Button, "Load DTD\u2026");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(xml.loadDtd {"path":"/tmp/book.dtd"})"});
  EXPECT_EQ(p.app.ui_state.status, "Load DTD: invalid parameters for `xml.loadDtd`: unreadable");
  // Both problems from the last successful validation are still kept after the load was refused.
  EXPECT_EQ(p.problems()->size(), 2u);
  p.rec.answer("xml.loadDtd", parse(R"({"elements": 3})"));
  p.click(WidgetRole::Button, "Load DTD\u2026");
  // The result is removed, not emptied, because it says nothing about the newly loaded DTD.
  EXPECT_FALSE(p.problems()) << "a loaded DTD forgets the last result";
  // Three clicks, three requests, the cancelled one included.
  EXPECT_EQ(p.picked_kinds, (std::vector<std::string>{"dtd", "dtd", "dtd"}));

  // Delete DTD forgets it whatever the outcome.
  p.rec.answer("xml.tags", parse(R"({"tags": [], "dtd": true})"));
  // This answer has no "valid" entry, and the problem is listed all the same.
  p.rec.answer("xml.validate", parse(R"({"problems": [{"path": "/a", "message": "b"}]})"));
  p.rec.answer("xml.deleteDtd", std::unexpected(EngineError::no_document()));
  // Throws away the successful load recorded above, so the check after Delete DTD sees that click
  // alone.
  p.sent();
  p.change_document();
  p.frame();
  p.click(WidgetRole::Button, "Validate");
  EXPECT_TRUE(p.has_label("\u26A0 /a: b"));
  p.click(WidgetRole::Button, "Delete DTD");
  EXPECT_EQ(p.sent(), std::vector<std::string>{"xml.deleteDtd {}"});
  // Deleting was refused here, and still the kept result is gone, unlike a refused load, which
  // leaves it in place.
  EXPECT_FALSE(p.problems());
  EXPECT_FALSE(p.has_label("\u26A0 /a: b"));
}

TEST(TagsPanel, ImportAndExport) {
  Panel p;
  p.frame();
  p.click(WidgetRole::Button, "Import XML\u2026");
  // With no path picked the click ends at the picker and the engine hears nothing.
  EXPECT_EQ(p.sent(), std::vector<std::string>{}) << "cancelled";
  p.picked = "/tmp/in.xml";
  p.rec.answer("file.importXml", std::unexpected(EngineError::bad_params("file.importXml", "damaged")));
  p.click(WidgetRole::Button, "Import XML\u2026");
  EXPECT_EQ(p.sent(), std::vector<std::string>{R"(file.importXml {"path":"/tmp/in.xml"})"});
  // The status prefix names the action, not the panel, as with loading a DTD; a refused new tag
  // uses "Tags: " instead.
  EXPECT_EQ(p.app.ui_state.status, "Import XML: invalid parameters for `file.importXml`: damaged");
  EXPECT_EQ(p.picked_kinds, (std::vector<std::string>{"xml", "xml"}));
  // Export asks the interface for the file, then exports there.
  p.app.services.save_file = [](std::string_view) { return std::optional<std::filesystem::path>("/tmp/out.xml"); };
  // The path comes from the save service, set just above to a fixed one, and not from pick_file.
  p.click(WidgetRole::Button, "Export XML\u2026");
  const std::vector<std::string> sent = p.sent();
  ASSERT_EQ(sent.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix. It fixes the command and leaves its parameters open.
  EXPECT_EQ(sent[0].rfind("file.exportXml ", 0), 0u) << sent[0];
}

}  // namespace tags_panel_test
}  // namespace qv::ui
