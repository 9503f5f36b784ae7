// The text variable commands run through Session::execute over the program's registry: the kinds
// "variables.define" reads and its refusals, redefinition in place and the list's limit, the list
// with first-page values, deletion turning markers into text (in the story's own text and in the
// footnotes and table cells it holds) and renumbering later markers, insertion through typing, and
// undo giving the document back. A seeded run compares deletion with the story's own replace.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/generated_text.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/vars/commands.hpp"
#include "story_command_fixture.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using test::js;

// The marker of variable n.
std::string mark(std::size_t n) { return test::u8(std::u32string(1, static_cast<char32_t>(0xE100 + n))); }

TextVariable custom(std::string name, std::string text, std::string before = "", std::string after = "") {
  return TextVariable{std::move(name), VarKind::Custom{std::move(text)}, std::move(before), std::move(after)};
}

class VariableCommands : public test::StoryCommandTest {
 protected:
  void set_text(std::uint64_t id, std::string_view text) {
    test::change_document(session_, [&](Document& d) {
      Story* s = d.story_mut(StoryId{id});
      s->replace(0, s->text.size(), text);
    });
  }
  void variables(std::vector<TextVariable> list) {
    test::change_document(session_, [&](Document& d) { d.text_variables = std::move(list); });
  }
};

TEST_F(VariableCommands, DefineReadsEachKindAndItsDefaults) {
  const struct {
    const char* params;
    TextVariable made;
  } cases[] = {
      {R"({"name": "A"})", custom("A", "")},
      {R"({"name": "", "type": "custom", "text": "t", "format": "ignored", "before": "<", "after": ">"})",
       custom("", "t", "<", ">")},
      {R"({"name": "A", "text": 3, "before": 1})", custom("A", "")},
      {R"({"name": "A", "type": 2, "text": "t"})", custom("A", "t")},
      {R"({"name": "P", "type": "lastPageNumber", "section": true})", {"P", VarKind::LastPageNumber{true}, "", ""}},
      {R"({"name": "P", "type": "lastPageNumber", "section": "yes"})", {"P", VarKind::LastPageNumber{false}, "", ""}},
      {R"({"name": "C", "type": "chapterNumber", "text": "x"})", {"C", VarKind::ChapterNumber{}, "", ""}},
      {R"({"name": "F", "type": "fileName", "extension": true})", {"F", VarKind::FileName{true}, "", ""}},
      {R"({"name": "D", "type": "creationDate"})", {"D", VarKind::CreationDate{"MM/dd/yy"}, "", ""}},
      {R"({"name": "D", "type": "modificationDate", "format": ""})", {"D", VarKind::ModificationDate{""}, "", ""}},
      {R"({"name": "D", "type": "outputDate", "format": "yyyy"})", {"D", VarKind::OutputDate{"yyyy"}, "", ""}},
      {R"({"name": "H", "type": "runningHeader", "style": ""})",
       {"H", VarKind::RunningHeader{"", Use::firstOnPage, false}, "", ""}},
      {R"({"name": "H", "type": "runningHeader", "style": "Head", "use": "LastOnPage", "character": true})",
       {"H", VarKind::RunningHeader{"Head", Use::firstOnPage, true}, "", ""}},
      {R"({"name": "H", "type": "runningHeader", "style": "Head", "use": "lastOnPage"})",
       {"H", VarKind::RunningHeader{"Head", Use::lastOnPage, false}, "", ""}},
  };
  for (const auto& c : cases) {
    variables({});
    const DocPtr before = state().document;
    EXPECT_EQ(run("variables.define", c.params), R"({"index":0})") << c.params;
    ASSERT_EQ(doc().text_variables.size(), 1u) << c.params;
    EXPECT_EQ(doc().text_variables[0], c.made) << c.params;
    EXPECT_EQ(state().history.undo.back().label, "Define Text Variable…");
    undo_gives(before);
  }
}

