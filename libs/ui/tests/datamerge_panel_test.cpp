// The Data Merge panel in the headless harness over commands that record their calls: the empty
// states, the field rows and what their buttons send, the source buttons and the open dialog, the
// preview switch and the navigation row, and the merge options with the controls they show.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "ui/app.hpp"
#include "ui/panels/datamerge.hpp"
#include "ui/testing/harness.hpp"
#include "ui/tests/panel_rig.hpp"

namespace qv::ui {
namespace datamerge_panel_test {

// The names handed to the rig's constructor. "data.fields" stands among them although Panel marks
// it as a query, and none of the expected sent() lists contains it.
const std::vector<std::string> kCommands{"data.fields",        "data.source.select",   "data.source.update",
                                         "data.source.remove", "data.placeholder.add", "data.preview",
                                         "data.preview.stop",  "data.options",         "data.merge"};

// The same text is expected in two places: as a label while there are no field rows to show, and
// as the status after a cancelled file dialog.
constexpr const char* kHint = "Pass csv, rows, or bytes from the control channel.";

// Takes the result without checking it, so the text passed must be valid JSON. "null" is valid and
// gives a null value.
json::Value parse(std::string_view text) {
  return json::parse(text).value();
}

// The fixture of these tests. The usual order is to construct it, call document(), adjust the
// answers or the dialog's choice, draw a frame, and then click and read sent(). Clicks look for
// widgets of a drawn frame, so frame() has to come first.
struct Panel : testing::PanelRig {
  Panel() : PanelRig(kCommands) {
    // The lambda keeps a pointer to this Panel, so a Panel must stay where it was constructed; a
    // copy or a moved-to object would still draw through the old one.
    body = [this](Context& c) { panels::datamerge::show(app, c); };
    queries = {"data.fields"};
    stand_in_dialogs();
  }
  // A document with `rows` records in a source named "list.csv" (none: without a source), the
  // options given and the preview record; "data.fields" answers `fields`.
  void document(std::optional<std::size_t> rows, MergeOptions options = {},
                std::optional<std::uint32_t> preview = {}, std::string_view fields = "[]") {
    Document doc;
    // Tests whether a count was given, not its size: 0 would still add a source, one without
    // records, while nullopt adds none.
    if (rows) {
      DataSource source;
      source.name = "list.csv";
      // The source itself stores just this one field. The rows the panel lists come from the
      // "data.fields" answer set below, so a test can show four fields over this source.
      source.fields = {DataField{"Name"}};
      source.rows.assign(*rows, std::vector<std::string>{"Ada"});
      doc.data_merge.sources.push_back(std::move(source));
    }
    doc.data_merge.options = std::move(options);
    rec.session().add_document(DocState(std::move(doc), std::nullopt));
    // The preview record belongs to the open document's state and not to the Document, so it can
    // be set only once the document has been added and is the active one.
    rec.session().active_doc()->preview_record = preview;
    rec.answer("data.fields", parse(fields));
  }
  std::optional<WidgetRecord> find(WidgetRole role, std::string_view label) const {
    return h.find(role, label);
  }
  // The names of the number and text fields drawn, top to bottom.
  std::vector<std::string> fields() const {
    std::vector<std::string> out;
    for (const WidgetRecord& w : h.widgets()) {
      if (w.role == WidgetRole::TextField) out.push_back(w.label);
    }
    return out;
  }
  // The drop-down showing `shown` opened, and the entry `entry` clicked.
  void pick(std::string_view shown, std::string_view entry) {
    // A drop-down is found as a button labelled with its current choice, so `shown` must be the
    // value in force. The entries exist as menu items only after that click. A failed ASSERT here
    // leaves this helper but does not stop the calling test.
    ASSERT_TRUE(click(WidgetRole::Button, shown)) << shown;
    ASSERT_TRUE(click(WidgetRole::MenuItem, entry)) << entry;
  }
  // The number field `name` dragged `points` to the right.
  void drag(std::string_view name, float points) {
    const auto f = h.find(WidgetRole::TextField, name);
    ASSERT_TRUE(f) << name;
    const Pos2 at = f->rect.center();
    // Each pointer step gets a frame of its own, so the panel meets hover, press, movement and
    // release one after another. The release happens at the point already reached and adds no
    // travel. A negative `points` drags to the left.
    h.move_to(at);
    frame(1.0);
    h.press(at);
    frame();
    h.move_to({at.x + points, at.y});
    frame();
    h.release({at.x + points, at.y});
    frame();
  }
};

// Each member falls back on its own: a wrong name becomes empty, a wrong kind "text", and a
// negative or fractional count 0. So "Code" with 1.5 uses keeps its name and its kind "qr". An
// element that is not an object gives the row of defaults.
TEST(DataMergePanel, FieldRowsReadTheQueryLeniently) {
  const struct {
    const char* element;
    panels::datamerge::FieldRow row;
  } cases[] = {
      {R"({"name": "Photo", "kind": "image", "uses": 2})", {"Photo", "image", 2}},
      {R"({"name": "Name"})", {"Name", "text", 0}},
      {R"({"name": 4, "kind": 7, "uses": -1})", {"", "text", 0}},
      {R"({"name": "Code", "kind": "qr", "uses": 1.5})", {"Code", "qr", 0}},
      {R"("Name")", {"", "text", 0}},
      {"null", {"", "text", 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(panels::datamerge::field_row(parse(c.element)), c.row) << c.element;
}

TEST(DataMergePanel, EmptyStates) {
  {
    Panel p;
    p.frame();
    EXPECT_EQ(p.labels(), std::vector<std::string>{"No data source"}) << "without a document nothing else";
    EXPECT_TRUE(p.buttons().empty());
  }
  // With a document but no source the controls are drawn, most of them disabled, whereas without a
  // document there are no buttons at all.
  Panel p;
  p.document(std::nullopt);
  p.frame();
  EXPECT_TRUE(p.has_label("No data source"));
  EXPECT_TRUE(p.has_label(kHint));
  for (const char* b : {"Update", "Remove"}) {
    const auto button = p.find(WidgetRole::Button, b);
    ASSERT_TRUE(button) << b;
    EXPECT_FALSE(button->state.enabled) << b;
    // Clicks at the position of the disabled button; the check of sent() at the end shows that
    // neither these clicks nor those on the navigation row had an effect.
    p.click_at(button->rect.center());
  }
  const auto preview = p.find(WidgetRole::Checkbox, "Preview");
  ASSERT_TRUE(preview);
  EXPECT_FALSE(preview->state.selected);
  const auto record = p.find(WidgetRole::TextField, "dm_record");
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->state.enabled);
  // With no records the field still shows 1, the lowest record number, and not 0.
  EXPECT_EQ(record->value, 1.0);
  for (const char* b : {"First", "Previous", "Next", "Last"}) {
    const auto button = p.find(WidgetRole::Button, b);
    ASSERT_TRUE(button) << b;
    EXPECT_FALSE(button->state.enabled) << b;
    p.click_at(button->rect.center());
  }
  EXPECT_TRUE(p.sent().empty());
  EXPECT_TRUE(p.app.ui_state.status.empty());
}

TEST(DataMergePanel, ASourceShowsItsNameAndFields) {
  Panel p;
  // The answer covers each kind of row: "Code" and "Note" leave out their uses and count as 0, and
  // the kind "other" is treated like text.
  p.document(3, {}, {}, R"([{"name": "Name", "kind": "text", "uses": 2}, {"name": "Code", "kind": "qr"},
                          {"name": "Photo", "kind": "image", "uses": 1}, {"name": "Note", "kind": "other"}])");
  p.frame();
  EXPECT_TRUE(p.has_label("list.csv"));
  EXPECT_FALSE(p.has_label("No data source"));
  EXPECT_FALSE(p.has_label(kHint));
  for (const char* b : {"Update", "Remove"}) EXPECT_TRUE(p.find(WidgetRole::Button, b)->state.enabled) << b;
  const std::vector<std::string> labels = p.labels();
  // This proves only that each text appears at least once. "0" belongs to both Code and Note, so
  // one of them could lose its count unnoticed.
  for (const char* l : {"Name", "2", "Code", "0", "Photo", "1", "Note"}) {
    EXPECT_NE(std::find(labels.begin(), labels.end(), l), labels.end()) << l;
  }
  const std::vector<WidgetRecord> insert = p.widgets_of(WidgetRole::Button, "Insert field");
  const std::vector<WidgetRecord> bind = p.widgets_of(WidgetRole::Button, "Bind to frame");
  ASSERT_EQ(insert.size(), 2u);
  ASSERT_EQ(bind.size(), 2u);
  // The rows in the query's order: Name and Note insert, Code and Photo bind.
  EXPECT_LT(insert[0].rect.max.y, bind[0].rect.min.y);
  // Comparing a bottom edge with the next top edge shows that the rows do not overlap. The order
  // of Code and Photo is settled by the calls expected below.
  EXPECT_LT(bind[1].rect.max.y, insert[1].rect.min.y);
  p.click_at(insert[0].rect.center());
  p.click_at(bind[0].rect.center());
  p.click_at(bind[1].rect.center());
  p.click_at(insert[1].rect.center());
  // Inserting into text sends the role "text" along with the field; binding to a frame sends the
  // field alone.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(data.placeholder.add {"field":"Name","role":"text"})",
                                                R"(data.placeholder.add {"field":"Code"})",
                                                R"(data.placeholder.add {"field":"Photo"})",
                                                R"(data.placeholder.add {"field":"Note","role":"text"})"}));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Update"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Remove"));
  ASSERT_TRUE(p.click(WidgetRole::Button, "Create Merged Document\u2026"));
  // Only the three clicks since the previous sent() are listed, so reading sent() starts the list
  // afresh. A test that needs the same calls twice has to keep the returned vector.
  EXPECT_EQ(p.sent(),
            (std::vector<std::string>{"data.source.update {}", "data.source.remove {}", "data.merge {}"}));
}

