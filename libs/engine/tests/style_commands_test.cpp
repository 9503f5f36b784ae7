// The style commands: the module's record table, creating, editing, applying, renaming and deleting
// paragraph and character styles, and the swatch-reference services, run through Session::execute on
// the text fixture document; random runs with undo and redo; arguments of every wrong kind; the
// extremes (long basedOn chains, huge names, deep nesting); and a document of the GPL saved and read by
// unzip and jq.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "compose/cache.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/style/commands.hpp"
#include "engine/text/commands.hpp"
#include "engine_fixture.hpp"
#include "format/container.hpp"
#include "format/document.hpp"
#include "text_document.hpp"
#include "random_run.hpp"
#include "text_fixture.hpp"

namespace qv {
namespace {

using cmd::style::StyleKind;
using test::js;

// Styles made field by field (the records have more fields than a test names).
styles::ParagraphStyle pstyle(std::string name, std::optional<std::string> based_on = std::nullopt,
                              std::optional<std::string> next = std::nullopt) {
  // Fields that are not set here keep the record's defaults. An omitted parent or next style stays
  // std::nullopt, which is what the tests compare with when a style has none.
  styles::ParagraphStyle out;
  out.name = std::move(name);
  out.based_on = std::move(based_on);
  out.next_style = std::move(next);
  return out;
}

// A style made here holds no attributes yet. StyleEdit counts on that: its "Strong" is given size
// 15 and tracking 4, loses the size again and must end with a count of 1.
styles::CharacterStyle cstyle(std::string name, std::optional<std::string> based_on = std::nullopt) {
  styles::CharacterStyle out;
  out.name = std::move(name);
  out.based_on = std::move(based_on);
  return out;
}

// The colour comes first because the swatch tests name nothing else. The other fields of the
// record keep their defaults, so comparing two rules made here, as StyleEdit does, compares those
// fields as well.
attrs::Rule rule(std::string color, bool on = false, double weight = 1, double offset = 0) {
  attrs::Rule out;
  out.on = on;
  out.weight = weight;
  out.color = std::move(color);
  out.offset = offset;
  return out;
}

// Only the colour matters to the swatch tests that use this; the rest of the stroke stays at its
// defaults.
CellStroke cell_stroke(std::string color) {
  CellStroke out;
  out.color = std::move(color);
  return out;
}

// The records are built on the first call and then kept until the program ends. Sessions are made
// over the returned span, so it must not point at a vector that goes away with the test. The text
// module's records are included because FromSelection runs "type.char" in the same session.
std::span<const CommandSpec> style_registry() {
  static const std::vector<CommandSpec> specs = [] {
    std::vector<CommandSpec> out = cmd::text::specs();
    for (CommandSpec& s : cmd::style::specs()) out.push_back(std::move(s));
    return out;
  }();
  return specs;
}

// The text fixture document with swatches "Crimson" and "Teal", a paragraph style "Body" and a
// character style "Em".
std::unique_ptr<Session> style_session(Document doc = test::text_document()) {
  // Attribute checks accept a fill only if a swatch of that name exists, so "Crimson" is what the
  // tests use as a valid fill and "Mauve", which is not added, as a refused one.
  doc.swatches.push_back(Swatch{"Crimson", {}, false, true, false});
  doc.swatches.push_back(Swatch{"Teal", {}, false, true, false});
  styles::Styles& set = doc.styles_mut();
  // The styles are appended without looking for one of the same name. A document that already
  // brings an "Em", as in StyleRename, then holds two character styles called "Em".
  set.paragraph.push_back(pstyle("Body"));
  set.character.push_back(cstyle("Em"));
  auto s = std::make_unique<Session>(style_registry());
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

// Success and refusal both become one string, so a table row can expect either. A result is
// written as compact JSON, which is "null" for a command that returns nothing, and a refusal is
// the bare message text.
std::string style_run(Session& s, std::string_view name, const json::Value& params) {
  const EngineResult<json::Value> r = s.execute(name, params);
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

// Changes the document behind the commands' back: nothing is added to the undo history and no
// command check runs. The change is made on a copy that then replaces the shared document, so a
// DocPtr taken earlier still shows the state from before.
void style_change(Session& s, const std::function<void(Document&)>& change) {
  DocState& d = *s.active_doc();
  Document doc = *d.document;
  change(doc);
  d.document = std::make_shared<const Document>(std::move(doc));
}

// The reference points into the document that is active now. A command puts another document in
// its place, so fetch the set again after running one instead of keeping the reference.
const styles::Styles& style_set(const Session& s) { return s.active_doc()->document->styles_or_default(); }

// Works for any list whose entries have a name. Names are shown as they are, also empty ones:
// "Body 3", "" and " 2" come out as "Body 3|| 2".
std::string names_of(const auto& list) {
  std::string out;
  for (const auto& st : list) out += (out.empty() ? "" : "|") + st.name;
  return out;
}

// Each row runs one command on the same session, in order; a refused command must leave the document
// and selection exactly as they were.
struct StyleRow {
  // A registered command name, looked up by Session::execute.
  std::string_view name;
  // JSON text that is parsed just before the command runs. It may be any JSON value, not only an
  // object. The field is a view, so text built at run time, such as deep_chars in
  // WrongArgumentsChangeNothing, must outlive the rows.
  std::string_view params;
  // The exact text style_run returns: the compact JSON result or the full refusal message.
  std::string_view expect;
};

// The rows share the session, so a row sees what the rows before it created, renamed or deleted,
// and moving a row can change the results of later ones. The reference to the DocState stays
// usable throughout, because commands replace the document inside it.
void style_rows(Session& s, std::span<const StyleRow> rows) {
  DocState& d = *s.active_doc();
  for (const StyleRow& row : rows) {
    // Holding the pointer keeps the old document alive, so the comparison below cannot be fooled
    // by a new document at the same address.
    const DocPtr before = d.document;
    const std::string got = style_run(s, row.name, js(row.params));
    EXPECT_EQ(got, row.expect) << row.name << " " << row.params;
    // A refusal is recognised by how its message starts. A successful result is JSON, so it starts
    // with a brace or is "null" and matches neither prefix.
    if (got.starts_with("invalid") || got.starts_with("no active")) {
      // This compares pointers, not contents: a refused command may not even put an equal copy in
      // the document's place.
      EXPECT_EQ(d.document, before) << row.params;
    }
    // Runs after refused rows too, so the first row that leaves an inconsistent document is the
    // one reported.
    EXPECT_TRUE(d.document->check()) << row.name << " " << row.params;
  }
}

// Compares the module's records with a table position by position. Order is part of what is
// tested, so a new command needs its row at the same place, and the three parameter texts checked
// by index further down may need new indexes.
TEST(StyleSpecs, TwentyNineRecordsInOrder) {
  struct Expect {
    std::string_view name, label;
    // The two flags are independent. The list commands have neither, while "swatch.save" is
    // recorded but has nothing to undo.
    bool recorded, undoable;
  };
  constexpr Expect rows[] = {
      {"style.compositeFont.list", "List Composite Fonts", false, false},
      {"style.compositeFont.set", "Set Composite Font", true, true},
      {"style.exportTag", "Export Tagging", true, true},
      {"style.paragraph.apply", "Apply Paragraph Style", true, true},
      {"style.character.apply", "Apply Character Style", true, true},
      {"style.paragraph.create", "New Paragraph Style…", true, true},
      {"style.paragraph.edit", "Paragraph Style Options…", true, true},
      {"style.paragraph.delete", "Delete Paragraph Style", true, true},
      {"style.character.create", "New Character Style…", true, true},
      {"style.character.edit", "Character Style Options…", true, true},
      {"style.list", "List Styles", false, false},
      {"style.object.apply", "Apply Object Style", true, true},
      {"style.object.create", "New Object Style…", true, true},
      {"swatch.create", "New Color Swatch…", true, true},
      {"object.gradient", "Gradient", true, true},
      {"style.group", "Move to Group", true, true},
      {"swatch.load", "Load Swatches…", true, true},
      {"swatch.save", "Save Swatches for Exchange…", true, false},
      {"object.color", "Apply Color", true, true},
      {"color.sample", "Sample Color (Eyedropper)", true, true},
      {"swatch.addToSwatches", "Add to Swatches", true, true},
      {"swatch.addUnnamed", "Add Unnamed Colors", true, true},
      {"swatch.delete", "Delete Swatch", true, true},
      {"ink.list", "Ink Manager", false, false},
      {"ink.options", "Ink Manager", true, true},
      {"swatch.newColorGroup", "New Color Group", true, true},
      {"swatch.moveToGroup", "Move to Color Group", true, true},
      {"swatch.ungroupColorGroup", "Ungroup Color Group", true, true},
      {"swatch.renameColorGroup", "Color Group Options", true, true},
  };
  const std::vector<CommandSpec> specs = cmd::style::specs();
  // The loop below reads rows[i] for each record, so a different count has to end the test here.
  ASSERT_EQ(specs.size(), std::size(rows));
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const CommandSpec& spec = specs[i];
    EXPECT_EQ(spec.name, rows[i].name) << i;
    EXPECT_EQ(spec.label, rows[i].label) << rows[i].name;
    EXPECT_EQ(spec.recorded, rows[i].recorded) << rows[i].name;
    EXPECT_EQ(spec.undoable, rows[i].undoable) << rows[i].name;
    EXPECT_FALSE(spec.shortcut) << rows[i].name;
    EXPECT_TRUE(spec.menu.empty()) << rows[i].name;
    // "style.object.apply" also ends in ".apply" but works on selected objects, not on text, so it
    // is left out here and gets its own check below.
    const bool apply = spec.name.ends_with(".apply") && spec.name != "style.object.apply";
    const bool colour = spec.name == "object.color" || spec.name == "object.gradient" ||
                        spec.name == "color.sample" || spec.name.starts_with("swatch.") || spec.name.starts_with("ink.");
    const bool listing = spec.name == "style.list" || spec.name == "style.group" || spec.name == "style.exportTag" ||
                         spec.name.starts_with("style.compositeFont.");
    const bool object = spec.name.starts_with("style.object.");
    // Each of the 29 rows meets one of these conditions, so none is expected to carry
    // not_available_yet. A record whose name fits no condition would be expected to be
    // unavailable, so a command under a new prefix has to be added here.
    const bool built = apply || colour || listing || object || spec.name == "style.paragraph.create" ||
                       spec.name == "style.paragraph.edit" || spec.name == "style.paragraph.delete" ||
                       spec.name == "style.character.create" || spec.name == "style.character.edit" ||
                       spec.name == "swatch.create" || spec.name == "swatch.addToSwatches";
    EXPECT_EQ(spec.enabled == not_available_yet, !built) << rows[i].name;
    if (built) {
      // The first condition that fits decides. "style.paragraph.apply" needs text or frames,
      // "object.color" text or any selection, "object.gradient" a selection, and a name that fits
      // none of them, such as "swatch.delete", only an open document.
      const Check check = apply                             ? checks::has_text_or_frames
                          : spec.name == "object.color" || spec.name == "color.sample" ? cmd::style::has_text_or_selection
                          : spec.name == "object.gradient" ? checks::has_selection
                          : spec.name == "style.object.apply" ? checks::has_selection
                                                            : checks::has_doc;
      EXPECT_EQ(spec.enabled, check) << rows[i].name;
    }
  }
  // In the table above, index 3 is "style.paragraph.apply", 7 is "style.paragraph.delete" and 9 is
  // "style.character.edit".
  EXPECT_EQ(specs[3].params, "{name, clearOverrides?: bool}");
  EXPECT_EQ(specs[7].params, "{name, replaceWith?}");
  EXPECT_EQ(specs[9].params,
            "{name, rename?, basedOn?: style | \"[None]\" | null, chars?: {attr: value | null (no longer set)}} — "
            "renaming updates every use");
  // The registry keeps the module's records together, in this order.
  const auto all = command_specs();
  // The position of the module's first record is searched for because other modules' records may
  // stand before it.
  const auto at = std::find_if(all.begin(), all.end(), [&](const CommandSpec& c) { return c.name == rows[0].name; });
  // Ends the test when fewer records follow than the module has, before at[i] is read for them.
  ASSERT_LE(at + std::size(rows), all.end());
  for (std::size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(at[i].name, rows[i].name);
}

// Creates styles one after another in one session, so the numbering builds up. A name that is
// taken gets " 2", then " 3"; the default name is treated the same way, which gives "Paragraph
// Style 1 2". A name that is not a string counts as missing, an empty string is a name of its own,
// and paragraph and character styles are numbered apart, so a character style "Body" needs no
// number.
TEST(StyleCreate, NamesParentsAndRefusals) {
  auto s = style_session();
  constexpr StyleRow rows[] = {
      {"style.paragraph.create", "{}", R"({"name":"Paragraph Style 1"})"},
      {"style.paragraph.create", "{}", R"({"name":"Paragraph Style 1 2"})"},
      {"style.paragraph.create", R"({"name": 7})", R"({"name":"Paragraph Style 1 3"})"},
      {"style.paragraph.create", R"({"name": "Body"})", R"({"name":"Body 2"})"},
      {"style.paragraph.create", R"({"name": "Body"})", R"({"name":"Body 3"})"},
      {"style.character.create", R"({"name": "Body"})", R"({"name":"Body"})"},
      {"style.paragraph.create", R"({"name": ""})", R"({"name":""})"},
      {"style.paragraph.create", R"({"name": ""})", R"({"name":" 2"})"},
      {"style.character.create", "{}", R"({"name":"Character Style 1"})"},
      // Parents must exist; "[None]" is no parent and is not looked up.
      {"style.paragraph.create", R"({"name": "Sub", "basedOn": "Nope"})",
       "invalid parameters for `style.paragraph.create`: no style `Nope`"},
      {"style.paragraph.create", R"({"name": "Sub", "basedOn": "Body", "nextStyle": "Anything"})",
       R"({"name":"Sub"})"},
      {"style.character.create", R"({"name": "Strong", "basedOn": "Nope"})",
       "invalid parameters for `style.character.create`: no character style `Nope`"},
      {"style.character.create", R"({"name": "Strong", "basedOn": "[None]", "chars": {"size": 9}})",
       R"({"name":"Strong"})"},
      // Refused attributes are reported under "style"; fills must be swatches.
      {"style.paragraph.create", R"({"para": {"bogus": 1}})",
       "invalid parameters for `style`: unknown attribute `bogus`"},
      {"style.character.create", R"({"chars": {"size": "big"}})",
       "invalid parameters for `style`: size: invalid type: string \"big\", expected f64"},
      {"style.paragraph.create", R"({"para": {"ruleAbove": 3}})",
       "invalid parameters for `style`: ruleAbove: invalid type: integer `3`, expected struct Rule"},
      {"style.paragraph.create", R"({"chars": {"fill": "Mauve"}})",
       "invalid parameters for `style.paragraph.create`: unknown character fill `Mauve`; create a swatch with "
       "`swatch.create` and use its returned name as `fill`"},
      {"style.character.create", R"({"chars": {"fill": "Mauve"}})",
       "invalid parameters for `style.character.create`: unknown character fill `Mauve`; create a swatch with "
       "`swatch.create` and use its returned name as `fill`"},
      {"style.character.create", R"({"name": "Red", "chars": {"fill": "Crimson"}})", R"({"name":"Red"})"},
      // Only the value true captures.
      {"style.paragraph.create", R"({"name": "Plain", "fromSelection": "true"})", R"({"name":"Plain"})"},
      {"style.character.create", R"({"name": "Plain", "fromSelection": 1})", R"({"name":"Plain"})"},
  };
  style_rows(*s, rows);
  const styles::Styles& set = style_set(*s);
  // New styles stand behind the ones already there, in the order they were made. The refused rows
  // left no entry, and the style with the empty name shows as nothing between two bars.
  EXPECT_EQ(names_of(set.paragraph),
            "[No Paragraph Style]|[Basic Paragraph]|Body|Paragraph Style 1|Paragraph Style 1 2|Paragraph Style 1 "
            "3|Body 2|Body 3|| 2|Sub|Plain");
  EXPECT_EQ(names_of(set.character), "[None]|Em|Body|Character Style 1|Strong|Red|Plain");
  EXPECT_EQ(set.para("Sub")->based_on, "Body");
  // Unlike basedOn, nextStyle is stored without a lookup: no style "Anything" exists.
  EXPECT_EQ(set.para("Sub")->next_style, "Anything");
  EXPECT_EQ(set.para("Plain")->para.count(), 0u);
  // "[None]" is stored as having no parent, not as a parent with that name.
  EXPECT_EQ(set.char_style("Strong")->based_on, std::nullopt);
  EXPECT_EQ(set.char_style("Strong")->chars->size, 9.0);
  EXPECT_EQ(set.char_style("Red")->chars->fill, "Crimson");
  // The last row that ran was a character style creation, so the newest undo entry carries that
  // command's label.
  EXPECT_EQ(s->active_doc()->history.undo.back().label, "New Character Style…");
  // Without a document there are two guards. Through execute the record's check refuses first,
  // with the "not available" text; the handlers called directly below have their own guard and
  // their own message.
  Session none(style_registry());
  EXPECT_EQ(style_run(none, "style.paragraph.create", js("{}")),
            "command `style.paragraph.create` is not available right now: no document open");
  EXPECT_EQ(cmd::style::create_para(none, js("{}")).error().message(), "no active document");
  // Asking for a capture makes no difference: the missing document is reported, and no selection
  // is looked for.
  EXPECT_EQ(cmd::style::create_char(none, js(R"({"fromSelection": true})")).error().message(), "no active document");
}

// Goes through the sources a capture can have: a text range, a caret with a pending format, a text
// frame selected as an object, an object without text, and no selection. A paragraph style
// captures a value for each attribute there is, while a character style takes only those set by
// the run's style and its overrides.
TEST(StyleCreate, FromSelection) {
  auto s = style_session();
  DocState& d = *s->active_doc();
  // "Hello world": "Hello" 14 pt in Crimson through the character style Em (fill) and an override.
  style_change(*s, [](Document& doc) {
    // The fill is set on the style alone and not on the run, so a capture finds Crimson only if it
    // looks through "Em".
    doc.styles_mut().char_style_mut("Em")->chars.edit().fill = "Crimson";
    Story& story = *doc.story_mut(StoryId{1});
    story.format_chars(0, 5, [](CharFormat& f) {
      f.style = "Em";
      f.over.edit().size = 14;
      f.over.edit().underline = true;
    });
    story.paras[0].para.edit().space_before = 6;
  });
  // The values are the story, the anchor, the focus, the frame clicked in and the cell, here none.
  // The range 1 to 3 lies inside "Hello", so one format covers it.
  d.selection.text = TextSel{StoryId{1}, 1, 3, ItemId{10}, std::nullopt};
  EXPECT_EQ(style_run(*s, "style.paragraph.create", js(R"({"name": "P", "fromSelection": true, "chars": {"size": 20}})")),
            R"({"name":"P"})");
  const styles::ParagraphStyle& p = *style_set(*s).para("P");
  // The whole list, although the paragraph itself sets only space_before: the other attributes are
  // captured at the values they resolve to.
  EXPECT_EQ(p.para.count(), attrs::para_attr_list.size());
  EXPECT_EQ(p.para->space_before, 6.0);
  EXPECT_EQ(p.chars.count(), attrs::char_attr_list.size());
  // The size given in the command wins over the captured 14.
  EXPECT_EQ(p.chars->size, 20.0);
  EXPECT_EQ(p.chars->fill, "Crimson");
  EXPECT_EQ(p.chars->underline, true);

  // The character capture: the style's attributes with the run's over them, then the explicit ones,
  // null unsetting.
  EXPECT_EQ(style_run(*s, "style.character.create",
                      js(R"({"name": "C", "fromSelection": true, "chars": {"underline": null, "tracking": 5}})")),
            R"({"name":"C"})");
  const styles::CharacterStyle& c = *style_set(*s).char_style("C");
  // Three attributes are left: the fill from "Em", the size from the run's override and the
  // tracking given in the command. The underline was captured too, but the explicit null took it
  // out again.
  EXPECT_EQ(c.chars.count(), 3u);
  EXPECT_EQ(c.chars->fill, "Crimson");
  EXPECT_EQ(c.chars->size, 14.0);
  EXPECT_EQ(c.chars->tracking, 5.0);
  EXPECT_FALSE(c.chars->underline);

  // A caret takes the pending typing format.
  d.selection.text = TextSel{StoryId{1}, 8, 8, ItemId{10}, std::nullopt};
  // Given attributes and no text, the command only changes the format waiting at the caret. No
  // other step uses size 30, so finding it in the new style shows where the capture read from.
  ASSERT_EQ(style_run(*s, "type.char", js(R"({"attrs": {"size": 30}})")), "null");
  EXPECT_EQ(style_run(*s, "style.character.create", js(R"({"name": "Caret", "fromSelection": true})")),
            R"({"name":"Caret"})");
  EXPECT_EQ(style_set(*s).char_style("Caret")->chars->size, 30.0);

  // A frame selected as an object: the first character of its story.
  d.selection = Selection{};
  // Item 40 comes first but offers no text to format, as the next step shows, so the capture goes
  // on to frame 10. Its story starts with "Hello", hence the 14 below.
  d.selection.items = {ItemId{40}, ItemId{10}};
  EXPECT_EQ(style_run(*s, "style.character.create", js(R"({"name": "Frame", "fromSelection": true})")),
            R"({"name":"Frame"})");
  EXPECT_EQ(style_set(*s).char_style("Frame")->chars->size, 14.0);

  // No formatting target: only the explicit attributes.
  d.selection.items = {ItemId{40}};
  EXPECT_EQ(style_run(*s, "style.character.create", js(R"({"name": "None", "fromSelection": true, "chars": {"size": 8}})")),
            R"({"name":"None"})");
  // Only the size 8 from the command. Finding nothing to capture is not an error; the style is
  // still created.
  EXPECT_EQ(style_set(*s).char_style("None")->chars.count(), 1u);
  d.selection = Selection{};
  EXPECT_EQ(style_run(*s, "style.paragraph.create", js(R"({"name": "Nothing", "fromSelection": true})")),
            R"({"name":"Nothing"})");
  // The same without any selection: creating a style needs only an open document, so the command
  // runs and the style stays empty.
  EXPECT_EQ(style_set(*s).para("Nothing")->para.count(), 0u);
}

// Edits the same few styles step by step and looks at the end state afterwards. "A" gets next
// style "B" and is then renamed to "Alpha", and "Strong" becomes "Emphasis", so a row placed after
// a rename has to use the new name.
TEST(StyleEdit, ParentsRenamesAndAttributes) {
  auto s = style_session();
  style_change(*s, [](Document& doc) {
    styles::Styles& set = doc.styles_mut();
    set.paragraph.push_back(pstyle("A"));
    set.paragraph.push_back(pstyle("B", "A"));
    // back() is "B" only until the next paragraph style is pushed. The rule is filled in
    // completely so that a change to one field can be told from a replaced rule.
    set.paragraph.back().para.edit().rule_above = rule("Teal", true, 3, 4);
    set.character.push_back(cstyle("Strong"));
    set.character.push_back(cstyle("Heavy", "Strong"));
  });
  // The two edit commands differ over a basedOn that is neither a string nor null: for "A" the
  // number 42 is accepted with "null", for "Strong" it is refused. Character renames are trimmed
  // first, so " \t " is refused as an empty name and " Emphasis\n" becomes "Emphasis". Renaming a
  // style to the name it already has is accepted, while the name of another style of the same kind
  // is refused.
  constexpr StyleRow rows[] = {
      {"style.paragraph.edit", "{}", "invalid parameters for `style.paragraph.edit`: missing name"},
      {"style.paragraph.edit", R"({"name": "Nope"})", "invalid parameters for `style.paragraph.edit`: no style `Nope`"},
      {"style.paragraph.edit", R"({"name": "A", "basedOn": "A"})",
       "invalid parameters for `style.paragraph.edit`: based-on would create a cycle"},
      {"style.paragraph.edit", R"({"name": "A", "basedOn": "B"})",
       "invalid parameters for `style.paragraph.edit`: based-on would create a cycle"},
      {"style.paragraph.edit", R"({"name": "A", "basedOn": 42})", "null"},
      {"style.paragraph.edit", R"({"name": "B", "para": {"ruleAbove": {"weight": 2}}, "chars": {"size": 11}})",
       "null"},
      {"style.paragraph.edit", R"({"name": "B", "para": {"ruleAbove": {"wide": 2}}})",
       "invalid parameters for `style`: ruleAbove: unknown rule field `wide`"},
      {"style.paragraph.edit", R"({"name": "B", "chars": {"fill": "Mauve"}})",
       "invalid parameters for `style.paragraph.edit`: unknown character fill `Mauve`; create a swatch with "
       "`swatch.create` and use its returned name as `fill`"},
      // nextStyle: a string sets it, null clears it.
      {"style.paragraph.edit", R"({"name": "A", "nextStyle": "B"})", "null"},
      // Renames keep names unique and built-in names in place.
      {"style.paragraph.edit", R"({"name": "A", "rename": ""})",
       "invalid parameters for `style.paragraph.edit`: can't rename to ``"},
      {"style.paragraph.edit", R"({"name": "A", "rename": "[Mine]"})",
       "invalid parameters for `style.paragraph.edit`: can't rename to `[Mine]`"},
      {"style.paragraph.edit", R"({"name": "A", "rename": "Body"})",
       "invalid parameters for `style.paragraph.edit`: can't rename to `Body`"},
      {"style.paragraph.edit", R"({"name": "[Basic Paragraph]", "rename": "Basic"})",
       "invalid parameters for `style.paragraph.edit`: built-in styles can't be renamed"},
      {"style.paragraph.edit", R"({"name": "[Basic Paragraph]", "para": {"spaceAfter": 3}})", "null"},
      {"style.paragraph.edit", R"({"name": "A", "rename": "A"})", "null"},
      {"style.paragraph.edit", R"({"name": "A", "rename": "Alpha", "basedOn": null})", "null"},
      {"style.paragraph.edit", R"({"name": "B", "nextStyle": null})", "null"},
      // Character styles.
      {"style.character.edit", R"({"name": "[None]", "chars": {"size": 3}})",
       "invalid parameters for `style.character.edit`: [None] can't be edited"},
      {"style.character.edit", R"({"name": "Strong", "basedOn": 42})",
       "invalid parameters for `style.character.edit`: `basedOn` is a style name or null"},
      {"style.character.edit", R"({"name": "Strong", "basedOn": "Heavy"})",
       "invalid parameters for `style.character.edit`: based-on would create a cycle"},
      {"style.character.edit", R"({"name": "Strong", "basedOn": "Nope"})",
       "invalid parameters for `style.character.edit`: no character style `Nope`"},
      {"style.character.edit", R"({"name": "Nope"})",
       "invalid parameters for `style.character.edit`: no character style `Nope`"},
      {"style.character.edit", R"({"name": "Strong", "rename": " \t "})",
       "invalid parameters for `style.character.edit`: can't rename to ``"},
      {"style.character.edit", R"({"name": "Strong", "rename": "[x]"})",
       "invalid parameters for `style.character.edit`: can't rename to `[x]`"},
      {"style.character.edit", R"({"name": "Strong", "rename": "Em"})",
       "invalid parameters for `style.character.edit`: can't rename to `Em`"},
      {"style.character.edit", R"({"name": "Strong", "rename": "Strong", "chars": {"size": 15, "tracking": 4}})",
       "null"},
      {"style.character.edit", R"({"name": "Strong", "chars": {"size": null}})", "null"},
      {"style.character.edit", R"({"name": "Heavy", "basedOn": "[None]"})", "null"},
      {"style.character.edit", R"({"name": "Strong", "rename": " Emphasis\n", "basedOn": "Em"})", "null"},
  };
  style_rows(*s, rows);
  const styles::Styles& set = style_set(*s);
  const styles::ParagraphStyle& b = *set.para("B");
  // Has to hold before the rule is dereferenced. The style began with weight 3 and offset 4; the
  // edit named only the weight 2, and the row with the unknown field "wide" must have left nothing
  // behind.
  ASSERT_TRUE(b.para->rule_above);
  // Only the weight changed; the rest is the rule the style resolved to.
  EXPECT_EQ(*b.para->rule_above, rule("Teal", true, 2, 4));
  EXPECT_EQ(b.chars->size, 11.0);
  // No row named "B" for this: renaming "A" to "Alpha" changed the parent of the style based on
  // it.
  EXPECT_EQ(b.based_on, "Alpha");
  EXPECT_EQ(b.next_style, std::nullopt);
  // The next style was set before the rename and stays with the renamed record.
  EXPECT_EQ(set.para("Alpha")->next_style, "B");
  EXPECT_EQ(set.para("Alpha")->based_on, std::nullopt);
  // A built-in paragraph style refuses a new name but takes new attributes.
  EXPECT_EQ(set.para("[Basic Paragraph]")->para->space_after, 3.0);
  // A renamed style keeps its place: "Emphasis" stands where "Strong" was, before "Heavy".
  EXPECT_EQ(names_of(set.character), "[None]|Em|Emphasis|Heavy");
  const styles::CharacterStyle& e = *set.char_style("Emphasis");
  EXPECT_EQ(e.chars.count(), 1u);
  EXPECT_EQ(e.chars->tracking, 4.0);
  EXPECT_EQ(e.based_on, "Em");
  // Naming "[None]" as the parent removed "Strong" as the parent, just as null would.
  EXPECT_EQ(set.char_style("Heavy")->based_on, std::nullopt);
}

// Every reference to a style, in every place a document holds one: story 1's text holds a table whose
// cell holds a footnote, a footnote and an endnote; every one of those texts uses both styles.
Document style_referencing_document(std::string_view para, std::string_view chars) {
  // The two names are parameters so that a test can pick ones that are easy to search for
  // afterwards. A field that can name a style and is added to the model needs a value here, or the
  // rename and delete tests will not reach it.
  Document doc = test::text_document();
  const std::string p(para), c(chars);
  styles::Styles& set = doc.styles_mut();
  set.paragraph.push_back(pstyle(p));
  // "Child" has the style both as its parent and as its next style. StyleDelete needs that:
  // putting "Child" in place of the deleted style would otherwise make it its own parent.
  set.paragraph.push_back(pstyle("Child", p, p));
  attrs::ParaAttrs refs;
  attrs::ParaAttrFields& r = refs.edit();
  // emplace(1) creates the optional list with one default entry and returns the list, so front()
  // is that new entry.
  r.nested_styles.emplace(1).front().style = c;
  r.grep_styles.emplace(1).front().style = c;
  r.nested_line_styles.emplace(1).front().style = c;
  r.drop_cap_style = c;
  // back() is still "Child" here, so its own attributes name the character style as well.
  set.paragraph.back().para = refs;
  set.character.push_back(cstyle(c));
  set.character.push_back(cstyle("Inner", c));
  set.object.emplace_back().name = "Frames";
  set.object.back().paragraph_style = p;
  set.cell.emplace_back().name = "Cells";
  set.cell.back().paragraph_style = p;
  set.default_paragraph = p;
  set.default_character = c;
  // Export tags are found by a key made of "p:" or "c:" and the style's name. A rename therefore
  // has to move the entry to another key, not just change a value.
  set.export_tags.insert_or_assign("p:" + p, styles::ExportTag{"h1", "head"});
  set.export_tags.insert_or_assign("c:" + c, styles::ExportTag{"em", ""});
  doc.footnote_options.para_style = p;
  doc.footnote_options.ref_char_style = c;
  doc.endnote_options.heading_style = p;
  doc.endnote_options.para_style = p;
  doc.toc.emplace().story = StoryId{3};
  doc.toc->entries.emplace_back().style = p;
  doc.toc->entries.back().entry_style = p;
  doc.toc->title_style = p;

  ParaFormat format;
  format.style = p;
  format.para = refs;
  // Builds the nested texts: the paragraphs use the paragraph style and the attributes that name
  // the character style, and the first two bytes are a run in the character style. Each text thus
  // names both styles, and it must be at least two bytes long.
  const auto styled = [&](std::string_view text) {
    Story s = Story::with_text(StoryId{}, text, format);
    s.format_chars(0, 2, [&](CharFormat& f) { f.style = c; });
    return s;
  };
  Story& story = *doc.story_mut(StoryId{1});
  story.paras[0] = format;
  story.format_chars(0, 5, [&](CharFormat& f) { f.style = c; });
  Table table = Table::new_(7, 1, 2, 0, 0, 100);
  table.cells[0].text = styled("cell");
  table.cells[1].text = styled("cell");
  // Offset 4 is the end of "cell". mut() gives the cell a text of its own to write to, as cells
  // can share one.
  table.cells[1].text.mut().insert_note(4, "x", format);
  // The text the note was inserted with is replaced, because its run would not name the character
  // style.
  make_mut(table.cells[1].text.mut().notes.edit()[0]).text = styled("deep note");
  // The insertions go from the back of "Hello world" to the front, at 11, 5 and 3, so what one of
  // them adds to the text does not shift the offsets of the next.
  story.insert_table(11, std::move(table));
  story.insert_note(5, "x", format);
  make_mut(story.notes.edit()[0]).text = styled("note");
  story.insert_endnote(3, "x", format);
  make_mut(story.endnotes.edit()[0]).text = styled("endnote");
  return doc;
}

// Every paragraph style and run style of every text, "|"-joined.
std::string text_styles(const Document& doc) {
  // Walks a text and whatever is nested in it: first its paragraphs and runs, then the cells of
  // its tables, its footnotes and its endnotes. Each name is followed by a bar, so a search for
  // "Em|" finds the whole name and not the start of "Emphasis".
  std::string out;
  // A std::function, because the lambda has to call itself for the nested texts.
  std::function<void(const Story&)> walk = [&](const Story& s) {
    for (const ParaFormat& p : s.paras) {
      out += p.style + "|";
      if (p.para->drop_cap_style) out += "drop:" + *p.para->drop_cap_style + "|";
      if (p.para->nested_styles) out += "nested:" + (*p.para->nested_styles)[0].style + "|";
    }
    for (const CharRun& r : s.chars) out += r.style + "|";
    for (const auto& [k, t] : s.tables) {
      for (const Cell& c : t->cells) walk(c.text);
    }
    for (const auto& n : s.notes) walk(n->text);
    for (const auto& n : s.endnotes) walk(n->text);
  };
  // Only story 1 is walked, the one style_referencing_document fills with references.
  walk(*doc.story(StoryId{1}));
  return out;
}

// The whole document as the file holds it.
std::string document_json(const Document& doc) {
  // The tests look for a name together with its quotes, which matches whole JSON strings only:
  // "Em" in quotes is not found in "Emphasis".
  const auto text = format::write_document(doc);
  return text ? *text : "unwritable";
}

// Renames one style of each kind and then looks at the places that named them, first field by
// field and then in the written file, which would also show a reference the list of fields does
// not mention.
TEST(StyleRename, ParagraphAndCharacterReferencesFollow) {
  auto s = style_session(style_referencing_document("Head", "Em"));
  DocState& d = *s->active_doc();
  // Both revisions are read before the commands run. Story 2 names neither style and must keep its
  // revision; story 1 names both.
  const std::uint64_t rev = d.document->story(StoryId{2})->rev;
  const std::uint64_t rev1 = d.document->story(StoryId{1})->rev;
  // The character style of the fixture's Em is the one the session added too: both are renamed.
  EXPECT_EQ(style_run(*s, "style.paragraph.edit", js(R"({"name": "Head", "rename": "Title"})")), "null");
  EXPECT_EQ(style_run(*s, "style.character.edit", js(R"({"name": "Em", "rename": "Emphasis"})")), "null");
  // Taken after both renames, since each command puts another document in place of the last.
  const Document& doc = *d.document;
  const styles::Styles& set = doc.styles_or_default();
  EXPECT_EQ(set.para("Child")->based_on, "Title");
  EXPECT_EQ(set.para("Child")->next_style, "Title");
  EXPECT_EQ(set.object.back().paragraph_style, "Title");
  EXPECT_EQ(set.cell.back().paragraph_style, "Title");
  EXPECT_EQ(set.default_paragraph, "Title");
  EXPECT_EQ(set.default_character, "Emphasis");
  EXPECT_EQ(set.char_style("Inner")->based_on, "Emphasis");
  EXPECT_EQ((*set.para("Child")->para->grep_styles)[0].style, "Emphasis");
  EXPECT_EQ((*set.para("Child")->para->nested_line_styles)[0].style, "Emphasis");
  EXPECT_EQ(set.para("Child")->para->drop_cap_style, "Emphasis");
  EXPECT_EQ(doc.footnote_options.para_style, "Title");
  EXPECT_EQ(doc.footnote_options.ref_char_style, "Emphasis");
  EXPECT_EQ(doc.endnote_options.heading_style, "Title");
  EXPECT_EQ(doc.endnote_options.para_style, "Title");
  EXPECT_EQ(doc.toc->entries[0].style, "Title");
  EXPECT_EQ(doc.toc->entries[0].entry_style, "Title");
  EXPECT_EQ(doc.toc->title_style, "Title");
  EXPECT_EQ(set.export_tags.count("p:Title"), 1u);
  EXPECT_EQ(set.export_tags.count("c:Emphasis"), 1u);
  // Still two entries, so the tags were moved to the new keys and the old keys are gone.
  EXPECT_EQ(set.export_tags.size(), 2u);
  const std::string texts = text_styles(doc);
  EXPECT_EQ(texts.find("Head"), std::string::npos) << texts;
  // The bar belongs to the search: "Em" alone would also be found in "Emphasis".
  EXPECT_EQ(texts.find("Em|"), std::string::npos) << texts;
  // A paragraph whose own name and the names inside its attributes were all changed reads like
  // this. It shows that the paragraph's overrides were rewritten and not only its style.
  EXPECT_NE(texts.find("Title|drop:Emphasis|nested:Emphasis|"), std::string::npos) << texts;
  // No value of the whole document names either old name any more.
  const std::string file = document_json(doc);
  EXPECT_EQ(file.find("\"Head\""), std::string::npos);
  EXPECT_EQ(file.find("\"Em\""), std::string::npos);
  // The story that names the styles was rewritten; the one that names neither is left as it was.
  EXPECT_GT(doc.story(StoryId{1})->rev, rev1);
  EXPECT_EQ(doc.story(StoryId{2})->rev, rev);
  EXPECT_TRUE(doc.check());

  // A character style sharing a paragraph style's name leaves the paragraph style alone.
  style_change(*s, [](Document& w) { w.styles_mut().character.push_back(cstyle("Title")); });
  EXPECT_EQ(style_run(*s, "style.character.edit", js(R"({"name": "Title", "rename": "Big"})")), "null");
  EXPECT_TRUE(style_set(*s).para("Title"));
  EXPECT_EQ(style_set(*s).default_paragraph, "Title");
}

// Deletes the paragraph style that everything in the document refers to, once with a named
// successor and once without.
TEST(StyleDelete, ReplacementReachesEveryReference) {
  auto s = style_session(style_referencing_document("Old", "Em"));
  DocState& d = *s->active_doc();
  // The refusals come first, as the last row removes "Old". "Old" is no successor for itself and
  // is reported as if it did not exist. A missing or unknown name is no error, and then
  // replaceWith is not looked at either, so "Missing" passes in the row for "Unknown".
  constexpr StyleRow rows[] = {
      {"style.paragraph.delete", R"({"name": "[Basic Paragraph]"})",
       "invalid parameters for `style.paragraph.delete`: built-in styles can't be deleted"},
      {"style.paragraph.delete", R"({"name": "[No Paragraph Style]"})",
       "invalid parameters for `style.paragraph.delete`: built-in styles can't be deleted"},
      {"style.paragraph.delete", R"({"name": "Old", "replaceWith": "Missing"})",
       "invalid parameters for `style.paragraph.delete`: no style `Missing`"},
      {"style.paragraph.delete", R"({"name": "Old", "replaceWith": "Old"})",
       "invalid parameters for `style.paragraph.delete`: no style `Old`"},
      {"style.paragraph.delete", "{}", "null"},
      {"style.paragraph.delete", R"({"name": "Unknown", "replaceWith": "Missing"})", "null"},
      {"style.paragraph.delete", R"({"name": "Old", "replaceWith": "Child"})", "null"},
  };
  style_rows(*s, rows);
  const Document& doc = *d.document;
  const styles::Styles& set = doc.styles_or_default();
  EXPECT_FALSE(set.para("Old"));
  // The successor was based on the deleted style: it takes that style's parent (none) instead of
  // becoming based on itself.
  EXPECT_EQ(set.para("Child")->based_on, std::nullopt);
  // The next style may be the style itself, so here the successor is simply put in, unlike for the
  // parent above.
  EXPECT_EQ(set.para("Child")->next_style, "Child");
  EXPECT_EQ(set.default_paragraph, "Child");
  EXPECT_EQ(set.export_tags.count("p:Old"), 0u);
  const std::string texts = text_styles(doc);
  EXPECT_EQ(texts.find("Old"), std::string::npos) << texts;
  EXPECT_EQ(document_json(doc).find("\"Old\""), std::string::npos);
  EXPECT_TRUE(doc.check());

  // No replaceWith: "[Basic Paragraph]".
  auto t = style_session(style_referencing_document("Old", "Em"));
  EXPECT_EQ(style_run(*t, "style.paragraph.delete", js(R"({"name": "Old"})")), "null");
  EXPECT_EQ(t->active_doc()->document->story(StoryId{1})->paras[0].style, "[Basic Paragraph]");
  // Here the replacement is not "Child" itself, so it can become the parent of "Child" directly.
  EXPECT_EQ(style_set(*t).para("Child")->based_on, "[Basic Paragraph]");
}

// The paragraph styles of story 1 and its runs as "text:style(overrides)".
std::string apply_dump(const Session& s, std::optional<CellAddr> cell = std::nullopt) {
  // Reads the story's own text, or that of one cell when a cell is given. Paragraph styles come
  // first, each ended by a slash, then the runs. An asterisk marks overrides, so "thr:Em*" is the
  // run "thr" in "Em" with at least one override.
  const Story& story = *s.active_doc()->document->text_story(StoryId{1}, cell);
  std::string out;
  for (const ParaFormat& p : story.paras) out += p.style + (p.para.count() + p.chars.count() ? "*" : "") + "/";
  out += " ";
  // Runs store only their length in bytes, so the start of each one is the sum of the lengths
  // before it.
  std::size_t at = 0;
  for (const CharRun& r : story.chars) {
    std::string text = story.text.substr(at, r.len);
    // Line feeds are shown as "^" to keep the dump on one line and make visible which run holds
    // them.
    std::replace(text.begin(), text.end(), '\n', '^');
    out += text + ":" + r.style + (r.over.count() ? "*" : "") + " ";
    at += r.len;
  }
  return out;
}

// Applies styles to one prepared text through different selections, each case in a session of its
// own. The dumps show which paragraphs and runs were reached and whether their overrides stayed.
TEST(StyleApply, TargetsParagraphsAndRuns) {
  struct Case {
    std::string_view name;
    // Fills a selection that the loop has just emptied, so a case lists only what it selects.
    std::function<void(Selection&)> select;
    std::string_view command, params, expect;
    bool changes = true;  // the story's revision goes up
  };
  // In "one\ntwo\nthree" the paragraphs start at 0, 4 and 8. A caret at 5 reaches only the second.
  // The range from 4 back to 2 ends right behind a line feed and so takes the first and second.
  // From 2 to 10 the first run is split into "on" and "e^", while "thr" already has the style and
  // stays whole. A caret has no characters, so the character style changes neither text nor
  // revision.
  const std::vector<Case> cases = {
      {"caret paragraph", [](Selection& sel) { sel.text = TextSel{StoryId{1}, 5, 5, ItemId{10}, std::nullopt}; },
       "style.paragraph.apply", R"({"name": "Body"})",
       "[Basic Paragraph]*/Body*/[Basic Paragraph]*/ one^:[None]* two^:[None] thr:Em* ee:[None] "},
      {"caret character", [](Selection& sel) { sel.text = TextSel{StoryId{1}, 8, 8, ItemId{10}, std::nullopt}; },
       "style.character.apply", R"({"name": "Em"})",
       "[Basic Paragraph]*/[Basic Paragraph]*/[Basic Paragraph]*/ one^:[None]* two^:[None] thr:Em* ee:[None] ", false},
      {"ends after a line feed",
       [](Selection& sel) { sel.text = TextSel{StoryId{1}, 4, 2, ItemId{10}, std::nullopt}; },
       "style.paragraph.apply", R"({"name": "Body"})", "Body*/Body*/[Basic Paragraph]*/ one^:[None]* two^:[None] thr:Em* ee:[None] "},
      {"clear overrides",
       [](Selection& sel) { sel.text = TextSel{StoryId{1}, 0, 13, ItemId{10}, std::nullopt}; },
       "style.paragraph.apply", R"({"name": "Body", "clearOverrides": true})",
       "Body/Body/Body/ one^two^:[None] thr:Em ee:[None] "},
      {"keep overrides",
       [](Selection& sel) { sel.text = TextSel{StoryId{1}, 0, 13, ItemId{10}, std::nullopt}; },
       "style.paragraph.apply", R"({"name": "Body", "clearOverrides": false})",
       "Body*/Body*/Body*/ one^:[None]* two^:[None] thr:Em* ee:[None] "},
      {"frames of one story", [](Selection& sel) { sel.items = {ItemId{10}, ItemId{22}, ItemId{40}}; },
       "style.character.apply", R"({"name": "Em"})",
       "[Basic Paragraph]*/[Basic Paragraph]*/[Basic Paragraph]*/ one^:Em* two^:Em thr:Em* ee:Em "},
      {"part of runs", [](Selection& sel) { sel.text = TextSel{StoryId{1}, 2, 10, ItemId{10}, std::nullopt}; },
       "style.character.apply", R"({"name": "Em"})",
       "[Basic Paragraph]*/[Basic Paragraph]*/[Basic Paragraph]*/ on:[None]* e^:Em* two^:Em thr:Em* ee:[None] "},
      {"missing style", [](Selection& sel) { sel.text = TextSel{StoryId{1}, 2, 10, ItemId{10}, std::nullopt}; },
       "style.character.apply", R"({"name": "Nope"})", "invalid parameters for `style.character.apply`: no character style `Nope`"},
      {"missing name", [](Selection& sel) { sel.text = TextSel{StoryId{1}, 2, 10, ItemId{10}, std::nullopt}; },
       "style.paragraph.apply", R"({"name": 3})", "invalid parameters for `style.paragraph.apply`: missing name"},
      {"missing paragraph style", [](Selection& sel) { sel.text = TextSel{StoryId{1}, 2, 10, ItemId{10}, std::nullopt}; },
       "style.paragraph.apply", R"({"name": "Em"})", "invalid parameters for `style.paragraph.apply`: no paragraph style `Em`"},
  };
  for (const Case& c : cases) {
    auto s = style_session();
    // Story 1: "one\ntwo\nthree", every paragraph with overrides, "one\n" with run overrides, "thr" in Em.
    style_change(*s, [](Document& doc) {
      Story& story = *doc.story_mut(StoryId{1});
      story.replace(0, story.text.size(), "one\ntwo\nthree");
      for (ParaFormat& p : story.paras) {
        // Each paragraph gets a paragraph override and a character override, so a dump without the
        // asterisk means that clearOverrides removed both kinds.
        p.para.edit().space_before = 2;
        p.chars.edit().size = 9;
      }
      // Bytes 0 to 4 take in the line feed, so the first run is "one^" and not "one".
      story.format_chars(0, 4, [](CharFormat& f) { f.over.edit().tracking = 3; });
      story.format_chars(8, 11, [](CharFormat& f) {
        f.style = "Em";
        f.over.edit().tracking = 1;
      });
      // Frame 22 is moved over from story 2 so that two frames show story 1. The link is kept in
      // the frame's content and in each story's list of frames, so all three are changed together.
      doc.item_mut(ItemId{22})->content.text()->story = StoryId{1};
      doc.story_mut(StoryId{1})->frames.edit().push_back(ItemId{22});
      doc.story_mut(StoryId{2})->frames.clear();
    });
    DocState& d = *s->active_doc();
    d.selection = Selection{};
    c.select(d.selection);
    const DocPtr before = d.document;
    const std::uint64_t rev = before->story(StoryId{1})->rev;
    const std::string got = style_run(*s, c.command, js(c.params));
    // A refused case expects the message itself and the very same document. There is no dump to
    // compare, so the loop goes on with the next case.
    if (got != "null") {
      EXPECT_EQ(got, c.expect) << c.name;
      EXPECT_EQ(d.document, before) << c.name;
      continue;
    }
    EXPECT_EQ(apply_dump(*s), c.expect) << c.name;
    // Compares whether the revision rose with what the case expects. Only the caret with a
    // character style expects it to stay.
    EXPECT_EQ(d.document->story(StoryId{1})->rev > rev, c.changes) << c.name;
    EXPECT_TRUE(d.document->check()) << c.name;
  }
}

TEST(StyleApply, CellsMultiByteStartsAndSameStyle) {
  auto s = style_session();
  style_change(*s, [](Document& doc) {
    Story& story = *doc.story_mut(StoryId{1});
    // Each "é" takes two bytes, so the characters start at 0, 2 and 4, and offsets 1 and 3 fall
    // inside a character.
    story.replace(0, story.text.size(), "ééé");
    Table table = Table::new_(7, 2, 2, 0, 0, 100);
    for (Cell& c : table.cells) c.text = Story::with_text(StoryId{}, "a\nb", ParaFormat{});
    story.insert_table(story.text.size(), std::move(table));
  });
  DocState& d = *s->active_doc();
  // A range starting inside the first é's second byte starts at that é.
  d.selection.text = TextSel{StoryId{1}, 1, 3, ItemId{10}, std::nullopt};
  // Both ends of the range 1 to 3 lie inside a character and move back to its start, giving 0 to
  // 2. Only the first "é" gets the style.
  EXPECT_EQ(style_run(*s, "style.character.apply", js(R"({"name": "Em"})")), "null");
  // A search instead of a comparison, because the dump goes on with the inserted table.
  EXPECT_TRUE(apply_dump(*s).find(" é:Em éé^") != std::string::npos) << apply_dump(*s);
  // Applying the same style again keeps the text and still raises its revision.
  const std::uint64_t rev = d.document->story(StoryId{1})->rev;
  const std::string dump = apply_dump(*s);
  EXPECT_EQ(style_run(*s, "style.character.apply", js(R"({"name": "Em"})")), "null");
  EXPECT_EQ(apply_dump(*s), dump);
  // The revision rises because the command had characters to work on, even though none of them
  // changed. With a caret there is nothing to work on and it stays, as the cases above show.
  EXPECT_GT(d.document->story(StoryId{1})->rev, rev);
  // Selected cells: each cell's whole text.
  // (A cell selection keeps the caret it was made from.)
  d.selection = Selection{};
  // The caret is in the cell at row 0, column 1, while the selected range covers column 1 of rows
  // 0 and 1. Both cells must change, so the cell selection and not the caret decides.
  d.selection.text = TextSel{StoryId{1}, 0, 0, ItemId{10}, CellAddr{7, 0, 1}};
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 1, 1, 1}};
  EXPECT_EQ(style_run(*s, "style.paragraph.apply", js(R"({"name": "Body"})")), "null");
  EXPECT_EQ(apply_dump(*s, CellAddr{7, 0, 1}), "Body/Body/ a^b:[None] ");
  EXPECT_EQ(apply_dump(*s, CellAddr{7, 1, 1}), "Body/Body/ a^b:[None] ");
  // The cell beside the caret lies outside the range and keeps its style.
  EXPECT_EQ(apply_dump(*s, CellAddr{7, 0, 0}), "[Basic Paragraph]/[Basic Paragraph]/ a^b:[None] ");
  EXPECT_TRUE(d.document->check());
  d.selection = Selection{};
  EXPECT_EQ(style_run(*s, "style.paragraph.apply", js(R"({"name": "Body"})")),
            "command `style.paragraph.apply` is not available right now: select text or a text frame");
}

// A story nested `levels` levels deep: story 1's text holds a footnote whose text holds a table whose
// cell holds a footnote ..., the innermost text's run filled with "Old".
Document swatch_nested_document(int levels) {
  // Built from the inside out: l counts down, so level 1 is the outermost. Odd levels add a
  // footnote and even ones a table. With 2 levels, story 1 has a footnote whose text has a table
  // whose cell holds the "x"; with 0 the "x" is story 1 itself.
  Document doc = test::text_document();
  Story inner = Story::with_text(StoryId{}, "x", ParaFormat{});
  inner.chars[0].over.edit().fill = "Old";
  for (int l = levels; l > 0; --l) {
    Story outer = Story::with_text(StoryId{}, "y", ParaFormat{});
    if (l % 2) {
      outer.insert_note(1, "", ParaFormat{});
      make_mut(outer.notes.edit()[0]).text = std::move(inner);
    } else {
      // The level is part of the table's id, so no two tables in the nesting share one.
      Table t = Table::new_(100 + l, 1, 1, 0, 0, 10);
      t.cells[0].text = std::move(inner);
      outer.insert_table(1, std::move(t));
    }
    inner = std::move(outer);
  }
  // The outermost text replaces story 1, so it takes over that story's id and its frame 10.
  inner.id = StoryId{1};
  inner.frames = {ItemId{10}};
  *doc.story_mut(StoryId{1}) = std::move(inner);
  return doc;
}

// Follows the first footnote or the first table cell down to a text that has neither, and returns
// the fill of its first run, or "-" if that run has none. The texts nested above hold one or the
// other, so there is just one way down.
std::string swatch_fill_at_depth(const Story& story) {
  const Story* at = &story;
  while (true) {
    if (!at->notes.empty()) {
      at = &at->notes[0]->text;
    } else if (!at->tables.empty()) {
      at = &*at->tables.begin()->second->cells[0].text;
    } else {
      return at->chars[0].over->fill.value_or("-");
    }
  }
}

// Calls the service directly on stories of different depth: 32 levels are still renamed, 33 are
// refused with an error. It also checks that a rename copies what it changes and leaves a story
// without the name as it was.
TEST(SwatchRefs, StoriesToTheirDepthLimit) {
  struct Case {
    int levels;
    std::string_view expect;
  };
  constexpr Case cases[] = {{0, "New"}, {2, "New"}, {32, "New"},
                            {33, "invalid parameters for `swatch.addToSwatches`: story nesting exceeds 32 levels"}};
  for (const Case& c : cases) {
    Document doc = swatch_nested_document(c.levels);
    // A copy made before the rename, which shares the nested parts with doc. If the rename wrote
    // into a shared part instead of a copy, the old name would be gone from here too.
    const Document kept = doc;
    Story& story = *doc.story_mut(StoryId{1});
    const std::uint64_t rev = story.rev;
    // The result has three outcomes: an error, true when something was renamed, and false when the
    // name does not occur.
    const EngineResult<bool> r = cmd::style::rename_in_story(story, "Old", "New");
    if (!r) {
      EXPECT_EQ(r.error().message(), c.expect) << c.levels;
      continue;
    }
    EXPECT_TRUE(*r) << c.levels;
    EXPECT_EQ(swatch_fill_at_depth(story), c.expect) << c.levels;
    EXPECT_EQ(swatch_fill_at_depth(*kept.story(StoryId{1})), "Old") << "the original is shared, not changed";
    EXPECT_GT(story.rev, rev);
  }
  // A story that does not use the name is reported unchanged and keeps its revision and its parts.
  Document doc = swatch_nested_document(4);
  Story& story = *doc.story_mut(StoryId{1});
  const Story copy = story;
  const EngineResult<bool> unchanged = cmd::style::rename_in_story(story, "Gone", "New");
  ASSERT_TRUE(unchanged);
  EXPECT_FALSE(*unchanged);
  EXPECT_EQ(story.rev, copy.rev);
  // These are shared pointers, so being equal means that the footnote was not even copied to look
  // through it.
  EXPECT_EQ(story.notes[0], copy.notes[0]);
}

// A table of empty cells (a placed spreadsheet is mostly that) shares one empty text among them:
// renaming a style or a swatch that one cell uses changes that cell and leaves the others sharing.
TEST(StyleRename, CellsWithoutTheNameKeepSharingTheEmptyText) {
  Document doc = test::text_document();
  Table table = Table::new_(7, 100, 100, 0, 0, 500);
  {
    // mut() gives the first cell its own text; the other 9,999 go on sharing the empty one.
    // Reading a cell must therefore not go through mut(), or that sharing would end.
    Story& used = table.cells[0].text.mut();
    used.insert(0, "used");
    // "Body" and "Em" are not in the fixture's styles at this point; style_session adds them
    // further down.
    used.paras[0].style = "Body";
    used.chars[0].style = "Em";
    used.chars[0].over.edit().fill = "Crimson";
  }
  Story& story = *doc.story_mut(StoryId{1});
  story.insert_table(story.text.size(), std::move(table));
  auto s = style_session(std::move(doc));
  EXPECT_EQ(style_run(*s, "style.paragraph.edit", js(R"({"name": "Body", "rename": "Main"})")), "null");
  EXPECT_EQ(style_run(*s, "style.character.edit", js(R"({"name": "Em", "rename": "Strong"})")), "null");
  // A copy, because the swatch service works on a document it may change and not through a command
  // of the session.
  Document renamed = *s->active_doc()->document;
  const EngineResult<bool> r = cmd::style::rename_swatch_refs(renamed, "Crimson", "Red");
  ASSERT_TRUE(r && *r);
  const Table& cells = *renamed.story(StoryId{1})->tables.begin()->second;
  ASSERT_EQ(cells.cells.size(), 10'000u);
  EXPECT_EQ(cells.cells[0].text->paras[0].style, "Main");
  EXPECT_EQ(cells.cells[0].text->chars[0].style, "Strong");
  EXPECT_EQ(cells.cells[0].text->chars[0].over->fill.value_or("-"), "Red");
  // The text of a new cell is the shared empty one, so it serves as the reference for the
  // comparison.
  const Cell empty;
  // Starts at 1, since cell 0 was given text. An assertion that ends the test is used so that a
  // failure is not reported thousands of times.
  for (std::size_t i = 1; i < cells.cells.size(); ++i) ASSERT_TRUE(cells.cells[i].text.shares(empty.text)) << i;
}

// Puts the swatch name in text, table, style, swatch and item fields, renames the references and
// counts them in the written file. The count does not depend on a list of fields: each "Old" but
// one has to come back as a "New". A new field that can name a swatch should be filled in here
// too.
TEST(SwatchRefs, EveryFieldOfTextTablesStylesAndItems) {
  Document doc = test::text_document();
  Story& story = *doc.story_mut(StoryId{1});
  {
    attrs::CharAttrFields& run = story.chars[0].over.edit();
    run.fill = "Old";
    run.underline_color = "Old";
    // A different name on purpose, to show further down that only references to "Old" are changed.
    run.stroke = "Keep";
    attrs::ParaAttrFields& p = story.paras[0].para.edit();
    p.shading_color = "Old";
    p.border_color = "Old";
    p.rule_above = rule("Old");
    p.rule_below = rule("Old");
    story.paras[0].chars.edit().strikethrough_color = "Old";
    Table t = Table::new_(7, 1, 1, 0, 0, 10);
    t.options.border.color = "Old";
    t.options.borders[2] = cell_stroke("Old");
    t.options.alt_rows.emplace().first_color = "Old";
    t.options.alt_rows->next_color = "Old";
    t.options.column_strokes = AltStrokes{};
    t.options.column_strokes->next_stroke.color = "Old";
    t.cells[0].fill = "Old";
    t.cells[0].strokes[3].color = "Old";
    story.insert_table(story.text.size(), std::move(t));
  }
  styles::Styles& set = doc.styles_mut();
  set.character.push_back(cstyle("C"));
  set.character.back().chars.edit().stroke = "Old";
  set.paragraph.push_back(pstyle("P"));
  set.paragraph.back().para.edit().border_color = "Old";
  set.paragraph.back().chars.edit().fill = "Old";
  set.object.emplace_back().name = "O";
  set.object.back().fill = Fill::with_swatch("Old");
  set.object.back().stroke = Stroke{};
  set.object.back().stroke->gap_swatch = "Old";
  set.cell.emplace_back().name = "Ce";
  set.cell.back().fill = "Old";
  set.cell.back().stroke = cell_stroke("Old");
  set.cell.back().strokes[1].color = "Old";
  set.table.emplace_back().name = "T";
  set.table.back().border = cell_stroke("Old");
  set.table.back().row_fills.next_color = "Old";
  set.table.back().column_strokes.first_stroke.color = "Old";
  doc.swatches.push_back(Swatch{"Old", {}, false, true, false});
  // A tint names the swatch it is made from, so the list of swatches itself holds a reference too.
  doc.swatches.push_back(Swatch{"Light", SwatchValue::Tint{"Old", 0.5f}, false, true, false});
  // A group of two rectangles inside a group, on the parent spread.
  {
    Item a = compose::test::shape_item(71, {0, 0, 5, 5});
    a.fill = Fill::with_swatch("Old");
    // The four items name the swatch in different fields: the fill of the first rectangle and of
    // the outer group, the gap of the second rectangle and the stroke of the inner group. Each
    // level thus has something to rename.
    Item b = compose::test::shape_item(72, {0, 0, 5, 5});
    b.stroke = Stroke{};
    b.stroke.gap_swatch = "Old";
    Item inner = compose::test::group_of(73, {a, b});
    inner.stroke.swatch = "Old";
    Item outer = compose::test::group_of(74, {inner});
    outer.fill = Fill::with_swatch("Old");
    make_mut(doc.parents[0]).items.push_back(share(std::move(outer)));
  }
  // Taken when the document is complete and before the rename, so the two share all their parts
  // and the pointer comparisons below show what the rename left alone.
  const Document before = doc;
  const std::string old_json = document_json(doc);
  const EngineResult<bool> r = cmd::style::rename_swatch_refs(doc, "Old", "New");
  ASSERT_TRUE(r && *r);
  const std::string json = document_json(doc);
  // As many references as there were.
  const auto count = [](const std::string& text, std::string_view word) {
    // Counts how often the word occurs. The words searched for include their quotes, so longer
    // names that contain them are not counted.
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  // Every reference: only the swatch's own name is left.
  EXPECT_EQ(count(json, "\"Old\""), 1u) << json;
  // The service changes references only and leaves the swatch's own entry to its caller, so there
  // is one "New" fewer than there were "Old".
  EXPECT_EQ(count(json, "\"New\""), count(old_json, "\"Old\"") - 1);
  EXPECT_EQ(doc.story(StoryId{1})->chars[0].over->stroke, "Keep");
  // The untouched spread and stories stay shared with the old document.
  EXPECT_EQ(doc.spreads[0], before.spreads[0]);
  // Compares the shared pointers: a story that does not name the swatch must not be copied.
  EXPECT_EQ(doc.stories.find(StoryId{2})->second, before.stories.find(StoryId{2})->second);
  EXPECT_TRUE(doc.check());
  // The item service alone: every level of a group in a group.
  Item group = *doc.parents[0]->items.back();
  // Works on a copy of the outer group, and under a third name, so the checks below cannot be met
  // by what the first rename did.
  cmd::style::rename_in(group, "New", "Newer");
  EXPECT_EQ(group.fill.swatch, "Newer");
  const Item& inner = *group.content.group()->items[0];
  EXPECT_EQ(inner.stroke.swatch, "Newer");
  EXPECT_EQ(inner.content.group()->items[0]->fill.swatch, "Newer");
  EXPECT_EQ(inner.content.group()->items[1]->stroke.gap_swatch, "Newer");
}

// The check looks only at whether something is selected: a caret without a range, a cell selection
// or an item is enough. Having no document is reported before having no selection.
TEST(SwatchRefs, ColourCommandAvailability) {
  auto s = style_session();
  DocState& d = *s->active_doc();
  d.selection = Selection{};
  EXPECT_EQ(cmd::style::has_text_or_selection(*s).error(), "nothing selected");
  d.selection.text = TextSel{StoryId{1}, 3, 3, ItemId{10}, std::nullopt};
  EXPECT_TRUE(cmd::style::has_text_or_selection(*s));
  d.selection = Selection{};
  d.selection.cells = TableSel{StoryId{1}, 7, CellRange{}};
  EXPECT_TRUE(cmd::style::has_text_or_selection(*s));
  d.selection = Selection{};
  d.selection.items = {ItemId{41}};
  EXPECT_TRUE(cmd::style::has_text_or_selection(*s));
  Session none(style_registry());
  EXPECT_EQ(cmd::style::has_text_or_selection(none).error(), "no document open");
}

// Arguments of every wrong kind: the Part's texts, nothing changed.
TEST(StyleParams, WrongArgumentsChangeNothing) {
  auto s = style_session();
  DocState& d = *s->active_doc();
  // The apply commands need text or frames selected. Without this range they would be refused as
  // not available, and their parameters would never be read.
  d.selection.text = TextSel{StoryId{1}, 0, 5, ItemId{10}, std::nullopt};
  // A value of 100 nested lists around a 1. It is given where a string is expected, so it has to
  // be refused for its type, however deep it goes.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "[";
  deep += "1";
  for (int i = 0; i < 100; ++i) deep += "]";
  const std::string deep_chars = R"({"name": "X", "chars": {"otfFeatures": )" + deep + "}}";
  // Not all rows are refusals. The largest double is accepted as a space and creates "Huge", and a
  // chars value that is a list instead of an object counts as no attributes. A name that merely
  // starts with "[" is treated as built-in when deleting, so "[Anything" is refused although there
  // is no such style.
  const StyleRow rows[] = {
      {"style.paragraph.edit", "[]", "invalid parameters for `style.paragraph.edit`: missing name"},
      {"style.paragraph.edit", "null", "invalid parameters for `style.paragraph.edit`: missing name"},
      {"style.character.edit", R"({"name": null})", "invalid parameters for `style.character.edit`: missing name"},
      {"style.paragraph.apply", "7", "invalid parameters for `style.paragraph.apply`: missing name"},
      {"style.character.apply", R"({"name": ["Em"]})", "invalid parameters for `style.character.apply`: missing name"},
      // Huge numbers: whole-number attributes refuse what does not fit; others are stored as given.
      {"style.paragraph.create", R"({"para": {"keepFirst": 1e20}})",
       "invalid parameters for `style`: keepFirst: invalid type: floating point `100000000000000000000.0`, expected "
       "u32"},
      {"style.paragraph.create", R"({"para": {"keepFirst": -1}})",
       "invalid parameters for `style`: keepFirst: invalid value: integer `-1`, expected u32"},
      {"style.paragraph.create", R"({"name": "Huge", "para": {"spaceBefore": 1.7976931348623157e308}})",
       R"({"name":"Huge"})"},
      {"style.character.create", R"({"chars": {"size": true}})",
       "invalid parameters for `style`: size: invalid type: boolean `true`, expected f64"},
      {"style.character.edit", R"({"name": "Em", "chars": {"nope": null}})",
       "invalid parameters for `style`: unknown attribute `nope`"},
      {"style.character.edit", R"({"name": "Em", "chars": [1, 2]})", "null"},
      {"style.paragraph.edit", R"({"name": "Body", "para": {"ruleBelow": {"weight": "x"}}})",
       "invalid parameters for `style`: ruleBelow: invalid type: string \"x\", expected f64"},
      {"style.paragraph.delete", R"({"name": "[Anything"})",
       "invalid parameters for `style.paragraph.delete`: built-in styles can't be deleted"},
      {"style.character.create", deep_chars,
       "invalid parameters for `style`: otfFeatures: invalid type: sequence, expected a string"},
  };
  style_rows(*s, rows);
}

// Random runs of the seven commands with random arguments and selections, with undo and redo: every
// step passes the document check, a step's undo entry is the document from before it, and undoing
// everything gives back the document the run started from.
TEST(StyleRandom, CommandsWithUndoAndRedo) {
  // A mix of names that exist as paragraph or character styles in the start document, built-in
  // names, the empty name and "New", which does not exist at first, so the commands succeed in
  // some steps and are refused in others.
  constexpr std::string_view names[] = {"Body", "Em", "[Basic Paragraph]", "[None]", "New", "Sub", "", "Child"};
  constexpr std::string_view commands[] = {"style.paragraph.create", "style.character.create",
                                           "style.paragraph.edit",   "style.character.edit",
                                           "style.paragraph.apply",  "style.character.apply",
                                           "style.paragraph.delete"};
  // Each seed starts from the same document; only the steps differ.
  const auto start = [](std::uint32_t) { return style_session(style_referencing_document("Head", "Sub")); };
  // Returns the command to run next, or nothing when the step has already moved through the undo
  // history itself. The selection is set here, just before the command that will use it.
  const auto step = [&](Session& s, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    DocState& d = *s.active_doc();
    const auto pick = [&](auto& list) -> decltype(list[0]) { return list[rng() % std::size(list)]; };
    // Of the twelve values, 0 to 9 choose a command, and 10 and 11 make a step in the history,
    // told apart by the flag.
    const std::uint32_t what = rng() % 12;
    if (what >= 10) {
      test::text_undo_step(d, what == 11);
      return std::nullopt;
    }
    d.selection = Selection{};
    if (rng() % 3) {
      // Anchor and focus are drawn separately, so ranges come out forwards, backwards or empty.
      // The braces evaluate from left to right, so a seed gives the same range on each run.
      d.selection.text = TextSel{StoryId{1}, rng() % 40, rng() % 40, ItemId{10}, std::nullopt};
    } else {
      d.selection.items = {ItemId{10}, ItemId{22}};
    }
    // The parameters are drawn without regard to the command, so commands also get keys meant for
    // others, such as replaceWith for a create.
    json::Object p;
    p.insert_or_assign("name", json::Value(std::string(pick(names))));
    if (rng() % 2) p.insert_or_assign("rename", json::Value(std::string(pick(names))));
    if (rng() % 2) p.insert_or_assign("basedOn", json::Value(std::string(pick(names))));
    if (rng() % 3 == 0) p.insert_or_assign("replaceWith", json::Value(std::string(pick(names))));
    if (rng() % 2) p.insert_or_assign("clearOverrides", json::Value(true));
    if (rng() % 2) p.insert_or_assign("fromSelection", json::Value(true));
    if (rng() % 3 == 0) p.insert_or_assign("chars", js(R"({"size": 13, "fill": "Crimson", "underline": null})"));
    // Ten values fall on seven commands, so the two creates and the paragraph edit, at 0, 1 and 2,
    // come up twice as often as the others.
    return test::RandomCommand{std::string(commands[what % std::size(commands)]), json::Value(std::move(p))};
  };
  // 12 seeds of 40 steps make 480 steps in all.
  test::random_command_runs({.seeds = 12, .steps = 40, .undo_all_to_start = true}, start, step);
}

TEST(StyleLimits, LongChainsHugeNamesDeepNesting) {
  auto s = style_session();
  // 1,000 styles, each based on the one before: closing the chain into a loop is refused although
  // the resolution only follows 32 of them.
  style_change(*s, [](Document& doc) {
    styles::Styles& set = doc.styles_mut();
    for (int i = 0; i < 1000; ++i) {
      set.paragraph.push_back(pstyle("S" + std::to_string(i)));
      // "S0" and "C0" get no parent, so each chain has an end until a row below tries to close it.
      if (i) set.paragraph.back().based_on = "S" + std::to_string(i - 1);
      set.character.push_back(cstyle("C" + std::to_string(i)));
      if (i) set.character.back().based_on = "C" + std::to_string(i - 1);
    }
  });
  // The third row is allowed: basing "S999" directly on "S0" only takes it out of the long chain.
  // "S998" still leads down to "S0", which the loop built next relies on.
  const StyleRow rows[] = {
      {"style.paragraph.edit", R"({"name": "S0", "basedOn": "S999"})",
       "invalid parameters for `style.paragraph.edit`: based-on would create a cycle"},
      {"style.character.edit", R"({"name": "C0", "basedOn": "C999"})",
       "invalid parameters for `style.character.edit`: based-on would create a cycle"},
      {"style.paragraph.edit", R"({"name": "S999", "basedOn": "S0"})", "null"},
  };
  style_rows(*s, rows);
  // A loop a file brought along: edits and applications still end.
  style_change(*s, [](Document& doc) { doc.styles_mut().para_mut("S0")->based_on = "S998"; });
  // With "S0" based on "S998", the styles S0 to S998 form a loop. From "S10" the parents lead over
  // "S0" and "S998" down to "S500", so the new parent would close a cycle. The search for it has
  // to stop although the chain never ends.
  EXPECT_EQ(style_run(*s, "style.paragraph.edit", js(R"({"name": "S500", "basedOn": "S10"})")),
            "invalid parameters for `style.paragraph.edit`: based-on would create a cycle");
  // Changing one field of a rule first needs the rule the style resolves to, which means following
  // parents round the loop. This must come to an end as well.
  EXPECT_EQ(style_run(*s, "style.paragraph.edit", js(R"({"name": "S500", "para": {"ruleAbove": {"weight": 1}}})")),
            "null");

  // Names of a megabyte and of every control character.
  std::string huge(1 << 20, 'n');
  std::string controls;
  // The characters 1 to 31; 127 is added after the loop.
  for (char c = 1; c < 0x20; ++c) controls += c;
  controls += '\x7f';
  for (const std::string& name : {huge, controls}) {
    json::Object p;
    p.insert_or_assign("name", json::Value(name));
    // At this point the parameters hold nothing but the name, and the command answers with an
    // object of the same form, so their own compact text is the expected result. It also checks
    // that control characters are escaped in the same way.
    EXPECT_EQ(style_run(*s, "style.character.create", json::Value(p)), json::to_compact(json::Value(p)).value());
    // The same parameters are used again for the edit; now that "rename" is added they no longer
    // match a create's result.
    p.insert_or_assign("rename", json::Value(name + "x"));
    EXPECT_EQ(style_run(*s, "style.character.edit", json::Value(p)), "null");
    EXPECT_TRUE(style_set(*s).char_style(name + "x"));
  }
  EXPECT_TRUE(s->active_doc()->document->check());
}

TEST(StyleLimits, NestingAsDeepAsTheModelAllows) {
  // Stories nested as deep as the document check allows: a rename reaches the innermost text.
  Document doc = swatch_nested_document(limits::MAX_NESTING - 1);
  // The depth has to be one the document check allows, otherwise the rename would be tested on a
  // document that could not exist.
  ASSERT_TRUE(doc.check());
  {
    // Goes down to the innermost text by writable access at each level, so that the style set at
    // the end lands in this document's own copy and not in a shared part.
    Story* at = doc.story_mut(StoryId{1});
    while (true) {
      if (!at->notes.empty()) {
        at = &make_mut(at->notes.edit()[0]).text;
      } else if (!at->tables.empty()) {
        at = &make_mut(at->tables.edit().begin()->second).cells[0].text.mut();
      } else {
        break;
      }
    }
    // No other text in the nesting uses "Em", so the rename has to go all the way down to find it.
    at->chars[0].style = "Em";
  }
  auto s = style_session(std::move(doc));
  EXPECT_EQ(style_run(*s, "style.character.edit", js(R"({"name": "Em", "rename": "Deep"})")), "null");
  const Story* at = s->active_doc()->document->story(StoryId{1});
  // The same way down for reading only, through the document that the command left behind.
  while (!at->notes.empty() || !at->tables.empty()) {
    at = !at->notes.empty() ? &at->notes[0]->text : &*at->tables.begin()->second->cells[0].text;
  }
  EXPECT_EQ(at->chars[0].style, "Deep");
  EXPECT_TRUE(s->active_doc()->document->check());

  // A group 100,000 deep through rename_in: no stack used per level.
  constexpr std::size_t kDeep = 100'000;
  // Only this innermost rectangle has the fill, so the rename has to pass through 100,000 groups
  // to reach it.
  Item inner = compose::test::shape_item(1, {0, 0, 1, 1});
  inner.fill = Fill::with_swatch("Old");
  for (std::size_t k = 0; k < kDeep; ++k) {
    Item g(ItemId{10 + k}, LayerId{1}, Shape::group, PathData{});
    g.content = Content::Group({share(std::move(inner))});
    // The item is moved into its group and the group back into inner, so the nesting grows without
    // copying what is already there.
    inner = std::move(g);
  }
  cmd::style::rename_in(inner, "Old", "New");
  const Item* at_item = &inner;
  while (const Content::Group* g = at_item->content.group()) at_item = g->items[0].get();
  EXPECT_EQ(at_item->fill.swatch, "New");
}

// The GPL-3 text of base-files, one paragraph per line, every paragraph-style field naming "OldPara"
// and every character-style field "OldChar"; renamed, saved and read by unzip and jq; then deleted.
TEST(StyleReal, GplDocumentRenamedSavedAndReadByJq) {
  // Uses a file that Debian-based systems install. Where it is missing the test fails with a
  // message and is not skipped.
  std::ifstream in("/usr/share/common-licenses/GPL-3");
  ASSERT_TRUE(in) << "base-files' GPL-3 is missing";
  std::string gpl = ::qv::test::read_stream(in);
  // Story 1 holds the references in the many different fields, and story 2 takes the long text.
  Document doc = style_referencing_document("OldPara", "OldChar");
  {
    Story& story = *doc.story_mut(StoryId{2});
    story.replace(0, story.text.size(), gpl);
    ParaFormat p;
    p.style = "OldPara";
    // Sets each paragraph to the style alone, without overrides.
    for (ParaFormat& f : story.paras) f = p;
    // Of each 97 bytes the first 40 get the character style, so the runs begin and end regardless
    // of words and paragraphs.
    for (std::size_t at = 0; at < story.text.size(); at += 97) {
      story.format_chars(at, at + 40, [](CharFormat& f) { f.style = "OldChar"; });
    }
  }
  auto s = style_session(std::move(doc));
  DocState& d = *s->active_doc();
  // The process id keeps test runs at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qv_style_real_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Saves the document as it is now, takes document.json out of the container and returns the
  // status of the shell pipeline as text. With -e, jq ends with 0 only if its last result is
  // neither false nor null, so "0" means that the filter held. The filter stands in single quotes
  // in the command and must not contain any.
  const auto save_and_query = [&](std::string_view file, const std::string& filter) {
    const auto bytes = format::save(*d.document);
    if (!bytes) return std::string("save failed");
    const std::filesystem::path path = dir / file;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before unzip opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    const std::string command = "unzip -p '" + path.string() + "' document.json | jq -e '" + filter + "' > /dev/null";
    return std::to_string(std::system(command.c_str()));
  };
  // Before: jq finds both names (the query works).
  const std::string finds = "[.. | strings | select(. == \"OldPara\" or . == \"OldChar\")] | length > 0";
  // The first half looks at string values, the second at object keys. Both are needed, because
  // "strings" does not see keys and the export tags carry the style names in theirs.
  const std::string none =
      "([.. | strings | select(. == \"OldPara\" or . == \"OldChar\")] | length == 0) and "
      "([.. | objects | keys[] | select(. == \"p:OldPara\" or . == \"c:OldChar\")] | length == 0)";
  EXPECT_EQ(save_and_query("before.quorvel", finds), "0");
  EXPECT_EQ(style_run(*s, "style.paragraph.edit", js(R"({"name": "OldPara", "rename": "NewPara"})")), "null");
  EXPECT_EQ(style_run(*s, "style.character.edit", js(R"({"name": "OldChar", "rename": "NewChar"})")), "null");
  EXPECT_EQ(save_and_query("renamed.quorvel", none), "0");
  // Finding no old name would also hold for a file that had lost its text. More than 600 uses of
  // the new one show that the paragraphs are still there.
  EXPECT_EQ(save_and_query("renamed2.quorvel", "[.. | strings | select(. == \"NewPara\")] | length > 600"), "0");
  // Deleting the renamed style leaves no field naming it.
  EXPECT_EQ(style_run(*s, "style.paragraph.delete", js(R"({"name": "NewPara", "replaceWith": "Body"})")), "null");
  EXPECT_EQ(save_and_query("deleted.quorvel",
                           "([.. | strings | select(. == \"NewPara\")] | length == 0) and "
                           "([.. | objects | keys[] | select(. == \"p:NewPara\")] | length == 0)"),
            "0");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
