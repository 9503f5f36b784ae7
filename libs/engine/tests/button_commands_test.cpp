// Buttons and form fields through the session over the program's registry: the actions "button.set"
// reads, clearing them, the fields "form.set" makes and changes with their generated and numbered
// names, clearing fields, both listings; targets from the selection, `ids` and `id`, ids that name no
// item, group members and parent-spread items; refusals, undo and redo, the command records, saving
// and reopening, and what PDF export makes of them as qpdf and poppler read the file.
#include <gtest/gtest.h>
#include <poppler.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
namespace button_test {

using test::creation::doc_of;
using test::creation::item_of;
using test::creation::run;
using test::creation::session_on;

// The text command tests' document (frames 10, 22 in groups 20 and 21, 30, 40, 41 and 50 on the
// first page, 60 on the parent spread) with two more single-page spreads.
Document three_pages() {
  // The base document brings one page of its own, so the two spreads added below give pages 0, 1
  // and 2. Links to a next page and to page index 2 then have a page to land on when the document
  // is exported.
  Document doc = test::text_document();
  doc.spreads.push_back(share(compose::test::spread_of(1, {}, 3)));
  doc.spreads.push_back(share(compose::test::spread_of(1, {}, 4)));
  return doc;
}

// Replaces the whole selection directly in the document state, without running a command, so the
// setup leaves no entry in the command log or the undo history. The session must have an active
// document, and an empty list means nothing is selected.
void select(Session& s, std::vector<std::uint64_t> ids) {
  Selection sel;
  for (const std::uint64_t id : ids) sel.items.push_back(ItemId{id});
  s.active_doc()->selection = std::move(sel);
}

using test::interactive::Steps;

// A command run on the selection: the steps, then what `listing` lists.
struct Case {
  // Printed when the row fails, to tell rows of one table apart.
  const char* what;
  // Ids selected before the first step; they are the targets of the steps whose arguments carry
  // neither `ids` nor `id`.
  std::vector<std::uint64_t> selection;
  // Command names with their JSON arguments as text, run in order on one session, so a later step
  // sees what an earlier one did.
  Steps steps;
  // The results or errors of the steps followed by the listing's result, all joined by " | ". Two
  // steps that each change one item and leave nothing listed give {"buttons":1} | {"buttons":1} |
  // [].
  const char* want;
};

// Each case on a document of its own: each step's result or error and the listing, and a sound
// document that saves.
template <std::size_t N>
void run_cases(const Case (&cases)[N], const char* listing) {
  for (const Case& c : cases) {
    // A fresh session for each row keeps generated names such as Text Field 1 from depending on
    // the rows before it.
    auto s = session_on(three_pages());
    select(*s, c.selection);
    EXPECT_EQ(test::interactive::outcome(*s, c.steps, listing), c.want) << c.what;
    // Checked after refused steps as well, so a row of errors must still leave a document that can
    // be saved.
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.what;
  }
}

// The count answered is the number of targets, not of items changed. For ids [40, 999, 22, 60,
// "41", -3] the string and the negative number are dropped and four ids remain, hence "buttons":4.
// The listing shows just 22 and 40, since 999 names no item and 60 lies on the parent spread.
TEST(ButtonCommands, ActionsTargetsAndRefusals) {
  // Arguments that name targets take the place of the selection: with 41 and 40 selected, ids [10]
  // changes item 10 alone. The listing does not follow the order of selection, as 40 comes before
  // 41 there. In the row on removal, the last button.clear answers 2 for the selected 40 and 41
  // although neither has an action left, and item 30, which it was not given, keeps its own.
  const Case cases[] = {
      {"no action, or one that is no string, makes next-page buttons of the whole selection", {41, 40},
       {{"button.set", "{}"}, {"button.set", R"({"action": 3, "ids": [10]})"}},
       R"({"buttons":2} | {"buttons":1} | [{"action":{"kind":"goToNextPage"},"id":10,"name":""},)"
       R"({"action":{"kind":"goToNextPage"},"id":40,"name":""},{"action":{"kind":"goToNextPage"},"id":41,"name":""}])"},
      {"page 0 is the first page, taken as given; the other dataless kinds; a URL", {40},
       {{"button.set", R"({"action": "page", "page": 0, "url": "x"})"},
        {"button.set", R"({"action": "firstPage", "id": 41})"},
        {"button.set", R"({"action": "lastPage", "ids": [50]})"},
        {"button.set", R"({"action": "previousPage", "ids": [30]})"},
        {"button.set", R"({"action": "url", "url": "https://example.org/", "page": 4, "ids": [10]})"}},
       R"({"buttons":1} | {"buttons":1} | {"buttons":1} | {"buttons":1} | {"buttons":1} | )"
       R"([{"action":{"kind":"goToUrl","url":"https://example.org/"},"id":10,"name":""},)"
       R"({"action":{"kind":"goToPreviousPage"},"id":30,"name":""},{"action":{"kind":"goToPage","page":0},"id":40,"name":""},)"
       R"({"action":{"kind":"goToFirstPage"},"id":41,"name":""},{"action":{"kind":"goToLastPage"},"id":50,"name":""}])"},
      {"a page past the document's pages is kept", {40}, {{"button.set", R"({"action": "page", "page": 99})"}},
       R"({"buttons":1} | [{"action":{"kind":"goToPage","page":99},"id":40,"name":""}])"},
      {"refusals: a page that is a fraction, a string or negative; no URL; a capital letter; an unknown text", {40},
       {{"button.set", R"({"action": "page", "page": 1.5})"}, {"button.set", R"({"action": "page", "page": "2"})"},
        {"button.set", R"({"action": "page", "page": -1})"}, {"button.set", R"({"action": "page"})"},
        {"button.set", R"({"action": "url", "url": 7})"}, {"button.set", R"({"action": "Page", "page": 1})"},
        {"button.set", R"({"action": ""})"}},
       "invalid parameters for `button.set`: `page` (0-based) required | invalid parameters for `button.set`: `page` "
       "(0-based) required | invalid parameters for `button.set`: `page` (0-based) required | invalid parameters for "
       "`button.set`: `page` (0-based) required | invalid parameters for `button.set`: `url` required | invalid "
       "parameters for `button.set`: unknown action `Page` | invalid parameters for `button.set`: unknown action `` | []"},
      {"an id that names no item is passed over but counted; a group member; a parent item, never listed", {10},
       {{"button.set", R"({"ids": [40, 999, 22, 60, "41", -3]})"}},
       R"({"buttons":4} | [{"action":{"kind":"goToNextPage"},"id":22,"name":""},)"
       R"({"action":{"kind":"goToNextPage"},"id":40,"name":""}])"},
      {"none and button.clear remove the action; on a plain item nothing changes; both count the targets", {40, 41},
       {{"button.set", R"({"action": "firstPage"})"}, {"button.set", R"({"action": "none", "ids": [41, 10]})"},
        {"button.clear", R"({"ids": [40, 50, 7]})"}, {"button.set", R"({"action": "lastPage", "ids": [30]})"},
        {"button.clear", "{}"}},
       R"({"buttons":2} | {"buttons":2} | {"buttons":3} | {"buttons":1} | {"buttons":2} | )"
       R"([{"action":{"kind":"goToLastPage"},"id":30,"name":""}])"},
      {"button.clear refuses nothing of its own: an action in its arguments is overridden", {40},
       {{"button.set", "{}"}, {"button.clear", R"({"action": "Bogus"})"}}, R"({"buttons":1} | {"buttons":1} | [])"},
      {"the listing shows the item's own name", {}, {{"object.rename", R"({"id": 41, "name": "Next"})"},
                                                     {"button.set", R"({"ids": [41]})"}},
       R"({"changed":1} | {"buttons":1} | [{"action":{"kind":"goToNextPage"},"id":41,"name":"Next"}])"},
  };
  // The listing runs after the last step, so an expected text shows the end state and not the
  // states in between; a row of refusals ends in [] because none of them made a button.
  run_cases(cases, "button.list");
}

// A refused or empty change leaves the very document it was given; "none" on items without an
// action makes no undo step.
TEST(ButtonCommands, RefusalsAndNoOpsKeepTheDocument) {
  auto s = session_on(three_pages());
  select(*s, {40});
  // A reference, so `d.document` below is the document current at that moment, while `before`
  // holds on to the one from the start.
  DocState& d = *s->active_doc();
  const DocPtr before = d.document;
  // It is enough here that the answer is not the success text; the exact wording of the refusals
  // is compared in the case tables.
  EXPECT_NE(run(*s, "button.set", R"({"action": "url"})"), R"({"buttons":1})");
  EXPECT_NE(run(*s, "form.set", R"({"kind": "radio"})"), R"({"fields":1})");
  // Still answers 1, because the target is counted even though it has no action to remove.
  EXPECT_EQ(run(*s, "button.set", R"({"action": "none"})"), R"({"buttons":1})");
  EXPECT_EQ(run(*s, "button.clear"), R"({"buttons":1})");
  EXPECT_EQ(run(*s, "form.clear"), "null");
  // Compares the pointers, not the contents: an equal copy put in place by one of the five
  // commands would fail here.
  EXPECT_EQ(d.document, before);
  EXPECT_TRUE(d.history.undo.empty());
}

// Generated names are a base for the kind and a number, and continue past names the document
// already has: item 10 takes Text Field 1, so 40 and 41 take 2 and 3. A given name on several
// targets gets the target's position instead: Email on [40, 999, 41] gives Email1 and Email3, as
// the unknown id uses up 2. On a single target the name is not made unique, so two fields may both
// be called Email.
TEST(FormCommands, FieldsNamesAndRefusals) {
  // A missing kind means a text field, but a kind of null is refused like an unknown one. A kind
  // may also come as an object keyed by its name, as {"comboBox": {}}. Changing an existing field
  // touches just what the arguments validly give: switching Agree to a text field keeps its value
  // On and option a, and a value of 4, being no string, leaves One in place.
  const Case cases[] = {
      {"two new fields after the document's Text Field 1 take 2 and 3; the kind defaults to a text field", {40, 41},
       {{"form.set", R"({"ids": [10]})"}, {"form.set", "{}"}},
       R"({"fields":1} | {"fields":2} | )"
       R"([{"id":10,"kind":"textField","name":"Text Field 1","options":[],"value":""},)"
       R"({"id":40,"kind":"textField","name":"Text Field 2","options":[],"value":""},)"
       R"({"id":41,"kind":"textField","name":"Text Field 3","options":[],"value":""}])"},
      {"a name on three targets is numbered by position, an id that names no item counting too", {10},
       {{"form.set", R"({"ids": [40, 999, 41], "name": "Email", "kind": "comboBox"})"}},
       R"({"fields":3} | [{"id":40,"kind":"comboBox","name":"Email1","options":[],"value":""},)"
       R"({"id":41,"kind":"comboBox","name":"Email3","options":[],"value":""}])"},
      {"on one target the name is used as given, also when another field has it; empty gets one made", {},
       {{"form.set", R"({"id": 40, "name": "Email"})"}, {"form.set", R"({"id": 41, "name": "Email"})"},
        {"form.set", R"({"id": 10, "name": "", "kind": "signature"})"}},
       R"({"fields":1} | {"fields":1} | {"fields":1} | )"
       R"([{"id":10,"kind":"signature","name":"Signature 1","options":[],"value":""},)"
       R"({"id":40,"kind":"textField","name":"Email","options":[],"value":""},)"
       R"({"id":41,"kind":"textField","name":"Email","options":[],"value":""}])"},
      {"each kind's base; names taken within the command; group members listed after their group", {},
       {{"form.set", R"({"ids": [22, 30], "kind": "checkBox"})"}, {"form.set", R"({"ids": [40, 41], "kind": "listBox"})"},
        {"form.set", R"({"ids": [50], "kind": {"comboBox": {}}})"}},
       R"({"fields":2} | {"fields":2} | {"fields":1} | )"
       R"([{"id":22,"kind":"checkBox","name":"Check Box 1","options":[],"value":""},)"
       R"({"id":30,"kind":"checkBox","name":"Check Box 2","options":[],"value":""},)"
       R"({"id":40,"kind":"listBox","name":"List Box 1","options":[],"value":""},)"
       R"({"id":41,"kind":"listBox","name":"List Box 2","options":[],"value":""},)"
       R"({"id":50,"kind":"comboBox","name":"Combo Box 1","options":[],"value":""}])"},
      {"an existing check box turned into a text field keeps its name, value and options", {40},
       {{"form.set", R"({"kind": "checkBox", "name": "Agree", "value": "On", "options": ["a"]})"},
        {"form.set", R"({"kind": "textField"})"}},
       R"({"fields":1} | {"fields":1} | [{"id":40,"kind":"textField","name":"Agree","options":["a"],"value":"On"}])"},
      {"options keep their strings only; an empty list empties; mistyped values leave the field", {40},
       {{"form.set", R"({"kind": "listBox", "options": ["One", 2, "Two"], "value": "One"})"},
        {"form.set", R"({"kind": "listBox", "options": "Three", "value": 4})"},
        {"form.set", R"({"kind": "listBox", "options": [], "id": 40})"}},
       R"({"fields":1} | {"fields":1} | {"fields":1} | [{"id":40,"kind":"listBox","name":"List Box 1","options":[],"value":"One"}])"},
      {"a parent-spread field is set but neither listed nor counted among the taken names", {},
       {{"form.set", R"({"ids": [60]})"}, {"form.set", R"({"ids": [40]})"}},
       R"({"fields":1} | {"fields":1} | [{"id":40,"kind":"textField","name":"Text Field 1","options":[],"value":""}])"},
      {"refusals: kinds that name none", {40},
       {{"form.set", R"({"kind": "radio"})"}, {"form.set", R"({"kind": 1})"}, {"form.set", R"({"kind": null})"},
        {"form.set", R"({"kind": "TextField"})"}},
       "invalid parameters for `form.set`: `kind`: textField|checkBox|comboBox|listBox|signature | invalid parameters "
       "for `form.set`: `kind`: textField|checkBox|comboBox|listBox|signature | invalid parameters for `form.set`: "
       "`kind`: textField|checkBox|comboBox|listBox|signature | invalid parameters for `form.set`: `kind`: "
       "textField|checkBox|comboBox|listBox|signature | []"},
      {"form.clear takes the fields of its targets and passes over the rest", {40, 41},
       {{"form.set", R"({"ids": [10, 40, 41]})"}, {"form.clear", "{}"}, {"form.clear", R"({"ids": [50, 999]})"}},
       R"({"fields":3} | null | null | [{"id":10,"kind":"textField","name":"Text Field 1","options":[],"value":""}])"},
  };
  run_cases(cases, "form.list");
}

// What the listing leaves out is stored: the flags and the size, never below 0.
TEST(FormCommands, FlagsAndFontSize) {
  auto s = session_on(three_pages());
  select(*s, {40, 41});
  // The size of -4 is accepted and stored as 0 rather than refused, so the command still reports
  // both fields.
  ASSERT_EQ(run(*s, "form.set", R"({"multiline": true, "required": true, "fontSize": -4})"), R"({"fields":2})");
  // Aimed at item 41 alone. The number 1 is no boolean and leaves `multiline` true from the step
  // before, while false is a valid value and does turn `required` off.
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [41], "multiline": 1, "required": false, "fontSize": 9.5})"),
            R"({"fields":1})");
  // These refer into the current document, so they are read before the next form.set runs; the
  // check after that command fetches the item again.
  const FormField& a = *item_of(*s, 40).form_field;
  const FormField& b = *item_of(*s, 41).form_field;
  EXPECT_TRUE(a.multiline && a.required);
  EXPECT_EQ(a.font_size, 0);
  EXPECT_TRUE(b.multiline);
  EXPECT_FALSE(b.required);
  EXPECT_EQ(b.font_size, 9.5);
  // Negative zero is not below 0 and also compares equal to 0, so a plain comparison would let it
  // through. The sign bit is what tells the two apart.
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [40], "fontSize": -0.0})"), R"({"fields":1})");
  EXPECT_FALSE(std::signbit(item_of(*s, 40).form_field->font_size));
  EXPECT_EQ(run(*s, "form.list"), R"([{"id":40,"kind":"textField","name":"Text Field 1","options":[],"value":""},)"
                                  R"({"id":41,"kind":"textField","name":"Text Field 2","options":[],"value":""}])");
}

