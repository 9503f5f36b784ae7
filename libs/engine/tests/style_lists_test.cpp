// Listing and grouping styles, export tags, composite fonts, object styles and stroke styles, run
// through the whole command registry on the text fixture document: a table of cases per command, in
// order on one session (a refusal must leave the document as it was), every step passing the
// document check, one undo step per change, and the results kept through saving and opening.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compose/cache.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "format/container.hpp"
#include "text_document.hpp"

namespace qv::test::style_lists {
namespace {

// The text fixture document with the swatch "Crimson", the paragraph styles "Body" and
// "Heads/Title" (story 1's paragraph has "Heads/Title", story 2's "Body") and the character styles
// "Em" (a run of story 1) and "Heads/Strong"; rectangle 41 filled Crimson with a 3 pt stroke.
std::unique_ptr<Session> lists_session() {
  Document doc = text_document();
  doc.swatches.push_back(Swatch{"Crimson", {}, false, true, false});
  styles::Styles& set = doc.styles_mut();
  set.paragraph.push_back(styles::ParagraphStyle{"Body", {}, {}, {}, {}, {}});
  set.paragraph.push_back(styles::ParagraphStyle{"Heads/Title", std::string("Body"), std::string("Body"), {}, {}, {}});
  set.character.push_back(styles::CharacterStyle{"Em", {}, {}, {}});
  set.character.push_back(styles::CharacterStyle{"Heads/Strong", std::string("Em"), {}, {}});
  Story& one = *doc.story_mut(StoryId{1});
  one.paras[0].style = std::string("Heads/Title");
  one.format_chars(0, 5, [](CharFormat& run) { run.style = std::string("Em"); });
  doc.story_mut(StoryId{2})->paras[0].style = std::string("Body");
  Item& rect = *doc.item_mut(ItemId{41});
  rect.fill = Fill::with_swatch("Crimson");
  rect.stroke.weight = 3;
  auto s = std::make_unique<Session>();
  s->cache = std::make_shared<compose::cache::Cache>(compose::test::plain_fonts());
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

std::string run(Session& s, std::string_view name, std::string_view params) {
  const EngineResult<json::Value> r = s.execute(name, js(params));
  if (!r) return r.error().message();
  return json::to_compact(*r).value();
}

void select(Session& s, std::vector<ItemId> ids) {
  s.active_doc()->selection = Selection{};
  s.active_doc()->selection.items = std::move(ids);
}

// One command and what it answers, run in order on one session.
struct Row {
  std::string_view name;
  std::string_view params;
  std::string_view expect;
};

// Runs the rows; a refused one must leave the document exactly as it was and add no undo step, one
// that changes the document must add one step labelled with the command's label holding the
// document from before it, and the document check passes after every row.
void run_rows(Session& s, std::span<const Row> rows) {
  DocState& d = *s.active_doc();
  for (const Row& row : rows) {
    const DocPtr before = d.document;
    const std::size_t steps = d.history.undo.size();
    const std::string got = run(s, row.name, row.params);
    EXPECT_EQ(got, row.expect) << row.name << " " << row.params;
    if (got.starts_with("invalid") || got.starts_with("no active") || got.starts_with("command")) {
      EXPECT_EQ(d.document, before) << row.name << " " << row.params;
      EXPECT_EQ(d.history.undo.size(), steps) << row.name << " " << row.params;
    } else if (d.document != before) {
      ASSERT_EQ(d.history.undo.size(), steps + 1) << row.name << " " << row.params;
      EXPECT_EQ(d.history.undo.back().document, before) << row.name << " " << row.params;
      EXPECT_EQ(d.history.undo.back().label, find_command(row.name)->label) << row.name;
    }
    EXPECT_TRUE(d.document->check()) << row.name << " " << row.params;
  }
}

// The document saved in the native format and opened again.
Document reopened(const Document& doc) {
  const auto bytes = format::save(doc);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return Document{};
  auto back = format::load(*bytes);
  EXPECT_TRUE(back.has_value()) << (back ? "" : back.error().detail);
  return back ? std::move(*back) : Document{};
}

TEST(StyleLists, ListAndGroup) {
  auto s = lists_session();
  constexpr Row rows[] = {
      {"style.list", "{}",
       R"({"cell":["[None]"],"character":["[None]","Em","Heads/Strong"],"object":["[None]","[Basic Graphics Frame]","[Basic Text Frame]"],)"
       R"("paragraph":["[No Paragraph Style]","[Basic Paragraph]","Body","Heads/Title"],"table":["[Basic Table]"]})"},
      // Out of every group: Title; already there: skipped.
      {"style.group", R"({"names": ["Heads/Title", "Body"], "group": ""})", R"({"renamed":{"Heads/Title":"Title"}})"},
      {"style.group", R"({"kind": "character", "names": ["Em", "Heads/Strong", 7], "group": "/Inline/"})",
       R"({"renamed":{"Em":"Inline/Em","Heads/Strong":"Inline/Strong"}})"},
      {"style.group", R"({"kind": 3, "names": ["Title"], "group": "Heads/Display"})",
       R"({"renamed":{"Title":"Heads/Display/Title"}})"},
      {"style.group", R"({"names": ["Body"], "group": "Heads/Display/Title"})",
       R"({"renamed":{"Body":"Heads/Display/Title/Body"}})"},
      {"style.group", R"({"names": ["Heads/Display/Title/Body"], "group": "Heads/Display"})",
       R"({"renamed":{"Heads/Display/Title/Body":"Heads/Display/Body"}})"},
      // A wanted name that is taken gets a number; a name listed twice is not found the second time,
      // and the whole command is refused.
      {"style.paragraph.create", R"({"name": "Body"})", R"({"name":"Body"})"},
      {"style.group", R"({"names": ["Heads/Display/Body"]})", R"({"renamed":{"Heads/Display/Body":"Body 2"}})"},
      {"style.group", R"({"names": ["Body", "Body"], "group": "G"})",
       "invalid parameters for `style.group`: no style `Body`"},
      {"style.group", R"({"names": ["[Basic Paragraph]"], "group": "G"})",
       "invalid parameters for `style.group`: `[Basic Paragraph]` is built in"},
      {"style.group", R"({"kind": "Paragraph", "names": ["Body"]})",
       "invalid parameters for `style.group`: unknown kind `Paragraph`"},
      {"style.group", R"({"names": ["Nope"]})", "invalid parameters for `style.group`: no style `Nope`"},
      // A group named like a built-in style would make its styles look built in.
      {"style.group", R"({"names": ["Body 2"], "group": "/[Heads"})",
       "invalid parameters for `style.group`: `group` can't begin with `[`"},
      {"style.group", R"({"group": "G"})", R"({"renamed":{}})"},
      {"style.list", "[]",
       R"({"cell":["[None]"],"character":["[None]","Inline/Em","Inline/Strong"],"object":["[None]","[Basic Graphics Frame]","[Basic Text Frame]"],)"
       R"("paragraph":["[No Paragraph Style]","[Basic Paragraph]","Body 2","Heads/Display/Title","Body"],"table":["[Basic Table]"]})"},
  };
  run_rows(*s, rows);
  // Every use followed: the paragraphs, the run, the basedOn and next styles.
  const Document& doc = *s->active_doc()->document;
  EXPECT_EQ(std::string_view(doc.story(StoryId{1})->paras[0].style), "Heads/Display/Title");
  EXPECT_EQ(std::string_view(doc.story(StoryId{2})->paras[0].style), "Body 2");
  EXPECT_EQ(doc.story(StoryId{1})->chars[0].style, "Inline/Em");
  const styles::Styles& set = doc.styles_or_default();
  EXPECT_EQ(set.para("Heads/Display/Title")->based_on, "Body 2");
  EXPECT_EQ(set.para("Heads/Display/Title")->next_style, "Body 2");
  EXPECT_EQ(set.char_style("Inline/Strong")->based_on, "Inline/Em");
  EXPECT_EQ(reopened(doc).styles_or_default(), set);
}

// A rename writes only the stories that use the name: the others stay shared with the document from
// before it, their revisions as they were.
TEST(StyleLists, RenameWritesOnlyTheStoriesUsingTheName) {
  const struct {
    std::string_view params;
    StoryId uses, other;
  } cases[] = {
      {R"({"names": ["Body"], "group": "G"})", StoryId{2}, StoryId{1}},
      {R"({"names": ["Heads/Title"], "group": ""})", StoryId{1}, StoryId{2}},
      {R"({"kind": "character", "names": ["Em"], "group": "I"})", StoryId{1}, StoryId{2}},
  };
  for (const auto& c : cases) {
    auto s = lists_session();
    const DocPtr before = s->active_doc()->document;
    ASSERT_TRUE(run(*s, "style.group", c.params).starts_with("{\"renamed\":{\"")) << c.params;
    const Document& doc = *s->active_doc()->document;
    EXPECT_NE(doc.story(c.uses), before->story(c.uses)) << c.params;
    EXPECT_GT(doc.story(c.uses)->rev, before->story(c.uses)->rev) << c.params;
    EXPECT_EQ(doc.story(c.other), before->story(c.other)) << c.params;
    EXPECT_TRUE(doc.check()) << c.params;
  }
}

TEST(StyleLists, ExportTagsAndCompositeFonts) {
  auto s = lists_session();
  constexpr Row rows[] = {
      {"style.exportTag", R"({"style": "Body", "tag": "p"})", R"({"class":"","tag":"p"})"},
      {"style.exportTag", R"({"style": "Body", "class": "lead"})", R"({"class":"lead","tag":"p"})"},
      {"style.exportTag", R"({"style": "Em", "character": true, "tag": "em"})", R"({"class":"","tag":"em"})"},
      // Only the boolean true names a character style.
      {"style.exportTag", R"({"style": "Em", "character": "true", "tag": "em"})",
       "invalid parameters for `style.exportTag`: no style `Em`"},
      {"style.exportTag", R"({"style": "Body", "character": true})",
       "invalid parameters for `style.exportTag`: no style `Body`"},
      {"style.exportTag", R"({"tag": "p"})", "invalid parameters for `style.exportTag`: `style` required"},
      {"style.exportTag", R"({"style": "Body"})", R"({"class":"lead","tag":"p"})"},
      {"style.compositeFont.list", "{}", "[]"},
      {"style.compositeFont.set",
       R"({"name": "Mixed", "entries": [{"family": "Noto Serif"}, {"characters": "あい", "family": "Noto Sans CJK JP", "relativeSize": 100, "baselineShift": -100}], "extra": 1})",
       R"({"name":"Mixed"})"},
      {"style.compositeFont.set", R"({"name": "Other", "entries": [{"family": "A"}]})", R"({"name":"Other"})"},
      // The same name replaces the font where it stands.
      {"style.compositeFont.set", R"({"name": "Mixed", "entries": [{"family": "B", "style": "Bold"}]})",
       R"({"name":"Mixed"})"},
      {"style.compositeFont.list", "{}",
       R"([{"entries":[{"baselineShift":0.0,"characters":"","family":"B","horizontalScale":1.0,"name":"","relativeSize":1.0,"scaleOption":true,"style":"Bold","verticalScale":1.0}],"name":"Mixed"},)"
       R"({"entries":[{"baselineShift":0.0,"characters":"","family":"A","horizontalScale":1.0,"name":"","relativeSize":1.0,"scaleOption":true,"style":"Regular","verticalScale":1.0}],"name":"Other"}])"},  };
  run_rows(*s, rows);

  // The validation, one refused definition per row.
  constexpr std::string_view invalid = "invalid parameters for `style.compositeFont.set`: invalid name, base entry, font, scale or baseline shift";
  const std::string many = [] {
    std::string out = R"({"name": "Many", "entries": [)";
    for (int i = 0; i < 1025; ++i) out += std::string(i ? "," : "") + R"({"family": "A"})";
    return out + "]}";
  }();
  const Row refused[] = {
      {"style.compositeFont.set", R"({"name": "  ", "entries": [{"family": "A"}]})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": []})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"characters": "x", "family": "A"}]})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"family": " "}]})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"family": "A", "relativeSize": 0}]})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"family": "A", "horizontalScale": 101}]})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"family": "A", "verticalScale": -1}]})", invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"family": "A", "baselineShift": -100.5}]})", invalid},
      {"style.compositeFont.set", many, invalid},
      {"style.compositeFont.set", R"({"name": "N", "entries": [{"family": "A", "relativeSize": "big"}]})",
       R"(invalid parameters for `style.compositeFont.set`: invalid type: string "big", expected f64)"},
  };
  run_rows(*s, refused);

  const Document& doc = *s->active_doc()->document;
  const styles::Styles& set = doc.styles_or_default();
  ASSERT_EQ(set.export_tags.size(), 2u);
  EXPECT_EQ(set.export_tags.at("p:Body"), (styles::ExportTag{"p", "lead"}));
  EXPECT_EQ(set.export_tags.at("c:Em"), (styles::ExportTag{"em", ""}));
  EXPECT_EQ(reopened(doc).styles_or_default(), set);

  // An emptied tag leaves the map; the answer still names both fields.
  EXPECT_EQ(run(*s, "style.exportTag", R"({"style": "Body", "tag": "", "class": ""})"), R"({"class":"","tag":""})");
  EXPECT_FALSE(s->active_doc()->document->styles_or_default().export_tags.contains("p:Body"));
}

