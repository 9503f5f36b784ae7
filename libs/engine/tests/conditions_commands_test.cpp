// Conditional text through the session over the program's registry: creating, listing, changing,
// renaming, deleting and applying conditions, their refusals and default colours, renaming inside
// table cells but not footnotes, and undo.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "creation_fixture.hpp"
#include "doc/tables/table.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace conditions_test {

using compose::test::add_story;
using compose::test::frame_item;
using compose::test::spread_of;
using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;

// A text written plain with braced runs: "{A,C:text}" carries the conditions A then C, "{:text}" an
// empty list.
Story conditioned(std::uint64_t id, std::string_view spec) {
  // The optional keeps two cases apart: nullopt for a plain run, whose conditions field stays
  // unset, and an empty vector for "{:text}", whose field is set to a list with no names.
  std::vector<std::pair<std::optional<std::vector<std::string>>, std::string>> parts;
  for (std::size_t i = 0; i < spec.size();) {
    if (spec[i] == '{') {
      // Specs must be well formed: a brace needs a colon and then a closing brace after it. Names
      // therefore cannot hold a comma or colon, and braced text cannot hold a closing brace.
      const std::size_t colon = spec.find(':', i), close = spec.find('}', colon);
      std::vector<std::string> names;
      // For "{A,C:ab}" the colon is at 4: a=1 finds the comma at 2 and takes "A", a=3 finds no
      // further comma before the colon and takes "C", and a=5 ends the loop. For "{:e}" the colon
      // directly follows the brace, so the loop never runs and the list stays empty.
      for (std::size_t a = i + 1; a < colon;) {
        // Capping at the colon handles both the last name, where find may give npos, and a comma
        // that belongs to the text after the colon.
        const std::size_t comma = std::min(spec.find(',', a), colon);
        names.emplace_back(spec.substr(a, comma - a));
        a = comma + 1;
      }
      parts.emplace_back(names, std::string(spec.substr(colon + 1, close - colon - 1)));
      i = close + 1;
    } else {
      // With no further brace find gives npos; the cap turns that into the end of the spec, so the
      // last plain run is taken whole and the outer loop stops.
      const std::size_t open = std::min(spec.find('{', i), spec.size());
      parts.emplace_back(std::nullopt, std::string(spec.substr(i, open - i)));
      i = open;
    }
  }
  // The story is built from the whole text first, because the formatting below addresses runs by
  // their offsets in the joined text.
  std::string text;
  for (const auto& [names, t] : parts) text += t;
  Story s = Story::with_text(StoryId{id}, text, ParaFormat{});
  // Byte offset of the current part. It advances over plain parts too, so that later braced parts
  // land on their own text.
  std::size_t at = 0;
  for (const auto& [names, t] : parts) {
    if (names) s.format_chars(at, at + t.size(), [&](CharFormat& f) { f.over.edit().conditions = *names; });
    at += t.size();
  }
  return s;
}

// The inverse of conditioned(), so a test can state the wanted result in the same notation. Each
// run is printed on its own: two neighbouring runs with equal lists would give two brace groups,
// so an expected "{C:abc}" also demands that the text ended up as a single run.
std::string conditions_of(const Story& s) {
  std::string out;
  for (const RunSpan& r : s.runs()) {
    const std::string text = s.text.substr(r.start, r.end - r.start);
    const auto& names = r.format->over->conditions;
    if (!names) {
      out += text;
      continue;
    }
    std::string list;
    // Names keep their stored order, which the tests rely on: "{A,B:ab}" and "{B,A:ab}" are
    // different results.
    for (const std::string& n : *names) list += (list.empty() ? "" : ",") + n;
    out += "{" + list + ":" + text + "}";
  }
  return out;
}