// Four changes are made, then undone in reverse order down to the starting document, and one is
// redone. Availability without a selection and the registry's records follow on the same session.
TEST(ButtonCommands, UndoRedoAvailabilityAndTheCommandRecords) {
  auto s = session_on(three_pages());
  select(*s, {40});
  // Keeps the untouched document for the comparison after the last undo.
  const DocPtr start = s->active_doc()->document;
  ASSERT_EQ(run(*s, "button.set", R"({"action": "lastPage"})"), R"({"buttons":1})");
  ASSERT_EQ(run(*s, "form.set", R"({"kind": "checkBox"})"), R"({"fields":1})");
  ASSERT_EQ(run(*s, "button.clear"), R"({"buttons":1})");
  ASSERT_EQ(run(*s, "form.clear"), "null");
  // One undo step for each of the four commands, none merged with its neighbour.
  EXPECT_EQ(s->active_doc()->history.undo.size(), 4u);
  EXPECT_EQ(s->command_log.last()->name, "form.clear");
  // Both clearing commands carry the label Convert to Object, so the first two undos answer alike:
  // the first brings the form field back, the second the button.
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Convert to Object"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Convert to Object"})");
  // The label alone cannot tell which of the two was undone; the button being back shows that
  // button.clear was.
  EXPECT_TRUE(item_of(*s, 40).button.has_value());
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Convert to Form Field"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Convert to Button"})");
  // Compares the saved form, so anything left behind that gets written to the file would show.
  EXPECT_EQ(test::creation::saved(doc_of(*s)), test::creation::saved(*start));
  // A single redo restores the button and nothing more; the form field and both clearings stay
  // undone.
  EXPECT_EQ(run(*s, "edit.redo"), R"({"redone":"Convert to Button"})");
  EXPECT_EQ(run(*s, "button.list"), R"([{"action":{"kind":"goToLastPage"},"id":40,"name":""}])");

  // Nothing selected: the setting commands are refused unless the arguments name existing items.
  select(*s, {});
  // The two listings are left out, as they need an open document but no selection; button.list
  // answers below with nothing selected.
  for (const char* name : {"button.set", "button.clear", "form.set", "form.clear"}) {
    EXPECT_EQ(run(*s, name), "command `" + std::string(name) + "` is not available right now: nothing selected");
  }
  // Naming an existing item in the arguments makes the command available again, through `ids` here
  // and through `id` in the next call. That second call removes the button the redo had brought
  // back, so the listing after it is empty.
  EXPECT_EQ(run(*s, "form.set", R"({"ids": [41]})"), R"({"fields":1})");
  EXPECT_EQ(run(*s, "button.clear", R"({"id": 40})"), R"({"buttons":1})");
  EXPECT_EQ(run(*s, "button.list"), "[]");

  // What the registry is expected to say about one command.
  struct Record {
    const char* name;
    const char* label;
    // The path of menus leading to the command; empty for one that sits in no menu.
    std::vector<std::string_view> menu;
    // Also the expected value of `undoable`: the commands that change the document are both
    // recorded and undoable, the listings neither.
    bool recorded;
    const char* params;
  };
  // The parameter texts are compared character by character, so a change to a command's
  // description in the registry has to be repeated here.
  const Record records[] = {
      {"button.set", "Convert to Button", {"Object", "Interactive"}, true,
       "{ids?, action: page|firstPage|lastPage|nextPage|previousPage|url|none, page?, url?} — the selected objects "
       "act on release in interactive PDF"},
      {"button.clear", "Convert to Object", {"Object", "Interactive"}, true, "{ids?}"},
      {"form.set", "Convert to Form Field", {"Object", "Interactive"}, true,
       "{ids?, kind: textField|checkBox|comboBox|listBox|signature, name?, value?, options?: [string], multiline?, "
       "required?, fontSize?} — interactive PDF form fields"},
      {"form.clear", "Convert to Object", {}, true, "{ids?} — no longer a form field"},
      {"form.list", "Form Fields", {}, false, "{} → [{id, kind, name, value, options}]"},
      {"button.list", "Buttons", {}, false, "{} → [{id, name, action}]"},
  };
  for (const Record& r : records) {
    const CommandSpec* spec = find_command(r.name);
    // Must stop the test, since the lines below dereference the record.
    ASSERT_NE(spec, nullptr) << r.name;
    EXPECT_EQ(spec->label, r.label) << r.name;
    EXPECT_EQ(spec->menu, r.menu) << r.name;
    EXPECT_EQ(spec->recorded, r.recorded) << r.name;
    EXPECT_EQ(spec->undoable, r.recorded) << r.name;
    EXPECT_EQ(spec->params, r.params) << r.name;
    EXPECT_FALSE(spec->shortcut) << r.name;
    // A session without a document refuses the listings too, and names the missing document as the
    // reason rather than the missing selection.
    Session none;
    EXPECT_EQ(run(none, r.name), "command `" + std::string(r.name) + "` is not available right now: no document open");
  }
}