TEST(DataMergePanel, AFailedFieldQueryShowsTheHintOnly) {
  Panel p;
  p.document(2);
  // Must follow document(), which sets an answer for the same query. The source still has its two
  // records; only the list of fields fails, and the error does not reach the status line.
  p.rec.answer("data.fields", std::unexpected(EngineError::no_document()));
  p.frame();
  EXPECT_TRUE(p.has_label(kHint));
  EXPECT_TRUE(p.app.ui_state.status.empty());
}

TEST(DataMergePanel, SelectDataSourceAsksTheDialog) {
  const struct {
    const char* what;
    bool dialogs;
    std::optional<std::filesystem::path> chosen;
    std::vector<std::string> sent;
    const char* status;
  } cases[] = {
      {"a file chosen",
       true,
       std::filesystem::path("/tmp/list.xlsx"),
       {R"(data.source.select {"path":"/tmp/list.xlsx"})"},
       ""},
      {"cancelled", true, std::nullopt, {}, kHint},
      {"no dialog on the platform: the path field asks", false, std::nullopt, {}, ""},
  };
  for (const auto& c : cases) {
    Panel p;
    p.document(std::nullopt);
    p.chosen = c.chosen;
    if (!c.dialogs) p.app.services.pick_file = nullptr;
    p.frame();
    ASSERT_TRUE(p.click(WidgetRole::Button, "Select Data Source\u2026")) << c.what;
    EXPECT_EQ(p.asked, c.dialogs ? std::vector<std::string>{"open dataMerge"} : std::vector<std::string>{})
        << c.what;
    EXPECT_EQ(p.sent(), c.sent) << c.what;
    EXPECT_EQ(p.app.ui_state.status, c.status) << c.what;
  }
}