TEST_F(VariableCommands, DefineRefusals) {
  const struct {
    const char* params;
    const char* error;
  } cases[] = {
      {R"({"type": "custom"})", "invalid parameters for `variables.define`: missing name"},
      {R"({"name": 3})", "invalid parameters for `variables.define`: missing name"},
      {R"(["A"])", "invalid parameters for `variables.define`: missing name"},
      {R"({"name": "A", "type": "Custom"})", "invalid parameters for `variables.define`: unknown type `Custom`"},
      {R"({"name": "H", "type": "runningHeader"})", "invalid parameters for `variables.define`: runningHeader needs `style`"},
      {R"({"name": "H", "type": "runningHeader", "style": null})",
       "invalid parameters for `variables.define`: runningHeader needs `style`"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused("variables.define", c.params), c.error) << c.params;
}

TEST_F(VariableCommands, RedefiningKeepsTheIndexAndTheListHoldsAtMost256) {
  std::vector<TextVariable> full;
  for (int i = 0; i < 256; ++i) full.push_back(custom("v" + std::to_string(i), "x"));
  variables(full);
  EXPECT_EQ(refused("variables.define", R"({"name": "new"})"),
            "invalid parameters for `variables.define`: too many variables");
  EXPECT_EQ(run("variables.define", R"({"name": "v200", "text": "changed"})"), R"({"index":200})");
  EXPECT_EQ(doc().text_variables.size(), 256u);
  EXPECT_EQ(doc().text_variables[200], custom("v200", "changed"));
  // The markers of variable 200 show the new definition: the marker holds only the index.
  EXPECT_EQ(doc().variable_value(200, 0), "changed");
}

TEST_F(VariableCommands, ListGivesTheFormsWithIndexAndFirstPageValue) {
  variables({});
  EXPECT_EQ(run("variables.list"), "[]");
  variables({custom("Title", "Report", "«", "»"),
             {"Head", VarKind::RunningHeader{"H1", Use::lastOnPage, false}, "", ""},
             {"Chapter", VarKind::ChapterNumber{}, "", ""}});
  EXPECT_EQ(run("variables.list"),
            R"([{"after":"»","before":"«","index":0,"name":"Title","text":"Report","type":"custom","value":"«Report»"},)"
            R"({"after":"","before":"","character":false,"index":1,"name":"Head","style":"H1","type":"runningHeader",)"
            R"("use":"lastOnPage","value":null},)"
            R"({"after":"","before":"","index":2,"name":"Chapter","type":"chapterNumber","value":"1"}])");
  EXPECT_EQ(state().history.undo.size(), 0u);
  Session bare;
  EXPECT_EQ(bare.execute("variables.list", js("{}")).error().message(),
            "command `variables.list` is not available right now: no document open");
  EXPECT_EQ(cmd::variables::list(bare, js("{}")).error().message(), "no active document");
}

// Three variables; deleting the first turns its markers into its value in the marker's format and
// moves the markers of the other two down, in the story's text, its footnotes and its table cells.
TEST_F(VariableCommands, DeleteTurnsMarkersIntoTextAndRenumbersTheRest) {
  variables({custom("A", "1"), custom("B", "two"), custom("C", "three")});
  const std::string m0 = mark(0), m1 = mark(1), m2 = mark(2), m7 = mark(7);
  test::change_document(session_, [&](Document& d) {
    Story& s = *d.story_mut(StoryId{1});
    s.replace(0, s.text.size(), "a" + m0 + "b" + m1 + "c" + m2 + m0 + m7);
    s.format_chars(1, 4, [](CharFormat& f) { f.style = "Strong"; });
    s.insert_note(0, "n" + m2 + m0, ParaFormat{});
    Table t = Table::new_(7, 1, 2, 0, 0, 100);
    t.cells[1].text.mut().insert(0, "c" + m1);
    s.insert_table(s.text.size(), std::move(t));
    d.story_mut(StoryId{2})->insert(0, m0);
  });
  const std::string foot = test::u8(U"\uE00A");
  // A caret after "c" keeps to its characters: the marker before it became one byte.
  caret(12, 12);
  const DocPtr before = state().document;
  EXPECT_EQ(run("variables.delete", R"({"name": "A"})"), "null");
  const Story& s = story();
  const std::string expected = foot + "a1b" + m0 + "c" + m1 + "1" + m7 + "\n";
  EXPECT_TRUE(std::string(s.text).starts_with(expected)) << std::string(s.text);
  // "1" took the Strong format of its marker.
  EXPECT_EQ(s.format_at(4).style, "Strong");
  EXPECT_EQ(s.format_at(5).style, "[None]");
  EXPECT_EQ(std::string(s.notes[0]->text.text), "n" + m1 + "1");
  EXPECT_EQ(std::string(s.tables.begin()->second->cells[1].text->text), "c" + m0);
  EXPECT_EQ(text(2), "1Nested text");
  EXPECT_EQ(state().selection.text->anchor, 10u);
  EXPECT_EQ(state().selection.text->focus, 10u);
  EXPECT_EQ(doc().text_variables, (std::vector<TextVariable>{custom("B", "two"), custom("C", "three")}));
  EXPECT_EQ(state().history.undo.back().label, "Delete Text Variable");
  // A story without markers of the deleted variable or later ones is not copied.
  EXPECT_EQ(doc().story(StoryId{3}), before->story(StoryId{3}));
  undo_gives(before);
}

// A caret in a table cell whose marker gives way to a shorter value stays within the cell's text.
TEST_F(VariableCommands, DeleteKeepsACaretInACellWithinItsText) {
  variables({custom("A", "")});
  const CellAddr cell{7, 0, 1};
  test::change_document(session_, [&](Document& d) {
    d.story_mut(StoryId{1})->insert_table(0, Table::new_(7, 1, 2, 0, 0, 100));
    d.text_story_mut(StoryId{1}, cell)->insert(0, "x" + mark(0));
  });
  session_.active_doc()->selection.text = TextSel{StoryId{1}, 4, 4, std::nullopt, cell};
  EXPECT_EQ(run("variables.delete", R"({"name": "A"})"), "null");
  EXPECT_EQ(std::string(doc().text_story(StoryId{1}, cell)->text), "x");
  ASSERT_TRUE(state().selection.text);
  EXPECT_EQ(state().selection.text->cell, std::optional<CellAddr>(cell));
  EXPECT_EQ(state().selection.text->anchor, 1u);
  EXPECT_EQ(state().selection.text->focus, 1u);
}

TEST_F(VariableCommands, DeleteValuesAndRefusals) {
  const std::string m0 = mark(0);
  const struct {
    const char* name;
    TextVariable variable;
    std::string text;  // story 1 after, from "x" + m0 + "y"
    std::size_t paragraphs;
  } cases[] = {
      {"running header: markers go", {"V", VarKind::RunningHeader{"H", Use::firstOnPage, false}, "<", ">"}, "xy", 1},
      {"empty custom text", custom("V", ""), "xy", 1},
      {"before and after", custom("V", "v", "<", ">"), "x<v>y", 1},
      {"a line feed makes a paragraph", custom("V", "p\nq"), "xp\nqy", 2},
      {"the variable's own marker in the value goes", custom("V", "a" + mark(0) + "b"), "xaby", 1},
  };
  for (const auto& c : cases) {
    variables({c.variable});
    set_text(1, "x" + m0 + "y");
    EXPECT_EQ(run("variables.delete", R"({"name": "V"})"), "null") << c.name;
    EXPECT_EQ(text(1), c.text) << c.name;
    EXPECT_EQ(story().paras.size(), c.paragraphs) << c.name;
  }
  variables({custom("V", "v")});
  EXPECT_EQ(refused("variables.delete", R"({"name": "W"})"), "invalid parameters for `variables.delete`: no variable `W`");
  EXPECT_EQ(refused("variables.delete", R"({"name": "v"})"), "invalid parameters for `variables.delete`: no variable `v`");
  EXPECT_EQ(refused("variables.delete", "{}"), "invalid parameters for `variables.delete`: missing name");
}

TEST_F(VariableCommands, InsertTypesTheMarkerAtTheInsertionPoint) {
  variables({custom("A", "one"), custom("B", "two")});
  state().selection = Selection{};
  EXPECT_EQ(refused("variables.insert"), "command `variables.insert` is not available right now: no text insertion point");
  caret(5, 5);
  EXPECT_EQ(refused("variables.insert", R"({"name": "C"})"), "invalid parameters for `variables.insert`: no variable `C`");
  EXPECT_EQ(refused("variables.insert", R"({"name": null})"), "invalid parameters for `variables.insert`: missing name");
  const DocPtr before = state().document;
  // The result of "text.insert".
  EXPECT_EQ(run("variables.insert", R"({"name": "B"})"), R"({"pos":8})");
  EXPECT_EQ(text(), "Hello" + mark(1) + " world");
  EXPECT_EQ(state().selection.text->focus, 8u);
  ASSERT_EQ(state().history.undo.size(), 1u);
  EXPECT_EQ(state().history.undo.back().label, "Insert Variable");
  undo_gives(before);
}

// Deletion in one pass over text and runs against the story's own replace, marker by marker from the
// last, then the renumbering: the same text, and the same format at every byte.
TEST_F(VariableCommands, DeleteMatchesReplacingEachMarker) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::mt19937_64 rng(seed);
    const std::size_t count = 1 + rng() % 4;
    std::vector<TextVariable> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(custom("v" + std::to_string(i), std::string(rng() % 3, 'x')));
    variables(list);
    std::string start;
    for (int k = 0; k < 12; ++k) start += rng() % 2 ? mark(rng() % (count + 1)) : std::string(1, "ab "[rng() % 3]);
    Story expected = story();
    expected.replace(0, expected.text.size(), start);
    for (int k = 0; k < 3; ++k) {
      const std::size_t a = rng() % (start.size() + 1);
      expected.format_chars(a, a + rng() % 5, [&](CharFormat& f) { f.style = "S" + std::to_string(k); });
    }
    test::change_document(session_, [&](Document& d) { *d.story_mut(StoryId{1}) = expected; });
    const std::size_t index = rng() % count;
    ASSERT_EQ(run("variables.delete", "{\"name\": \"v" + std::to_string(index) + "\"}"), "null") << "seed " << seed;
    // The reference: each marker of `index` replaced, from the last, then the later ones renumbered.
    const std::string value = list[index].kind.value.index() == 0 ? std::get<VarKind::Custom>(list[index].kind.value).text
                                                                  : std::string();
    for (std::size_t at = expected.text.rfind(mark(index)); at != std::string::npos;
         at = at == 0 ? std::string::npos : expected.text.rfind(mark(index), at - 1)) {
      expected.replace(at, at + 3, value);
    }
    std::string renumbered = expected.text;
    for (std::size_t n = index + 1; n < count; ++n) {
      for (std::size_t at = renumbered.find(mark(n)); at != std::string::npos; at = renumbered.find(mark(n), at + 3)) {
        renumbered.replace(at, 3, mark(n - 1));
      }
    }
    ASSERT_EQ(text(), renumbered) << "seed " << seed;
    // The same runs, merged as the story's own edit leaves them, not only the same format per byte.
    EXPECT_EQ(story().chars, expected.chars) << "seed " << seed;
    for (std::size_t b = 0; b < renumbered.size(); ++b) {
      ASSERT_EQ(story().format_at(b), expected.format_at(b)) << "seed " << seed << " byte " << b;
    }
  }
}