// Story 1 of `spec` in frame 10, with conditions A, B and C.
Document conditions_document(std::string_view spec) {
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Story story = conditioned(1, spec);
  // The link is made in both directions: the story lists frame 10 here, and frame 10 below names
  // story 1. This has to come before the story is moved into the document.
  story.frames.edit().push_back(ItemId{10});
  add_story(doc, std::move(story));
  doc.spreads.push_back(share(spread_of(1, {frame_item(10, 1, {0, 0, 300, 40})}, 1)));
  // One shared colour that differs from the default colours, so an unchanged condition is easy to
  // recognise after an undo.
  for (const char* name : {"A", "B", "C"}) doc.conditions.push_back(Condition{name, {1, 2, 3}, true});
  // Starts well above the ids used by hand here, so objects created later cannot collide with
  // them.
  doc.next_id = 1000;
  return doc;
}

std::string story_conditions(const Session& s) { return conditions_of(*doc_of(s).story(StoryId{1})); }

// Replaces the whole selection, so selected frames are dropped as well. The anchor may lie after
// the focus, which stands for a selection dragged backwards.
void place_text(Session& s, std::uint64_t anchor, std::uint64_t focus) {
  DocState& d = *s.active_doc();
  d.selection = Selection{};
  d.selection.text = TextSel{StoryId{1}, anchor, focus, std::nullopt, std::nullopt};
}

// Runs `steps` one after another on a fresh session, each as (command, params), and gives every
// result (or error) and the condition list at the end, for comparing.
std::string outcome(Session& s, const std::vector<std::pair<const char*, const char*>>& steps) {
  std::string out;
  // A refused step does not end the sequence; its error text takes the place of the result and the
  // next step still runs.
  for (const auto& [command, params] : steps) out += run(s, command, params) + " | ";
  return out + run(s, "condition.list");
}