TEST(DataMergePanel, PreviewSwitchAndNavigation) {
  // Record numbers count from 1, and a stored 0 means that the preview is off. A navigation button
  // sends only if its target differs from the stored record: with 3 rows, Next at 3 sends nothing,
  // but a stored 7 is past the end, so Next and Last both send 3.
  const struct {
    const char* what;
    std::size_t rows;
    std::optional<std::uint32_t> previewed;
    const char* control;
    std::vector<std::string> sent;
  } cases[] = {
      {"turned on", 3, std::nullopt, "Preview", {R"(data.preview {"record":1})"}},
      {"turned on from a record 0", 3, 0, "Preview", {R"(data.preview {"record":1})"}},
      {"turned off", 3, 2, "Preview", {"data.preview.stop {}"}},
      {"first from 2", 3, 2, "First", {R"(data.preview {"record":1})"}},
      {"first at 1", 3, 1, "First", {}},
      {"previous at 1", 3, 1, "Previous", {}},
      {"previous from 3", 3, 3, "Previous", {R"(data.preview {"record":2})"}},
      {"next from 1", 3, 1, "Next", {R"(data.preview {"record":2})"}},
      {"next at the last", 3, 3, "Next", {}},
      {"last at the last", 3, 3, "Last", {}},
      {"last from 1", 3, 1, "Last", {R"(data.preview {"record":3})"}},
      {"next past the rows", 3, 7, "Next", {R"(data.preview {"record":3})"}},
      {"last past the rows", 3, 7, "Last", {R"(data.preview {"record":3})"}},
  };
  for (const auto& c : cases) {
    Panel p;
    p.document(c.rows, {}, c.previewed);
    p.frame();
    const WidgetRole role =
        std::string_view(c.control) == "Preview" ? WidgetRole::Checkbox : WidgetRole::Button;
    // The click must succeed in the cases that expect no call too, so an empty list cannot come
    // from a missing control.
    ASSERT_TRUE(p.click(role, c.control)) << c.what;
    EXPECT_EQ(p.sent(), c.sent) << c.what;
  }
  // The record number shows the preview record within the rows.
  Panel p;
  // Record 7 of 3 rows: the field shows 3 and allows 1 to 3, and the preview still counts as on.
  p.document(3, {}, 7);
  p.frame();
  const auto record = p.find(WidgetRole::TextField, "dm_record");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->state.enabled);
  EXPECT_EQ(record->value, 3.0);
  EXPECT_EQ(record->range, (std::pair<double, double>{1.0, 3.0}));
  EXPECT_TRUE(p.find(WidgetRole::Checkbox, "Preview")->state.selected);
  // "Record" stands on the number field's line, centred on its frame, not a frame's padding below.
  const auto label = p.find(WidgetRole::Label, "Record");
  ASSERT_TRUE(label);
  // Gives the next check its meaning. With more than 4 points of difference in height, a label
  // aligned to the field's top would be over 2 points off centre, well outside the tolerance of 1.
  EXPECT_GT(record->rect.height(), label->rect.height() + 4.0f);
  EXPECT_NEAR(label->rect.center().y, record->rect.center().y, 1.0f);
}

