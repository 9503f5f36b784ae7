// The XML commands through the session over the program's registry: tags and their colours, tagging
// frames, text and styles, the reading order, the export (checked by xmllint), the import into
// tagged frames, and the DTD kept with the document; every refusal leaves the document as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"
#include "engine/xml/commands.hpp"
#include "file_fixture.hpp"
#include "format/container.hpp"

namespace qv {
namespace xml_commands_test {

using compose::test::add_story;
using compose::test::frame_on;
using compose::test::group_of;
using compose::test::shape_item;
using compose::test::story_of;
using test::creation::doc_of;
using test::creation::run;
using test::creation::saved;
using test::creation::session_on;

// Builds one character run of `len` bytes. Without `tag` the format carries no override at all;
// with one, the tag goes into the format's override, and that is how inline elements are stored on
// text.
CharRun run_of(std::size_t len, const char* tag = nullptr) {
  CharFormat f;
  if (tag) f.over.edit().xml_tag = std::string(tag);
  return CharRun(std::move(f), len);
}

// On page 0: story 1 in frame 10 (top left; an inline element "i" and the characters to escape),
// empty story 5 in frame 50 (same top, further right), story 2 in frame 20 (lower, further left; its
// first paragraph in the mapped style "Head"). On page 1: graphic frame 30 with a linked asset, and
// group 40 holding member 41 at the same place. Tags as named below.
Document tagged_doc() {
  // The ids are cross-linked by hand: each story lists its frames, as story 2 lists frame 20, and
  // the matching `frame_on` call names the story. Change both sides together.
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  // The style has to exist under this name because story 2 refers to it and `xml.mapStyle` refuses
  // a name the document doesn't have.
  doc.styles_mut().paragraph.push_back(styles::ParagraphStyle{"Head"});
  Story s1 = story_of(1, "a<&\"' this\xE2\x80\xA8z", {10});
  // Run lengths count UTF-8 bytes and must add up to the text: `a<&"'` and a space make 6, `this`
  // makes 4, and the three-byte line separator with `z` makes 4, 14 in all. Editing the string
  // means recounting these.
  s1.chars = std::vector<CharRun>{run_of(6), run_of(4, "i"), run_of(4)};
  add_story(doc, std::move(s1));
  Story s2 = story_of(2, "Head\nBody one\nBody two", {20});
  s2.paras[0].style = "Head";
  add_story(doc, std::move(s2));
  add_story(doc, story_of(5, "", {50}));
  // Insertion order is 20, 50, 10, which differs from the reading order 10, 50, 20, so an export
  // that merely walked the item list would fail the tests.
  std::vector<Item> items;
  items.push_back(frame_on(20, 2, 0, 10, 400, 300, 100));
  items.push_back(frame_on(50, 5, 0, 350, 50, 200, 100));
  items.push_back(frame_on(10, 1, 0, 50, 50, 200, 100));
  Item pic = shape_item(30, {650, 50, 750, 150});
  Asset asset;
  // The export's href comes from `link`, so this name must not show up there. The link holds an
  // ampersand and quotes to exercise attribute escaping, while its spaces are expected to pass
  // through unchanged.
  asset.name = "unused.png";
  asset.link = "/img/a&b \"c\".png";
  pic.content = Graphic{assets::insert_asset(doc.assets, std::move(asset))};
  items.push_back(std::move(pic));
  items.push_back(group_of(40, {shape_item(41, {700, 500, 800, 600})}));
  // These pointers into `items` are used up within the loop. A later `push_back` may reallocate
  // the vector, so they mustn't be kept beyond it.
  for (auto& [item, tag] : std::vector<std::pair<Item*, const char*>>{
           {&items[0], "article"}, {&items[1], "note"}, {&items[2], "story"}, {&items[3], "pic"}}) {
    item->xml_tag = tag;
  }
  items[4].xml_tag = "box";
  items.push_back(shape_item(60, {10, 10, 20, 20}));  // untagged
  doc.spreads.push_back(share(compose::test::spread_of(2, std::move(items))));
  // Member 41 lives inside the group and not in the top-level list, so it is reached by id, which
  // works only after the spread has joined the document.
  doc.item_mut(ItemId{41})->xml_tag = "inner";
  doc.xml.style_map = {{"Head", "title"}};
  // Stays above the ids assigned by hand, the highest being 60, so that ids allocated later start
  // clear of them.
  doc.next_id = 100;
  return doc;
}

// Pins the layout rules byte for byte. In text `"` is escaped but `'` is not, and the line
// separator becomes a plain newline. A mapped style wraps its paragraph in an element, while
// unmapped paragraphs stay bare lines. An empty story still gets an open and a close tag, whereas
// non-text items close themselves. The group and its member come out as siblings, group first, and
// untagged item 60 is absent.
constexpr const char* kExport =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Root>\n"
    "  <story>a&lt;&amp;&quot;' <i>this</i>\nz</story>\n"
    "  <note></note>\n"
    "  <article>\n"
    "    <title>Head</title>\n"
    "    Body one\n"
    "    Body two\n"
    "  </article>\n"
    "  <pic href=\"file:///img/a&amp;b &quot;c&quot;.png\"/>\n"
    "  <box/>\n"
    "  <inner/>\n"
    "</Root>\n";

TEST(XmlCommands, ExportsTheTaggedItemsInReadingOrder) {
  const Document doc = tagged_doc();
  EXPECT_EQ(cmd::xml::tagged(doc),
            (std::vector<ItemId>{ItemId{10}, ItemId{50}, ItemId{20}, ItemId{30}, ItemId{40}, ItemId{41}}));
  EXPECT_EQ(cmd::xml::export_xml(doc), kExport);
  // With nothing tagged and no root name set, the export still writes an element, named `Root` by
  // default.
  EXPECT_EQ(cmd::xml::export_xml(Document{}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Root>\n</Root>\n");

  auto s = session_on(tagged_doc());
  const std::filesystem::path file = filetest::scratch() / "xml_export.xml";
  EXPECT_EQ(run(*s, "file.exportXml", R"({"path":")" + file.string() + R"("})"),
            R"({"bytes":)" + std::to_string(std::string_view(kExport).size()) + R"(,"path":")" + file.string() + R"("})");
  // `--noout` suppresses xmllint's copy of the document, so an empty result means it had no
  // complaint about well-formedness.
  EXPECT_EQ(filetest::shell("xmllint --noout '" + file.string() + "'"), "");
  EXPECT_EQ(filetest::shell("cat '" + file.string() + "'"), kExport);
  // The cut at 90 is exactly the length of the expected text, ending after the second element's
  // `"kind"` key. If the expected text changes, this number must change with it.
  EXPECT_EQ(run(*s, "xml.structure").substr(0, 90),
            R"({"elements":[{"id":10,"kind":"text","tag":"story","text":"a<&\"' this\nz"},{"id":50,"kind")");
}

TEST(XmlCommands, TagsFramesTextAndStyles) {
  // The steps share one session, so each depends on those before it. Colours come from a cycle of
  // six, picked by how many tags exist at creation: `seven` is added when six exist and gets the
  // first colour again; after two deletions five remain, so `eight` gets the sixth, not the one
  // `frame` freed. Tagging or mapping with a new name also adds it to the list, and remapping a
  // style leaves its former tag `p` there. Deleting a tag also removes its style mapping and
  // clears it from items, hence the empty structure at the end.
  const struct {
    const char* command;
    const char* params;
    const char* want;
  } steps[] = {
      {"xml.structure", "{}", R"({"elements":[],"root":"Root"})"},
      {"xml.newTag", R"({"name":"  head "})", R"({"name":"head"})"},
      {"xml.newTag", R"({"name":"head"})", R"({"name":"head"})"},
      {"xml.newTag", R"({"name":"1a"})", "invalid parameters for `xml.newTag`: `1a` isn't a valid XML name"},
      {"xml.newTag", R"({"name":"-a"})", "invalid parameters for `xml.newTag`: `-a` isn't a valid XML name"},
      {"xml.newTag", R"({"name":"a b"})", "invalid parameters for `xml.newTag`: `a b` isn't a valid XML name"},
      {"xml.newTag", R"({"name":"a:b"})", "invalid parameters for `xml.newTag`: `a:b` isn't a valid XML name"},
      {"xml.newTag", R"({})", "invalid parameters for `xml.newTag`: `` isn't a valid XML name"},
      {"xml.newTag", R"({"name":"Überschrift_2.x-y"})", R"({"name":"Überschrift_2.x-y"})"},
      {"xml.tag", R"({"tag":"frame","ids":[]})", "invalid parameters for `xml.tag`: select objects to tag"},
      {"xml.tag", R"({"tag":"frame","ids":["10"]})", "invalid parameters for `xml.tag`: select objects to tag"},
      {"xml.tag", R"({"tag":"frame","ids":[10, 999]})", "null"},
      {"xml.tag", R"({"tag":null,"ids":[10]})", "null"},
      {"xml.tag", R"({"tag":"frame","ids":[20]})", "null"},
      {"xml.mapStyle", R"({"style":"Nope","tag":"p"})", "invalid parameters for `xml.mapStyle`: no paragraph style `Nope`"},
      {"xml.mapStyle", R"({"style":"[Basic Paragraph]","tag":"p"})", "null"},
      {"xml.mapStyle", R"({"style":"Head","tag":"h"})", "null"},
      {"xml.mapStyle", R"({"style":"[Basic Paragraph]","tag":"body"})", "null"},
      {"xml.tagText", R"({"tag":"1x"})", "invalid parameters for `xml.tagText`: `1x` isn't a valid XML name"},
      {"xml.tagText", R"({"tag":"em"})", "invalid parameters for `xml.tagText`: select some text"},
      {"xml.newTag", R"({"name":"seven"})", R"({"name":"seven"})"},
      {"xml.tags", "{}",
       R"({"dtd":false,"root":"Root","styleMap":[["Head","h"],["[Basic Paragraph]","body"]],"tags":[)"
       R"({"color":[230,120,40],"name":"head"},{"color":[60,140,220],"name":"Überschrift_2.x-y"},)"
       R"({"color":[70,170,90],"name":"frame"},{"color":[200,70,160],"name":"p"},)"
       R"({"color":[150,110,220],"name":"h"},{"color":[200,170,40],"name":"body"},)"
       R"({"color":[230,120,40],"name":"seven"}]})"},
      {"xml.deleteTag", R"({"name":"body"})", "null"},
      {"xml.deleteTag", R"({"name":"frame"})", "null"},
      {"xml.newTag", R"({"name":"eight"})", R"({"name":"eight"})"},
      {"xml.tags", "{}",
       R"({"dtd":false,"root":"Root","styleMap":[["Head","h"]],"tags":[)"
       R"({"color":[230,120,40],"name":"head"},{"color":[60,140,220],"name":"Überschrift_2.x-y"},)"
       R"({"color":[200,70,160],"name":"p"},{"color":[150,110,220],"name":"h"},)"
       R"({"color":[230,120,40],"name":"seven"},{"color":[200,170,40],"name":"eight"}]})"},
      {"xml.structure", "{}", R"({"elements":[],"root":"Root"})"},
  };
  Document start = tagged_doc();
  // The ids come from a second copy of the fixture, so clearing tags in `start` can't disturb the
  // list being walked.
  for (const ItemId id : cmd::xml::tagged(tagged_doc())) start.item_mut(id)->xml_tag.clear();
  start.xml.style_map.clear();
  auto s = session_on(std::move(start));
  for (const auto& step : steps) {
    const std::vector<std::uint8_t> before = saved(doc_of(*s));
    const std::string got = run(*s, step.command, step.params);
    EXPECT_EQ(got, step.want) << step.command << " " << step.params;
    // The refusals in this table all begin with `invalid`, which is what selects the steps whose
    // saved bytes must be unchanged. A refusal worded differently would skip this comparison.
    if (got.starts_with("invalid")) {
      EXPECT_EQ(saved(doc_of(*s)), before) << step.command << " " << step.params;
    }
  }
}

TEST(XmlCommands, TagsSelectedTextAsAnInlineElement) {
  auto s = session_on(tagged_doc());
  // Offsets 5 to 9 cover `Body`: `Head` takes bytes 0 to 3 and its newline byte 4.
  s->active_doc()->selection.text = TextSel{StoryId{2}, 5, 9};
  EXPECT_EQ(run(*s, "xml.tagText", R"({"tag":"em"})"), "null");
  // The fixture sets tags on items without filling the document's tag list, so `em` can only have
  // been added by the command.
  EXPECT_EQ(doc_of(*s).xml.tags.back().name, "em");
  EXPECT_EQ(cmd::xml::export_xml(doc_of(*s)).find("    <em>Body</em> one\n") != std::string::npos, true)
      << cmd::xml::export_xml(doc_of(*s));
  // The text selection is still in place, so a null tag applies to the same word and takes the
  // inline element off again.
  run(*s, "xml.tagText", R"({"tag":null})");
  EXPECT_NE(cmd::xml::export_xml(doc_of(*s)).find("    Body one\n"), std::string::npos);
}

TEST(XmlCommands, ImportsElementsIntoTaggedFrames) {
  auto s = session_on(tagged_doc());
  const std::uint64_t rev = doc_of(*s).story(StoryId{1})->rev;
  // Each piece tests a matching rule. The declared entity `&big;` contributes nothing, while
  // `&#65;` becomes `A`. Lines are trimmed, and the blank one survives as an empty paragraph. The
  // prefix in `x:article` is ignored. Once an element has child elements, these become the
  // paragraphs: loose `junk` is dropped, and so is `lost`, nested one level deeper. The second
  // `story` finds no frame left, `pic` isn't text and `none` has no match, giving three unmatched.
  const std::string xml =
      "<?xml version='1.0'?><!DOCTYPE Root [<!ENTITY big 'x'>]><Root>"
      "<story>  line &amp; &lt;one&gt; &big;&#65;\n   \n  line two </story>"
      "<x:article><title> New head </title>junk<para>p<b>lost</b> kept</para></x:article>"
      "<story>extra</story><pic>not a text frame</pic><none/><note/></Root>";
  json::Object params;
  params.insert_or_assign("text", json::Value(xml));
  // When both are given, `text` wins: this path doesn't exist, yet the import succeeds.
  params.insert_or_assign("path", json::Value(std::string("/nonexistent")));
  const auto r = s->execute("file.importXml", json::Value(std::move(params)));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(json::to_compact(*r).value(), R"({"placed":3,"unmatched":3})");
  const Document& doc = doc_of(*s);
  const Story& one = *doc.story(StoryId{1});
  EXPECT_EQ(std::string(one.text), "line & <one> A\n\nline two");
  // Replacing the whole text counts as a single revision, and the story stays in its frame.
  EXPECT_EQ(one.rev, rev + 1);
  EXPECT_EQ(one.frames, std::vector<ItemId>{ItemId{10}});
  const Story& two = *doc.story(StoryId{2});
  EXPECT_EQ(std::string(two.text), "New head\np kept");
  // The style map is applied in reverse here: `title` is mapped from `Head`, so the imported
  // paragraph takes that style.
  EXPECT_EQ(std::string(two.para_format(0).style), "Head");
  EXPECT_EQ(std::string(doc.story(StoryId{5})->text), "");

  const std::vector<std::uint8_t> before = saved(doc_of(*s));
  // The position in a parse error is a zero-based byte offset: `<Root>` takes 0 to 5 and `<a>` 6
  // to 8, so the wrong end tag is at 9. A file that can't be opened is reported by its path,
  // without the invalid-parameters prefix.
  const struct {
    const char* params;
    const char* want;
  } refusals[] = {
      {"{}", "invalid parameters for `file.importXml`: `path` or `text` required"},
      {R"({"path":"/nonexistent/x.xml"})", "/nonexistent/x.xml: No such file or directory"},
      {R"({"text":"<Root><a></b></Root>"})",
       "invalid parameters for `file.importXml`: not well-formed XML: XML error at 9: end tag </b> does not match the start tag <a>"},
      {R"({"text":"<Root><a>&#1;</a></Root>"})",
       "invalid parameters for `file.importXml`: not well-formed XML: bad reference `&#1;`"},
      {R"({"text":"<Root><a>open"})",
       "invalid parameters for `file.importXml`: not well-formed XML: the input ends inside an element"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(run(*s, "file.importXml", c.params), c.want) << c.params;
    EXPECT_EQ(saved(doc_of(*s)), before) << c.params;
  }
  // Each `<a>` is 3 bytes, so an error at 768 means 256 elements were opened and the 257th was
  // refused. This pins the nesting limit, which stops the parser well before the input ends.
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "<a>";
  const std::string prefix = "invalid parameters for `file.importXml`: not well-formed XML: XML error at 768:";
  EXPECT_EQ(run(*s, "file.importXml", R"({"text":")" + deep + R"("})").substr(0, prefix.size()), prefix);
}

TEST(XmlCommands, ReimportsAnExport) {
  auto s = session_on(tagged_doc());
  json::Object params;
  params.insert_or_assign("text", json::Value(std::string(kExport)));
  ASSERT_EQ(json::to_compact(*s->execute("file.importXml", json::Value(std::move(params)))).value(),
            R"({"placed":3,"unmatched":3})");
  // The round trip isn't lossless. Text beside child elements is dropped on import, so story 1
  // keeps only its inline `this` and story 2 only its `title` paragraph; the bare body lines are
  // gone.
  EXPECT_EQ(std::string(doc_of(*s).story(StoryId{1})->text), "this");
  EXPECT_EQ(std::string(doc_of(*s).story(StoryId{2})->text), "Head");
}

TEST(XmlCommands, LoadsDeletesAndValidatesADtd) {
  auto s = session_on(tagged_doc());
  // Written to disagree with the fixture: `inner` isn't in the model for `doc`, `article` allows
  // no text, and the export writes no `alt`. Four elements are declared, since the attribute list
  // for `pic` doesn't count as a declaration of it.
  const std::string dtd =
      "<!ELEMENT doc (story, note?, article, pic, box)><!ELEMENT story (#PCDATA | i)*><!ELEMENT x:y EMPTY>"
      "<!ELEMENT article (title, para*)><!ATTLIST pic href CDATA #REQUIRED alt CDATA #REQUIRED>";
  // Order matters, because validating and deleting are available only while a DTD is loaded.
  // Loading the same text twice must not duplicate tags. The root changes from its default to the
  // first declared element, `doc`, and declared names join the tag list except `x:y`, as a colon
  // isn't allowed in a tag name.
  const struct {
    const char* command;
    std::string params;
    const char* want;
  } steps[] = {
      {"xml.validate", "{}", "command `xml.validate` is not available right now: load a DTD first"},
      {"xml.deleteDtd", "{}", "command `xml.deleteDtd` is not available right now: no DTD loaded"},
      {"xml.loadDtd", "{}", "invalid parameters for `xml.loadDtd`: `path` or `text` required"},
      {"xml.loadDtd", R"({"text":"<!ELEMENT a (b c)>"})",
       "invalid parameters for `xml.loadDtd`: <!ELEMENT a>: unexpected `c` in a content model"},
      {"xml.loadDtd", R"({"text":")" + dtd + R"("})", R"({"elements":4})"},
      {"xml.loadDtd", R"({"text":")" + dtd + R"("})", R"({"elements":4})"},
      {"xml.tags", "{}",
       R"({"dtd":true,"root":"doc","styleMap":[["Head","title"]],"tags":[{"color":[230,120,40],"name":"doc"},)"
       R"({"color":[60,140,220],"name":"story"},{"color":[70,170,90],"name":"article"}]})"},
      {"xml.validate", "{}",
       R"x({"problems":[{"message":"`doc` contains story, note, article, pic, box, inner; the DTD asks for (story, note?, article, pic, box)","path":"doc"},)x"
       R"({"message":"`i` isn't declared in the DTD","path":"doc/story[1]/i[1]"},)"
       R"({"message":"`note` isn't declared in the DTD","path":"doc/note[1]"},)"
       R"({"message":"`article` can't contain text","path":"doc/article[1]"},)"
       R"({"message":"`title` isn't declared in the DTD","path":"doc/article[1]/title[1]"},)"
       R"({"message":"`pic` isn't declared in the DTD","path":"doc/pic[1]"},)"
       R"({"message":"`pic` is missing the required attribute `alt`","path":"doc/pic[1]"},)"
       R"({"message":"`box` isn't declared in the DTD","path":"doc/box[1]"},)"
       R"({"message":"`inner` isn't declared in the DTD","path":"doc/inner[1]"}],"valid":false})"},
      {"xml.deleteDtd", "{}", "null"},
      {"xml.validate", "{}", "command `xml.validate` is not available right now: load a DTD first"},
  };
  for (const auto& step : steps) EXPECT_EQ(run(*s, step.command, step.params), step.want) << step.command;

  // Validation needs no tagged item, and a stored DTD that no longer reads is the command's failure.
  Document blank;
  // A root name that was already chosen survives loading a DTD. The new one declares only `other`,
  // so validation then reports `kept` as undeclared, which also shows that the earlier DTD was
  // replaced.
  blank.xml.root = "kept";
  blank.xml.dtd = "<!ELEMENT kept EMPTY>";
  auto t = session_on(std::move(blank));
  EXPECT_EQ(run(*t, "xml.validate"), R"({"problems":[],"valid":true})");
  EXPECT_EQ(run(*t, "xml.loadDtd", R"({"text":"<!ELEMENT other ANY>"})"), R"({"elements":1})");
  EXPECT_EQ(doc_of(*t).xml.root, "kept");
  EXPECT_EQ(run(*t, "xml.validate"),
            R"({"problems":[{"message":"`kept` isn't declared in the DTD","path":"kept"}],"valid":false})");
  Document broken;
  // An attribute list alone isn't enough, since at least one element declaration is required. The
  // session still opens with this text, and the error appears when `xml.validate` reads it.
  broken.xml.dtd = "<!ATTLIST a b CDATA #IMPLIED>";
  auto u = session_on(std::move(broken));
  EXPECT_EQ(run(*u, "xml.validate"), "invalid parameters for `xml.validate`: no element declarations");
}

}  // namespace xml_commands_test
}  // namespace qv