TEST(ConditionCommands, CreateChangeDeleteAndTheirRefusals) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> steps;
    const char* want;
  };
  // Default colours come from a cycle of six, chosen by how many conditions exist before the new
  // one. "7" is made with six present and gets the first colour again. After "1" and "2" are
  // deleted five remain, so "8" gets the sixth colour, the same as "6" still has. Conditions with
  // a colour of their own count too: "b" follows "a" and takes the second. In the colour case 300
  // becomes 255, -5 becomes 0, 12.9 becomes 12 and the fourth number is ignored.
  const Case cases[] = {
      {"padded name, then the trimmed name again and in other letter case",
       {{"condition.new", R"({"name": "  Draft "})"}, {"condition.new", R"({"name": "Draft"})"},
        {"condition.new", R"({"name": "draft", "visible": false})"}},
       R"({"name":"Draft"} | invalid parameters for `condition.new`: a condition named `Draft` exists | {"name":"draft"} | )"
       R"([{"color":[79,153,255],"name":"Draft","visible":true},{"color":[255,79,79],"name":"draft","visible":false}])"},
      {"names required",
       {{"condition.new", R"({"name": "   "})"}, {"condition.new", R"({"name": 3})"}, {"condition.new", "{}"}},
       "invalid parameters for `condition.new`: `name` required | invalid parameters for `condition.new`: `name` "
       "required | invalid parameters for `condition.new`: `name` required | []"},
      {"colours clamped and cut, or none for a text or two numbers; visibility of another type is true",
       {{"condition.new", R"({"name": "a", "color": [300, -5, 12.9, 7]})"},
        {"condition.new", R"({"name": "b", "color": "#ff0000", "visible": "no"})"},
        {"condition.new", R"({"name": "c", "color": [1, 2]})"}},
       R"({"name":"a"} | {"name":"b"} | {"name":"c"} | [{"color":[255,0,12],"name":"a","visible":true},)"
       R"({"color":[255,79,79],"name":"b","visible":true},{"color":[79,255,79],"name":"c","visible":true}])"},
      {"the seventh takes the first colour; after a deletion the count decides",
       {{"condition.new", R"({"name": "1"})"}, {"condition.new", R"({"name": "2"})"},
        {"condition.new", R"({"name": "3"})"}, {"condition.new", R"({"name": "4"})"},
        {"condition.new", R"({"name": "5"})"}, {"condition.new", R"({"name": "6"})"},
        {"condition.new", R"({"name": "7"})"}, {"condition.delete", R"({"name": "1"})"},
        {"condition.delete", R"({"name": "2"})"}, {"condition.new", R"({"name": "8"})"}},
       R"({"name":"1"} | {"name":"2"} | {"name":"3"} | {"name":"4"} | {"name":"5"} | {"name":"6"} | {"name":"7"} | )"
       R"(null | null | {"name":"8"} | [{"color":[79,255,79],"name":"3","visible":true},)"
       R"({"color":[255,179,79],"name":"4","visible":true},{"color":[179,79,255],"name":"5","visible":true},)"
       R"({"color":[79,230,230],"name":"6","visible":true},{"color":[79,153,255],"name":"7","visible":true},)"
       R"({"color":[79,230,230],"name":"8","visible":true}])"},
      {"options: the name as given; `to` equal or blank renames nothing; onto another name is refused",
       {{"condition.new", R"({"name": "A"})"}, {"condition.new", R"({"name": "B"})"},
        {"condition.options", R"({"name": " A", "visible": false})"},
        {"condition.options", R"({"name": "A", "to": "A", "visible": false, "color": [9, 8, 7]})"},
        {"condition.options", R"({"name": "A", "to": "   ", "visible": "yes"})"},
        {"condition.options", R"({"name": "A", "to": " B "})"}, {"condition.options", R"({"to": "X"})"}},
       "{\"name\":\"A\"} | {\"name\":\"B\"} | invalid parameters for `condition.options`: no condition ` A` | null | "
       "null | invalid parameters for `condition.options`: a condition named `B` exists | invalid parameters for "
       "`condition.options`: no condition `` | "
       R"([{"color":[9,8,7],"name":"A","visible":false},{"color":[255,79,79],"name":"B","visible":true}])"},
      {"options: rename",
       {{"condition.new", R"({"name": "A"})"}, {"condition.options", R"({"name": "A", "to": " Final "})"}},
       R"({"name":"A"} | null | [{"color":[79,153,255],"name":"Final","visible":true}])"},
      {"delete: unknown names are refused",
       {{"condition.new", R"({"name": "A"})"}, {"condition.delete", R"({"name": "a"})"}, {"condition.delete", "{}"}},
       "{\"name\":\"A\"} | invalid parameters for `condition.delete`: no condition `a` | invalid parameters for "
       "`condition.delete`: no condition `` | [{\"color\":[79,153,255],\"name\":\"A\",\"visible\":true}]"},
  };
  for (const Case& c : cases) {
    auto s = session_on(conditions_document("text"));
    // The fixture brings A, B and C. They are removed so that the default colours start at the
    // first one and the steps can create "A" and "B" themselves.
    test::change_document(*s, [](Document& d) { d.conditions.clear(); });
    EXPECT_EQ(outcome(*s, c.steps), c.want) << c.what;
  }
}

TEST(ConditionCommands, RefusalsChangeNothingAndChangesUndo) {
  auto s = session_on(conditions_document("{A:ab}c"));
  // The address is compared, not the contents: a refused command must leave the very same document
  // object in place, not an equal copy.
  const Document* before = s->active_doc()->document.get();
  for (const auto& [command, params] : std::vector<std::pair<const char*, const char*>>{
           {"condition.new", R"({"name": "A"})"}, {"condition.options", R"({"name": "Z"})"},
           {"condition.delete", R"({"name": "Z"})"}}) {
    EXPECT_NE(run(*s, command, params).find("invalid parameters"), std::string::npos) << command;
    EXPECT_EQ(s->active_doc()->document.get(), before) << command;
  }
  // Checked before the first successful command, since from then on the history has entries.
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
  // Renaming and hiding in a single command makes one undo step, as the two undos further down
  // show.
  EXPECT_EQ(run(*s, "condition.options", R"({"name": "A", "to": "Q", "visible": false})"), "null");
  EXPECT_EQ(story_conditions(*s), "{Q:ab}c");
  EXPECT_EQ(run(*s, "condition.delete", R"({"name": "Q"})"), "null");
  // Q was the only name on "ab", so deleting it turns the run back into plain text that joins "c"
  // in the output.
  EXPECT_EQ(story_conditions(*s), "abc");
  // Steps come back in reverse order: the first undo restores Q, the second its old name and
  // visibility.
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Delete Condition"})");
  EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Condition Options…"})");
  EXPECT_EQ(story_conditions(*s), "{A:ab}c");
  EXPECT_EQ(doc_of(*s).conditions.front(), (Condition{"A", {1, 2, 3}, true}));
  // A session without a document refuses even the listing, which changes nothing.
  Session none;
  EXPECT_EQ(run(none, "condition.list"), "command `condition.list` is not available right now: no document open");
}