TEST(DataMergePanel, TheStoredOptionsChooseTheControlsShown) {
  MergeOptions one;
  one.records = "one";
  MergeOptions range;
  range.records = "range";
  // "some" matches no entry of the drop-down. It must be shown as it is and, like the other cases,
  // must not be written back by drawing.
  MergeOptions odd;
  odd.records = "some";
  MergeOptions multiple;
  multiple.per_page = "multiple";
  const std::vector<std::string> multiple_fields{"dm_record",       "dm_inset_Top",  "dm_inset_Right",
                                                 "dm_inset_Bottom", "dm_inset_Left", "dm_column_spacing",
                                                 "dm_row_spacing",  "dm_limit"};
  const struct {
    const char* what;
    MergeOptions options;
    const char* records_shown;
    std::vector<std::string> fields;
  } cases[] = {
      {"all records", {}, "All records", {"dm_record", "dm_limit"}},
      {"one record", one, "One record", {"dm_record", "dm_one", "dm_limit"}},
      {"a range", range, "Range", {"dm_record", "dm_range", "dm_limit"}},
      {"a stored value of no entry, shown raw", odd, "some", {"dm_record", "dm_limit"}},
      {"multiple records per page", multiple, "All records", multiple_fields},
  };
  for (const auto& c : cases) {
    Panel p;
    p.document(3, c.options);
    p.frame();
    EXPECT_TRUE(p.find(WidgetRole::Button, c.records_shown)) << c.what;
    // Compares the whole list in order, so an extra, missing or misplaced field fails. "dm_one"
    // and "dm_range" each appear only for their own choice of records.
    EXPECT_EQ(p.fields(), c.fields) << c.what;
    // The arrangement drop-down, found by its current choice, stands only with multiple records
    // per page.
    EXPECT_EQ(p.find(WidgetRole::Button, "Rows first").has_value(), c.options.per_page == "multiple")
        << c.what;
    EXPECT_TRUE(p.sent().empty()) << c.what;
  }
}