TEST(ObjectStyles, CreateAndApply) {
  auto s = lists_session();
  // Frame 10 gets two columns and a 6 pt inset first, so its options differ from the default.
  {
    DocState& d = *s->active_doc();
    Document doc = *d.document;
    TextFrameOptions& options = doc.item_mut(ItemId{10})->content.text()->options;
    options.columns = 2;
    options.inset = {6, 6, 6, 6};
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  const Item before41 = *s->active_doc()->document->item(ItemId{41});
  const Item before10 = *s->active_doc()->document->item(ItemId{10});
  select(*s, {ItemId{41}});
  const Row create[] = {
      {"style.object.create", "{}", R"({"name":"Object Style 1"})"},
      {"style.object.create", R"({"fromSelection": "no"})", R"({"name":"Object Style 1 2"})"},
      {"style.object.create", R"({"name": "Black", "fromSelection": false, "fill": "[Black]"})", R"({"name":"Black"})"},
      {"style.object.create", R"({"name": "Lead", "paragraphStyle": "Heads/Title"})", R"({"name":"Lead"})"},
  };
  run_rows(*s, create);
  select(*s, {ItemId{10}});
  constexpr Row from_frame[] = {
      {"style.object.create", R"({"name": "Columns", "paragraphStyle": "Missing"})", R"({"name":"Columns"})"},
  };
  run_rows(*s, from_frame);
  select(*s, {});
  constexpr Row empty[] = {
      {"style.object.create", R"({"name": "Empty"})", R"({"name":"Empty"})"},
  };
  run_rows(*s, empty);

  const styles::Styles& set = s->active_doc()->document->styles_or_default();
  const auto style = [&](std::string_view name) {
    for (const styles::ObjectStyle& o : set.object)
      if (o.name == name) return o;
    ADD_FAILURE() << name;
    return styles::ObjectStyle{};
  };
  EXPECT_EQ(style("Object Style 1").fill, before41.fill);
  EXPECT_EQ(style("Object Style 1").stroke, before41.stroke);
  EXPECT_FALSE(style("Object Style 1").text_frame);
  EXPECT_EQ(style("Object Style 1 2").fill, before41.fill);
  EXPECT_EQ(style("Black"), (styles::ObjectStyle{"Black", {}, Fill::with_swatch("[Black]"), {}, {}, {}}));
  EXPECT_EQ(style("Lead").paragraph_style, "Heads/Title");
  ASSERT_TRUE(style("Columns").text_frame);
  EXPECT_EQ(style("Columns").text_frame->columns, 2);
  EXPECT_EQ(style("Empty"), (styles::ObjectStyle{"Empty", {}, {}, {}, {}, {}}));

  // Story 1 gets a second paragraph; frame 10 named twice formats its story twice alike.
  {
    DocState& d = *s->active_doc();
    Document doc = *d.document;
    doc.story_mut(StoryId{1})->text = std::string("Hello\nworld");
    doc.story_mut(StoryId{1})->paras = std::vector<ParaFormat>(2);
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  select(*s, {ItemId{22}});
  constexpr Row apply[] = {
      {"style.object.apply", R"({"name": "Object Style 1"})", "null"},
      {"style.object.apply", R"({"name": "Columns", "ids": [10, 22, 10, 999]})", "null"},
      {"style.object.apply", R"({"name": "Black", "ids": [41]})", "null"},
      {"style.object.apply", R"({"name": "Nope"})", "invalid parameters for `style.object.apply`: no object style `Nope`"},
      {"style.object.apply", R"({"name": 3})", "invalid parameters for `style.object.apply`: missing name"},
      {"style.object.apply", "[]", "invalid parameters for `style.object.apply`: missing name"},
      {"style.object.apply", R"({"name": "Black", "ids": [999]})", "null"},
  };
  run_rows(*s, apply);

  const Document& doc = *s->active_doc()->document;
  const Item& frame22 = *doc.item(ItemId{22});
  EXPECT_EQ(frame22.object_style, "Columns");
  EXPECT_EQ(frame22.fill, before10.fill);
  EXPECT_EQ(frame22.stroke, before10.stroke);
  EXPECT_EQ(frame22.content.text()->options.columns, 2);
  EXPECT_EQ(frame22.content.text()->story, StoryId{2});
  for (const ParaFormat& p : doc.story(StoryId{1})->paras) EXPECT_EQ(std::string_view(p.style), "Missing");
  EXPECT_EQ(std::string_view(doc.story(StoryId{2})->paras[0].style), "Missing");
  // A style that holds only a fill leaves the stroke alone.
  const Item& rect = *doc.item(ItemId{41});
  EXPECT_EQ(rect.object_style, "Black");
  EXPECT_EQ(rect.fill, Fill::with_swatch("[Black]"));
  EXPECT_EQ(rect.stroke, before41.stroke);

  // Without a selection the command is not available; with `ids` it needs none.
  select(*s, {});
  EXPECT_EQ(run(*s, "style.object.apply", R"({"name": "Black"})"),
            "command `style.object.apply` is not available right now: nothing selected");

  const Document back = reopened(doc);
  EXPECT_EQ(back.styles_or_default().object, set.object);
  EXPECT_EQ(back.item(ItemId{22})->object_style, "Columns");
  EXPECT_EQ(back.item(ItemId{22})->content, frame22.content);
}

// Applying a captured style to text on a path keeps the text on its path.
TEST(ObjectStyles, TextOnAPathStaysOnIt) {
  auto s = lists_session();
  {
    DocState& d = *s->active_doc();
    Document doc = *d.document;
    PathType on_path;
    on_path.start = 5;
    doc.item_mut(ItemId{22})->content.text()->options.path = on_path;
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  select(*s, {ItemId{22}});
  ASSERT_EQ(run(*s, "style.object.create", R"({"name": "Frame"})"), R"({"name":"Frame"})");
  EXPECT_FALSE(s->active_doc()->document->styles_or_default().object.back().text_frame->path);
  ASSERT_EQ(run(*s, "style.object.apply", R"({"name": "Frame"})"), "null");
  ASSERT_TRUE(s->active_doc()->document->item(ItemId{22})->content.text()->options.path);
  EXPECT_EQ(s->active_doc()->document->item(ItemId{22})->content.text()->options.path->start, 5);
}

TEST(StrokeStyles, NewListDelete) {
  auto s = lists_session();
  constexpr std::string_view stripes = "invalid parameters for `strokeStyle.new`: stripes need `bands`: [[start, width], …] inside 0–1";
  constexpr std::string_view dash = "invalid parameters for `strokeStyle.new`: a dash `pattern` needs a positive length";
  constexpr Row rows[] = {
      {"strokeStyle.list", "{}", "[]"},
      {"strokeStyle.new", R"({"name": "Only"})", stripes},
      {"strokeStyle.new", R"({"type": "dot"})", "invalid parameters for `strokeStyle.new`: `name` required"},
      {"strokeStyle.new", R"({"name": " \t ", "type": "dot"})", "invalid parameters for `strokeStyle.new`: `name` required"},
      {"strokeStyle.new", "{\"name\": \"\u00a0\u3000\", \"type\": \"dot\"}", "invalid parameters for `strokeStyle.new`: `name` required"},
      {"strokeStyle.new", R"({"name": "D", "type": "dashed"})",
       "invalid parameters for `strokeStyle.new`: unknown type `dashed` (stripes, dash, dot)"},
      {"strokeStyle.new", R"({"name": "D", "type": "Dash"})",
       "invalid parameters for `strokeStyle.new`: unknown type `Dash` (stripes, dash, dot)"},
      {"strokeStyle.new", R"({"name": "D", "type": "dash", "pattern": [0, 0]})", dash},
      {"strokeStyle.new", R"({"name": "D", "type": "dash", "pattern": []})", dash},
      {"strokeStyle.new", R"({"name": "D", "type": "dash", "pattern": ["4", "2"]})", dash},
      {"strokeStyle.new", R"({"name": "D", "type": "dash", "pattern": 4})", dash},
      {"strokeStyle.new", R"({"name": "S", "bands": [[0.8, 0.3]]})", stripes},
      {"strokeStyle.new", R"({"name": "S", "bands": [[0.5, 2]]})", stripes},
      {"strokeStyle.new", R"({"name": "S", "bands": [[0.2], [0, 0.2, 0.4], "x"]})", stripes},
      {"strokeStyle.new", R"({"name": "S", "bands": [[0.2, 0]]})", stripes},
      {"strokeStyle.new", R"({"name": "Dashes", "type": "dash"})", R"({"name":"Dashes"})"},
      {"strokeStyle.new", R"({"name": "Gaps", "type": "dash", "pattern": [0, "x", 3]})", R"({"name":"Gaps"})"},
      {"strokeStyle.new", R"({"name": " Rails ", "bands": [[0, 0.3], [0.7, 0.3], [0.1, "a"]]})", R"({"name":"Rails"})"},
      {"strokeStyle.new", R"({"name": "Edge", "type": 5, "bands": [[-1, 0.5]]})", R"({"name":"Edge"})"},
      {"strokeStyle.new", R"({"name": "Dots", "type": "dot"})", R"({"name":"Dots"})"},
      // Defined again: replaced, and last.
      {"strokeStyle.new", R"({"name": "Rails", "type": "dot"})", R"({"name":"Rails"})"},
      {"strokeStyle.list", "{}",
       R"([{"kind":{"kind":"dashed","pattern":[12.0,4.0]},"name":"Dashes"},{"kind":{"kind":"dashed","pattern":[0.0,3.0]},"name":"Gaps"},)"
       R"({"kind":{"bands":[[0.0,0.5]],"kind":"stripes"},"name":"Edge"},{"kind":{"kind":"dotted"},"name":"Dots"},{"kind":{"kind":"dotted"},"name":"Rails"}])"},
      {"strokeStyle.delete", R"({"name": "Nope"})", "invalid parameters for `strokeStyle.delete`: no stroke style `Nope`"},
      {"strokeStyle.delete", R"({"name": " Dots"})", "invalid parameters for `strokeStyle.delete`: no stroke style ` Dots`"},
      {"strokeStyle.delete", "{}", "invalid parameters for `strokeStyle.delete`: no stroke style ``"},
  };
  run_rows(*s, rows);
  const Document kept = reopened(*s->active_doc()->document);
  EXPECT_EQ(kept.stroke_styles, s->active_doc()->document->stroke_styles);

  // A frame that uses a style draws with it, and solid once it is deleted; its reference stays.
  {
    DocState& d = *s->active_doc();
    Document doc = *d.document;
    doc.item_mut(ItemId{41})->stroke.type = StrokeType(StrokeType::Style{"Edge"});
    d.document = std::make_shared<const Document>(std::move(doc));
  }
  const auto drawn = [&] {
    const Document& doc = *s->active_doc()->document;
    return doc.stroke_kind(doc.item(ItemId{41})->stroke.type).kind();
  };
  EXPECT_EQ(drawn(), StrokeType::Kind::stripes);
  constexpr Row remove[] = {{"strokeStyle.delete", R"({"name": "Edge"})", "null"}};
  run_rows(*s, remove);
  EXPECT_EQ(drawn(), StrokeType::Kind::solid);
  EXPECT_EQ(s->active_doc()->document->item(ItemId{41})->stroke.type, StrokeType(StrokeType::Style{"Edge"}));
}

}  // namespace
}  // namespace qv::test::style_lists