// Variables and editorial notes among typing, at random selections in the story, its table cell and
// its footnote: every step leaves a sound document, a refusal changes nothing and undo gives back
// the document from before.
TEST(VariableAndNoteCommands, SeededRandomRuns) {
  const std::pair<const char*, const char*> commands[] = {
      {"variables.define", R"({"name": "A", "text": "alpha"})"},
      {"variables.define", R"({"name": "B", "text": "p\nq"})"},
      {"variables.define", R"({"name": "H", "type": "runningHeader", "style": "Head"})"},
      {"variables.insert", R"({"name": "A"})"},
      {"variables.insert", R"({"name": "B"})"},
      {"variables.insert", R"({"name": "H"})"},
      {"variables.delete", R"({"name": "A"})"},
      {"variables.delete", R"({"name": "B"})"},
      {"variables.list", "{}"},
      {"note.new", R"({"text": "n", "author": "a"})"},
      {"note.edit", R"({"story": 1, "id": 1, "text": "edited"})"},
      {"note.delete", R"({"story": 1, "id": 1})"},
      {"note.convertToText", R"({"story": 1, "id": 2})"},
      {"note.list", "{}"},
      {"text.insert", R"({"text": "ab\ncd"})"},
      {"text.delete", "{}"},
  };
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    Session s;
    s.add_document(DocState(test::text_document(), std::nullopt));
    std::uint64_t note = 0;
    test::change_document(s, [&](Document& doc) {
      ASSERT_TRUE(doc.set_story_text(StoryId{1}, "Hello world\nsecond line"));
      Story& story = *doc.story_mut(StoryId{1});
      story.insert_table(6, Table::new_(7, 2, 2, 0, 0, 100));
      doc.text_story_mut(StoryId{1}, CellAddr{7, 1, 0})->insert(0, "cell text");
      note = doc.story_mut(StoryId{1})->insert_note(3, "the note", ParaFormat{});
      ASSERT_TRUE(doc.check());
    });
    test::random_text_commands(s, note, commands, seed, 80);
  }
}

}  // namespace
}  // namespace qv