TEST(DataMergePanel, DropDownsAndCheckBoxesSendOneKey) {
  // Each pick sends the changed option alone, under its JSON name, such as "perPage" for per_page.
  // Choosing the entry already in force sends nothing.
  const struct {
    const char* shown;
    const char* entry;
    std::vector<std::string> sent;
  } picks[] = {
      {"All records", "One record", {R"(data.options {"records":"one"})"}},
      {"All records", "All records", {}},
      {"Single record", "Multiple records", {R"(data.options {"perPage":"multiple"})"}},
      {"Fit proportionally", "Fit content to frame", {R"(data.options {"fitting":"fitContentToFrame"})"}},
      {"Fit proportionally", "None", {R"(data.options {"fitting":"none"})"}},
  };
  for (const auto& c : picks) {
    Panel p;
    p.document(3);
    p.frame();
    p.pick(c.shown, c.entry);
    EXPECT_EQ(p.sent(), c.sent) << c.shown << " -> " << c.entry;
  }
  Panel p;
  p.document(3);
  p.frame();
  // The values sent are the reverse of the default options: centring starts off and linking starts
  // on.
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Center in frame"));
  ASSERT_TRUE(p.click(WidgetRole::Checkbox, "Link images"));
  EXPECT_EQ(p.sent(), (std::vector<std::string>{R"(data.options {"center":true})",
                                                R"(data.options {"linkImages":false})"}));
  MergeOptions multiple;
  multiple.per_page = "multiple";
  // Needs a panel of its own, because "Rows first" is drawn only when the document already stores
  // "multiple".
  Panel q;
  q.document(3, multiple);
  q.frame();
  q.pick("Rows first", "Columns first");
  EXPECT_EQ(q.sent(), std::vector<std::string>{R"(data.options {"arrange":"columns"})"});
}