// Covers items directly on the page and item 22 inside nested groups, with buttons and fields on
// different items.
TEST(ButtonCommands, SavedAndReopened) {
  auto s = session_on(three_pages());
  select(*s, {40, 41});
  ASSERT_EQ(run(*s, "button.set", R"({"action": "page", "page": 2})"), R"({"buttons":2})");
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [10], "kind": "comboBox", "options": ["A", "B"], "value": "B",
                                     "required": true, "fontSize": 11})"),
            R"({"fields":1})");
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [22], "kind": "textField", "multiline": true})"), R"({"fields":1})");
  const auto opened = format::load(test::creation::saved(doc_of(*s)));
  // Ends the test with the loader's message on failure, before the result is dereferenced below.
  ASSERT_TRUE(opened) << opened.error().text();
  // Compares the optional values as a whole, so flags and font size are covered, and so is
  // absence: 40 must come back without a form field and 10 without a button.
  for (const std::uint64_t id : {10, 22, 40, 41}) {
    EXPECT_EQ(opened->item(ItemId{id})->button, item_of(*s, id).button) << id;
    EXPECT_EQ(opened->item(ItemId{id})->form_field, item_of(*s, id).form_field) << id;
  }
  // Checked against literal strings as well, because the loop would also pass if the options had
  // been lost before saving.
  EXPECT_EQ(opened->item(ItemId{10})->form_field->options, (std::vector<std::string>{"A", "B"}));
}