// Renaming and deleting reach the runs of the main text and of table cells (at any depth), never
// footnote text; a run left with no name loses the field, and the text stays.
TEST(ConditionCommands, RenameAndDeleteReachTheText) {
  // Holds a run with both names, one with an empty list, one with C alone and a plain one. The
  // empty list on "e" is gone in each wanted result, even though no case names a condition it
  // carried.
  Document doc = conditions_document("{A,C:ab}{:e}{C:cd}x");
  Story& story = *doc.story_mut(StoryId{1});
  const std::uint64_t note = story.insert_note(story.text.size(), "", ParaFormat{});
  // Notes and cells are reached through the story that holds them, not by a story id, so these
  // texts get id 0.
  story.note_mut(note)->text = conditioned(0, "{A:note}");
  story.insert_table(story.text.size(), Table::new_(7, 1, 2, 0, 0, 100));
  Table& table = *story.table_mut(7);
  table.cells[1].text = conditioned(0, "{C,A:cell}");
  Story& cell0 = table.cells[0].text.mut();
  // A table inside a cell of the outer table, to show that the commands go deeper than the first
  // level of cells.
  cell0.insert_table(0, Table::new_(3, 1, 1, 0, 0, 50));
  cell0.table_mut(3)->cells[0].text = conditioned(0, "in{A:ner}");
  // The document is put together by hand; without this check a mistake here would look like a
  // failure of the commands.
  ASSERT_TRUE(doc.check());
  const auto texts = [](const Session& s) {
    const Story& st = *doc_of(s).story(StoryId{1});
    const Table& t = *st.tables.at(7);
    const std::string main = conditions_of(st);
    // Cuts the main text at its first line break; with no break, find gives npos and the whole
    // text is kept.
    return main.substr(0, main.find('\n')) + " | " + conditions_of(st.notes.front()->text) + " | " +
           conditions_of(t.cells[1].text) + " | " + conditions_of(t.cells[0].text->tables.at(3)->cells[0].text);
  };
  struct Case {
    const char* command;
    const char* params;
    const char* want;
  };
  // A rename keeps the place in the list: "{A,C:ab}" becomes "{B2,C:ab}" and "{C,A:cell}" becomes
  // "{C,B2:cell}". The note goes on naming A after A was renamed or deleted, and the document
  // still has to pass the soundness check.
  const Case cases[] = {
      {"condition.options", R"({"name": "A", "to": "B2"})",
       "{B2,C:ab}e{C:cd}x\xee\x80\x8a | {A:note} | {C,B2:cell} | in{B2:ner}"},
      {"condition.delete", R"({"name": "A"})", "{C:ab}e{C:cd}x\xee\x80\x8a | {A:note} | {C:cell} | inner"},
      {"condition.delete", R"({"name": "C"})", "{A:ab}ecdx\xee\x80\x8a | {A:note} | {A:cell} | in{A:ner}"},
  };
  for (const Case& c : cases) {
    // Each session gets its own copy of the document, so no case sees the changes of the one
    // before.
    auto s = session_on(doc);
    EXPECT_EQ(run(*s, c.command, c.params), "null") << c.command << c.params;
    EXPECT_EQ(texts(*s), c.want) << c.command << c.params;
    EXPECT_TRUE(test::creation::sound_and_saves(doc_of(*s))) << c.command << c.params;
  }
}