TEST(DataMergePanel, NumberFields) {
  {
    // An inset changed sends all four, the changed one included.
    MergeOptions multiple;
    multiple.per_page = "multiple";
    Panel p;
    p.document(3, multiple);
    p.frame();
    p.drag("dm_inset_Right", -16.0f);
    const std::vector<std::string> sent = p.sent();
    ASSERT_EQ(sent.size(), 1u);
    // The order is top, right, bottom, left, each 36 by default. The start fixes the top, the end
    // fixes bottom and left, and the last check shows that the right inset did change, without
    // tying the test to its exact new value.
    EXPECT_TRUE(sent[0].starts_with(R"(data.options {"insets":[36.0,)")) << sent[0];
    EXPECT_TRUE(sent[0].ends_with(R"(,36.0,36.0]})")) << sent[0];
    EXPECT_NE(sent[0], R"(data.options {"insets":[36.0,36.0,36.0,36.0]})");
  }
  {
    // The limit dragged up from none sends a number; dragged back to 0 it removes the limit.
    Panel p;
    p.document(3);
    p.frame();
    p.drag("dm_limit", 12.0f);
    std::vector<std::string> sent = p.sent();
    // A drag may send several values on its way, so only the first is examined; it must already be
    // a number and not null.
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent[0].starts_with(R"(data.options {"limit":)")) << sent[0];
    EXPECT_NE(sent[0], R"(data.options {"limit":null})");
    MergeOptions limited;
    limited.limit = 5;
    Panel q;
    q.document(3, limited);
    q.frame();
    // From 5 the drag reaches 0, which is sent once as null and not as the number 0.
    q.drag("dm_limit", -40.0f);
    EXPECT_EQ(q.sent(), std::vector<std::string>{R"(data.options {"limit":null})"});
  }
  {
    // Stored numbers outside the fields' limits are shown within them, and sent only when changed.
    MergeOptions options;
    options.records = "one";
    options.one = 5;
    options.limit = 250000;
    Panel p;
    p.document(3, options);
    p.frame();
    // A second frame gives a value written back after the first one the chance to show up in
    // sent().
    p.frame();
    // With 3 rows a stored record of 5 is shown as 3, and a limit of 250000 as 100000. The drag
    // below then starts from the shown 3 and stops at the lowest record, 1.
    EXPECT_EQ(p.find(WidgetRole::TextField, "dm_one")->value, 3.0);
    EXPECT_EQ(p.find(WidgetRole::TextField, "dm_limit")->value, 100000.0);
    EXPECT_TRUE(p.sent().empty());
    p.drag("dm_one", -40.0f);
    EXPECT_EQ(p.sent(), std::vector<std::string>{R"(data.options {"one":1})"});
  }
}

TEST(DataMergePanel, EachChangeOfTheRangeIsSent) {
  MergeOptions range;
  range.records = "range";
  range.range = "1";
  Panel p;
  p.document(3, range);
  // Each "data.options" with a range stored as the engine stores it, so the next frame reads it back.
  std::size_t applied = 0;
  p.before = [&] {
    // `applied` lives outside the lambda and remembers how far the calls have been handled, so
    // each run takes only the new ones and no edit is stored twice.
    for (; applied < p.rec.calls().size(); ++applied) {
      const auto& call = p.rec.calls()[applied];
      const json::Value* text = call.name == "data.options" ? call.params.find("range") : nullptr;
      if (text == nullptr || !text->as_string()) continue;
      DocState& d = *p.rec.session().active_doc();
      // The document is shared as const, so the change is made in a copy and the pointer is then
      // replaced.
      Document next = *d.document;
      next.data_merge.options.range = std::string(*text->as_string());
      d.document = std::make_shared<const Document>(std::move(next));
    }
  };
  p.frame();
  const auto field = p.find(WidgetRole::TextField, "dm_range");
  ASSERT_TRUE(field);
  p.click_at(field->rect.center());
  // The stored "1" grows by one character at a time to "1-", "1-2", "1-2," and "1-2,5". Unfinished
  // ranges are sent as well. The second frame after each character draws the field with the text
  // just stored.
  for (const char* typed : {"-", "2", ",", "5"}) {
    p.h.type(typed);
    p.frame();
    p.frame();
  }
  p.h.key(Key::Enter);
  p.frame();
  p.frame();
  // Four calls for four characters: Enter ends the editing without sending the range again.
  EXPECT_EQ(p.sent(), (std::vector<std::string>{
                          R"(data.options {"range":"1-"})", R"(data.options {"range":"1-2"})",
                          R"(data.options {"range":"1-2,"})", R"(data.options {"range":"1-2,5"})"}));
}

}  // namespace datamerge_panel_test
}  // namespace qv::ui