// Runs a command line and returns what it printed. The exit status is not passed on, so callers
// judge by the text; a pipe that cannot be opened gives a text too, which then fails the caller's
// search and appears in its message.
std::string shell(const std::string& command) {
  std::string out;
  // Error output is merged into the pipe, so complaints from the tool or the shell end up in the
  // returned text.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "popen failed";
  char buf[512];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// What qpdf and poppler read in the exported file: the buttons of the first page as links (a next
// page button leads to page 2, a go-to-page 2 button to the third page, a URL button to its address),
// and the form fields with their kinds, names, values and choices.
TEST(ButtonCommands, PdfExportWritesLinksAndFields) {
  // Items 40, 41 and 30 become links and 10, 50 and 22 fields, so no item is both. Item 22 also
  // shows that a group member's field reaches the PDF.
  auto s = session_on(three_pages());
  ASSERT_EQ(run(*s, "button.set", R"({"ids": [40]})"), R"({"buttons":1})");
  ASSERT_EQ(run(*s, "button.set", R"({"ids": [41], "action": "page", "page": 2})"), R"({"buttons":1})");
  ASSERT_EQ(run(*s, "button.set", R"({"ids": [30], "action": "url", "url": "https://example.org/"})"),
            R"({"buttons":1})");
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [10], "name": "Email", "value": "ed@example.org"})"), R"({"fields":1})");
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [50], "kind": "checkBox", "value": "On"})"), R"({"fields":1})");
  ASSERT_EQ(run(*s, "form.set", R"({"ids": [22], "kind": "comboBox", "options": ["Red", "Blue"], "value": "Blue"})"),
            R"({"fields":1})");
  // Called on the session directly, since the result is needed as a JSON value from which the
  // PDF's base64 text is taken.
  const EngineResult<json::Value> r = s->execute("file.exportPdf", json::Value(json::Object{}));
  // Covers both a refused export and a result without the data; the message tells which it was,
  // and the next line may then dereference the lookup.
  ASSERT_TRUE(r && r->find("base64")) << (r ? "no base64" : r.error().message());
  const std::vector<std::uint8_t> pdf = base64::decode_lenient(*r->find("base64")->as_string());

  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "button_commands_test.pdf";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before qpdf opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()),
                                              static_cast<std::streamsize>(pdf.size()));
  // The quotes keep a temporary directory with spaces in its name as one argument.
  const std::string check = shell("qpdf --check '" + file.string() + "'");
  // A missing qpdf fails here as well, with the shell's complaint as the message.
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  // Removed before the assertion below, which could end the test early; poppler is given the bytes
  // in memory and does not need the file.
  std::filesystem::remove(file);

  PopplerDocument* doc = test::interactive::poppler_of(pdf);
  ASSERT_NE(doc, nullptr);
  // The expected texts count pages from 1 while the command counts from 0: page 2 given to item 41
  // reads as "page 3", and the next page seen from the first reads as "page 2".
  EXPECT_EQ(test::interactive::page_links(doc, 0),
            (std::vector<std::string>{"page 2", "page 3", "uri https://example.org/"}));

  // Poppler counts pages from 0 here. The page is a reference of its own and is released
  // separately from the document at the end.
  PopplerPage* page = poppler_document_get_page(doc, 0);
  std::vector<std::string> fields;
  // The list and its mappings belong to the caller and are freed together after the loop.
  GList* widgets = poppler_page_get_form_field_mapping(page);
  for (GList* l = widgets; l; l = l->next) {
    // Borrowed from the mapping, so it is not released on its own and must not be used once the
    // list is freed.
    PopplerFormField* f = static_cast<PopplerFormFieldMapping*>(l->data)->field;
    gchar* name = poppler_form_field_get_partial_name(f);
    // The name may be null, from which a std::string must not be built. It is copied before the
    // original is freed, and g_free accepts null.
    std::string entry = name ? name : "";
    g_free(name);
    switch (poppler_form_field_get_field_type(f)) {
      case POPPLER_FORM_FIELD_TEXT: {
        gchar* text = poppler_form_field_text_get_text(f);
        entry += " text " + std::string(text ? text : "");
        g_free(text);
        break;
      }
      // Poppler uses this type for push buttons and radio buttons too; the one exported here is
      // the check box on item 50, whose value On has to read as checked.
      case POPPLER_FORM_FIELD_BUTTON:
        entry += std::string(" check ") + (poppler_form_field_button_get_state(f) ? "on" : "off");
        break;
      case POPPLER_FORM_FIELD_CHOICE: {
        entry += " choice";
        for (int i = 0; i < poppler_form_field_choice_get_n_items(f); ++i) {
          gchar* item = poppler_form_field_choice_get_item(f, i);
          // An asterisk marks a selected choice, so the options Red and Blue with the value Blue
          // give "Red Blue*".
          entry += std::string(" ") + (item ? item : "") + (poppler_form_field_choice_is_item_selected(f, i) ? "*" : "");
          g_free(item);
        }
        break;
      }
      // A field of another type, such as a signature, would appear as an entry and fail the
      // comparison instead of being dropped.
      default:
        entry += " other";
    }
    fields.push_back(entry);
  }
  poppler_page_free_form_field_mapping(widgets);
  g_object_unref(page);
  g_object_unref(doc);
  // Sorting makes the comparison independent of the order in which poppler lists the fields.
  std::sort(fields.begin(), fields.end());
  // Two of the names were generated during form.set, as items 50 and 22 were given none, so this
  // also shows that generated names are written to the PDF.
  EXPECT_EQ(fields, (std::vector<std::string>{"Check Box 1 check on", "Combo Box 1 choice Red Blue*",
                                              "Email text ed@example.org"}));
}

}  // namespace button_test
}  // namespace qv