TEST(ConditionCommands, ApplyToTheSelectedText) {
  struct Case {
    const char* story;
    std::uint64_t anchor;
    std::uint64_t focus;
    const char* params;
    const char* result;
    const char* after;
  };
  // Switching a name on puts it last: A applied to "{A,B:ab}" gives "{B,A:ab}", and applying it
  // again changes nothing. A text such as "no" for `on` counts as on. With `only` the list is
  // replaced by the name, or cleared when the name is null or switched off; a null name without
  // `only` does nothing. Names are matched by exact letter case, and a range inside a run splits
  // it.
  const Case cases[] = {
      {"abcd", 1, 3, R"({"name": "A"})", "null", "a{A:bc}d"},
      {"abcd", 3, 1, R"({"name": "A", "on": "no"})", "null", "a{A:bc}d"},
      {"{A,B:ab}", 0, 2, R"({"name": "A"})", "null", "{B,A:ab}"},
      {"{B,A:ab}", 0, 2, R"({"name": "A"})", "null", "{B,A:ab}"},
      {"{A,B:ab}c", 0, 3, R"({"name": "C", "only": true})", "null", "{C:abc}"},
      {"{A,B:ab}", 0, 2, R"({"name": "A", "on": false})", "null", "{B:ab}"},
      {"{A:ab}", 1, 2, R"({"name": "A", "on": false})", "null", "{A:a}b"},
      {"{A,B:ab}c", 0, 3, R"({"name": null, "only": true})", "null", "abc"},
      {"{A,B:ab}c", 0, 3, R"({"name": "A", "on": false, "only": true})", "null", "abc"},
      {"{A,B:ab}c", 0, 3, R"({"name": null})", "null", "{A,B:ab}c"},
      {"{A:ab}c", 1, 1, R"({"name": "B"})", "null", "{A:ab}c"},
      {"{A:ab}c", 0, 3, R"({"name": "Z"})", "invalid parameters for `condition.apply`: no condition `Z`", "{A:ab}c"},
      {"{A:ab}c", 0, 3, R"({"name": "a"})", "invalid parameters for `condition.apply`: no condition `a`", "{A:ab}c"},
  };
  for (const Case& c : cases) {
    auto s = session_on(conditions_document(c.story));
    place_text(*s, c.anchor, c.focus);
    const std::string what = std::string(c.story) + " " + c.params;
    EXPECT_EQ(run(*s, "condition.apply", c.params), c.result) << what;
    EXPECT_EQ(story_conditions(*s), c.after) << what;
    // A change is one step; applying to an empty range changes nothing and makes none.
    if (c.result[0] == 'n' && std::string_view(c.after) != c.story) {
      // Reached just for results starting with "n", that is "null", whose text differs from the
      // start; refusals begin with "invalid".
      EXPECT_EQ(run(*s, "edit.undo"), R"({"undone":"Apply Condition"})") << what;
      EXPECT_EQ(story_conditions(*s), c.story) << what;
    }
  }
  // The selected frame's whole story; no text and no frame: not available.
  auto s = session_on(conditions_document("abc"));
  // B exists in the document, so the refusal is due to the missing text selection alone.
  EXPECT_EQ(run(*s, "condition.apply", R"({"name": "B"})"),
            "command `condition.apply` is not available right now: no text insertion point");
  // Selecting the frame that shows the story does not stand in for a text range: the command
  // answers with the same refusal.
  s->active_doc()->selection.items = {ItemId{10}};
  EXPECT_EQ(run(*s, "condition.apply", R"({"name": "B"})"),
            "command `condition.apply` is not available right now: no text insertion point");
}

}  // namespace conditions_test
}  // namespace qv
