#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/tests/read_stream.hpp"
#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/tests/tool_util.hpp"
#include "base/tests/zip_build.hpp"
#include "base/zip.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/marks.hpp"
#include "doc/new_document.hpp"
#include "doc/story/story.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/tables/table.hpp"
#include "format/container.hpp"
#include "format/document.hpp"
#include "format/upgrade.hpp"
#include "geom/shapes.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A document with something of most kinds: pages and a parent spread, text with a table, a footnote
// and an index entry, a group holding a group, hyperlinks to a web address, a mail address and a page
// (from text and from an item), the generated contents and index, styles, swatches, colour groups,
// ink settings, a placed picture, a PDF and a linked file, a duplicate and an unused asset, user
// words.
Document container_test_document() {
  NewDocument settings;
  settings.title = "Container";
  settings.pages = 3;
  Document doc = Document::new_(settings);
  doc.created = 1'700'000'000;
  doc.modified = -5;
  const LayerId layer = doc.layers.front().id;
  auto frame = doc.add_text_frame(SpreadRef::doc(0), {36, 36, 300, 400}, layer, "Hello\nWorld é", ParaFormat{});
  EXPECT_TRUE(frame);
  Story& story = *doc.story_mut(frame->second);
  story.insert_note(5, "A note", ParaFormat{});

  Asset::Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 0xff, 0xd9};
  const auto add_asset = [&](std::uint64_t id, std::string mime, Asset::Bytes bytes) {
    Asset a;
    a.id = AssetId{id};
    a.name = "file" + std::to_string(id);
    a.mime = std::move(mime);
    if (!bytes.empty()) a.bytes = share(std::move(bytes));
    doc.assets.insert_or_assign(a.id, share(std::move(a)));
    doc.next_id = std::max(doc.next_id, id);
  };
  add_asset(500, "image/jpeg", jpeg);
  add_asset(501, "application/pdf", Asset::Bytes{'%', 'P', 'D', 'F'});
  add_asset(502, "image/jpeg", jpeg);                      // a duplicate of 500
  add_asset(503, "image/png", Asset::Bytes{0x89, 'P', 'N', 'G'});  // used by nothing
  add_asset(504, "Image/JPEG", Asset::Bytes(3000, 7));
  std::uint64_t item_id = 600;
  for (std::uint64_t asset : {500, 501, 502, 504}) {
    Item item(ItemId{item_id}, layer, Shape::rectangle, shapes::rectangle({0, 0, 10, 10}));
    Graphic g;
    g.asset = AssetId{asset};
    item.content = Content(g);
    EXPECT_TRUE(doc.insert_item(SpreadRef::doc(0), std::move(item)));
    doc.next_id = std::max(doc.next_id, item_id++);
  }
  // A table, a group holding a group, hyperlinks of each destination from text and from an item, and
  // the generated contents and index with an entry pointing into the text.
  story.insert_table(story.text.size(), Table::from_strings(++doc.next_id, {{"a", "b"}, {"c", "d\u00e9"}},
                                                             ParaFormat{}, CharFormat{}, 200));
  IndexRef entry;
  entry.topics = {"Greetings", "Hello"};
  story.insert_index_ref(0, entry);
  Item dot(ItemId{++doc.next_id}, layer, Shape::oval, shapes::ellipse({0, 0, 5, 5}));
  Item inner(ItemId{++doc.next_id}, layer, Shape::group, PathData{});
  inner.content = Content(Content::Group({share(std::move(dot))}));
  Item box(ItemId{++doc.next_id}, layer, Shape::rectangle, shapes::rectangle({0, 0, 20, 20}));
  Item group(ItemId{++doc.next_id}, layer, Shape::group, PathData{});
  group.content = Content(Content::Group({share(std::move(box)), share(std::move(inner))}));
  group.xf = Affine::translate(300, 420);
  const ItemId group_id = group.id;
  EXPECT_TRUE(doc.insert_item(SpreadRef::doc(1), std::move(group)));
  doc.hyperlinks.push_back({++doc.next_id, "Web", StoryTextPlace{frame->second, 0, 5}, HyperlinkDest::Url{"https://example.com/"}});
  doc.hyperlinks.push_back({++doc.next_id, "Mail", ItemPlace{group_id}, HyperlinkDest::Email{"desk@example.com"}});
  doc.hyperlinks.push_back({++doc.next_id, "Back", StoryTextPlace{frame->second, 6, 11}, HyperlinkDest::Page{2}});
  auto contents = doc.add_text_frame(SpreadRef::doc(1), {36, 36, 200, 200}, layer, "Contents", ParaFormat{});
  auto index = doc.add_text_frame(SpreadRef::doc(1), {36, 220, 200, 400}, layer, "Index", ParaFormat{});
  EXPECT_TRUE(contents && index);
  doc.toc = Toc{contents->second, "Contents", {TocEntry{"Basic Paragraph", 1, std::nullopt, TocPageNumber::after, "\t"}},
                true, std::nullopt};
  IndexSpec spec;
  spec.story = index->second;
  spec.run_in = true;
  doc.index = spec;
  doc.swatches.push_back(Swatch{});
  doc.swatches.back().name = "Spot";
  doc.color_groups.push_back(ColorGroup{"Group", {"Spot"}});
  doc.inks.all_to_process = true;
  doc.user_words = {"quorvel"};
  doc.hyphenation_exceptions = {"ty~pe"};
  return doc;
}

Bytes container_test_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  zip::Writer w;
  for (const auto& [name, data] : members) EXPECT_TRUE(w.add(name, data, zip::Method::deflated));
  return *std::move(w).finish();
}

std::string container_test_text(const Bytes& b) { return {b.begin(), b.end()}; }
Bytes container_test_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The document.json of a saved document.
std::string container_test_member(const Bytes& archive, std::string_view name) {
  auto a = zip::Archive::open(archive);
  EXPECT_TRUE(a);
  auto m = a->read(name);
  return m ? container_test_text(*m) : std::string("(missing)");
}

std::string container_test_error(const Bytes& bytes) {
  auto d = format::load(bytes);
  return d ? std::string("opened") : d.error().text();
}

// The smallest document.json that opens, with a paragraph style "Root" setting nothing and a story
// whose paragraph is of an unknown style.
std::string container_test_minimal_json(std::string_view more = {}) {
  return std::string(R"({"title": "M", "settings": {}, "spreads": [], "parents": [], "layers": [],)"
                     R"( "stories": {}, "styles": {"paragraph": [{"name": "Root", "para": {}, "chars": {}}],)"
                     R"( "character": [], "object": [], "defaultParagraph": "Root", "defaultCharacter": "",)"
                     R"( "defaultTextFrame": "", "defaultGraphicFrame": ""}, "swatches": [], "sections": [],)"
                     R"( "textVariables": [], "xrefFormats": [], "nextId": 0)") +
         std::string(more) + "}";
}

bool container_test_pinned(const Document& doc) {
  const styles::ParagraphStyle* root = doc.styles->para("Root");
  return root && root->para->keep_all_lines == true && root->para->drop_cap_align_left == false;
}

TEST(Container, SavesTheSameBytesTwiceAndOpensToThem) {
  const Document doc = container_test_document();
  auto first = format::save(doc);
  ASSERT_TRUE(first) << first.error().text();
  auto second = format::save(doc);
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(doc.assets.size(), 5u) << "the saved document keeps its unused and duplicate assets";

  auto archive = zip::Archive::open(*first);
  ASSERT_TRUE(archive);
  const std::vector<std::string> names = {"mimetype", "meta.json", "document.json", "assets/500.jpg",
                                          "assets/501.pdf", "assets/504.bin"};
  EXPECT_EQ(archive->names(), names);
  EXPECT_EQ(container_test_member(*first, "mimetype"), "application/vnd.quorvel+zip");
  EXPECT_EQ(container_test_member(*first, "meta.json"),
            std::string(R"({"format":"quorvel","generator":"Vantrel Design )") + "0.8.3" + R"(","version":2})");
  // "mimetype" stored, at its fixed place: the first local header's name and data follow at once.
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(first->data()) + 30, 8 + 27),
            "mimetypeapplication/vnd.quorvel+zip");

  format::LoadReport report;
  auto opened = format::load(*first, &report);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_TRUE(report.unreadable_assets.empty());
  EXPECT_EQ(opened->assets.size(), 3u);
  EXPECT_EQ(opened->title, "Container");
  EXPECT_EQ(opened->font_scope, 0u);
  auto again = format::save(*opened);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first) << "an opened document saves to the bytes it came from";
}

bool container_test_have(const char* tool) {
  return test::run(std::string("command -v ") + tool + " >/dev/null && echo yes") == "yes\n";
}

// What other programs see in a saved document: zipinfo the members in order, each stored or deflated
// as its type asks, dated 1980-01-01 00:00 with mode -rw-r--r--; unzip -t good CRCs; file(1) the
// MIME type; jq each JSON member. Archives made again from the unpacked members by Info-ZIP zip, 7-Zip
// and bsdtar open to a document that saves the same bytes.
TEST(Container, OtherProgramsReadWhatIsSavedAndRepackItForUs) {
  for (const char* tool : {"zipinfo", "unzip", "file", "jq", "zip", "7z", "bsdtar"}) {
    if (!container_test_have(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  auto saved = format::save(container_test_document());
  ASSERT_TRUE(saved);
  const auto dir = test::temp_dir() / "container";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "saved.qvd").string();
  test::write_file(file, *saved);

  EXPECT_EQ(test::run("zipinfo -1 '" + file + "'"),
            "mimetype\nmeta.json\ndocument.json\nassets/500.jpg\nassets/501.pdf\nassets/504.bin\n");
  const std::string info = test::run("zipinfo -v '" + file + "'");
  std::vector<std::string> methods;
  for (std::size_t at = 0; (at = info.find("compression method:", at)) != std::string::npos; ++at) {
    const std::size_t from = info.find_first_not_of(' ', at + 19);
    methods.push_back(info.substr(from, info.find('\n', from) - from));
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"none (stored)", "deflated", "deflated", "none (stored)", "deflated",
                                               "deflated"}))
      << info;
  const auto count = [&](std::string_view line) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = info.find(line, at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(count("file last modified on (DOS date/time):          1980 Jan 1 00:00:00"), 6u) << info;
  EXPECT_EQ(count("Unix file attributes (100644 octal):            -rw-r--r--"), 6u) << info;
  const std::string tested = test::run("unzip -t '" + file + "'");
  EXPECT_NE(tested.find("No errors detected in compressed data of"), std::string::npos) << tested;
  EXPECT_EQ(test::run("file -b '" + file + "'"), "Zip data (MIME type \"application/vnd.quorvel+zip\"?)\n");
  EXPECT_EQ(test::run("unzip -p '" + file + "' meta.json | jq -c ."),
            std::string(R"({"format":"quorvel","generator":"Vantrel Design )") + "0.8.3" + R"(","version":2}
)");
  EXPECT_EQ(test::run("unzip -p '" + file + "' document.json | jq -r '[.title, (.stories | length), .toc.title, "
                      ".hyperlinks[1].dest.value] | @json'"),
            "[\"Container\",3,\"Contents\",\"desk@example.com\"]\n");

  const std::string members = "mimetype meta.json document.json assets";
  test::run("cd '" + dir.string() + "' && mkdir -p in && cd in && unzip -q ../saved.qvd");
  struct Repack {
    const char* name;
    std::string command;  // run in the unpacked folder, makes ../NAME
  };
  const Repack repacks[] = {
      {"zip.qvd", "zip -q -X -0 ../zip.qvd mimetype && zip -q -X -r ../zip.qvd meta.json document.json assets"},
      {"7z.qvd", "7z a -tzip -bd ../7z.qvd " + members + " >/dev/null"},
      {"bsdtar.zip", "bsdtar -a -cf ../bsdtar.zip " + members},
  };
  for (const Repack& r : repacks) {
    const std::string out = test::run("cd '" + (dir / "in").string() + "' && " + r.command);
    const auto repacked = test::read_file(dir / r.name);
    ASSERT_FALSE(repacked.empty()) << r.name << ": " << out;
    EXPECT_NE(repacked, *saved) << r.name;
    auto opened = format::load(repacked);
    ASSERT_TRUE(opened) << r.name << ": " << opened.error().text();
    auto again = format::save(*opened);
    ASSERT_TRUE(again) << r.name;
    EXPECT_EQ(*again, *saved) << r.name << " opens to the document saved";
  }
}

TEST(Container, AssetMembersByMimeTypeAndStem) {
  struct Mime {
    const char* mime;
    const char* extension;
    bool deflated;
  };
  for (const Mime& m : {Mime{"image/png", "png", false}, Mime{"image/gif", "gif", false},
                        Mime{"image/jpeg", "jpg", false}, Mime{"image/webp", "webp", false},
                        Mime{"image/tiff", "tif", true}, Mime{"image/svg+xml", "svg", true},
                        Mime{"application/pdf", "pdf", true}, Mime{"Image/JPEG", "bin", true},
                        Mime{"", "bin", true}}) {
    EXPECT_EQ(format::asset_member(m.mime).extension, m.extension) << m.mime;
    EXPECT_EQ(format::asset_member(m.mime).deflated, m.deflated) << m.mime;
  }
  struct Stem {
    const char* stem;
    std::optional<std::uint64_t> id;
  };
  for (const Stem& s : {Stem{"7", 7}, Stem{"+7", 7}, Stem{"007", 7}, Stem{"18446744073709551615", ~std::uint64_t{0}},
                        Stem{"18446744073709551616", {}}, Stem{"x7", {}}, Stem{"", {}}, Stem{"-7", {}},
                        Stem{"+", {}}, Stem{"++7", {}}, Stem{"sub/7", {}}, Stem{"7 ", {}}}) {
    EXPECT_EQ(format::asset_stem_id(s.stem), s.id) << s.stem;
  }

  // Member names in an archive: which attach to asset 7.
  const std::string json = container_test_minimal_json(
      R"(, "assets": {"7": {"id": 7, "name": "p", "mime": "image/png"}})");
  for (const auto& [name, attaches] :
       std::vector<std::pair<std::string, bool>>{{"assets/7.png", true}, {"assets/7.bin", true}, {"assets/7", true},
                                                 {"assets/+7.png", true}, {"assets/007.jpg", true},
                                                 {"assets/x7.png", false}, {"assets/.png", false},
                                                 {"assets/-7.png", false}, {"assets/sub/7.png", false}}) {
    auto doc = format::load(container_test_zip({{"meta.json", R"({"version":2})"}, {"document.json", json}, {name, "AB"}}));
    ASSERT_TRUE(doc) << doc.error().text();
    const Asset& a = **doc->assets.get(AssetId{7});
    EXPECT_EQ(a.has_bytes(), attaches) << name;
  }
}

TEST(Container, VersionsAndWhatCannotBeOpened) {
  const std::string json = container_test_minimal_json();
  struct Case {
    const char* meta;  // null: no meta.json
    const char* result;
    bool pinned;
  };
  const Case cases[] = {
      {R"({"version":2})", "opened", false},
      {nullptr, "opened", true},
      {R"({"version":2.0})", "opened", true},
      {R"({"version":2.5})", "opened", true},
      {R"({"version":"2"})", "opened", true},
      {R"({"version":-1})", "opened", true},
      {R"({"version":1})", "opened", true},
      {R"({"version":0})", "opened", true},
      // Damaged: an error naming it, never format 1 and its old defaults.
      {R"([2])", "not a Vantrel Design document: meta.json is damaged: not an object", false},
      {"not json", "not a Vantrel Design document: meta.json is damaged: expected ident at line 1 column 2", false},
      {R"({"version":3})", "document is from a newer Vantrel Design (format 3); please update", false},
      {R"({"version":5000000000})", "document is from a newer Vantrel Design (format 4294967295); please update",
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> members;
    if (c.meta) members.emplace_back("meta.json", c.meta);
    members.emplace_back("document.json", json);
    auto doc = format::load(container_test_zip(members));
    EXPECT_EQ(doc ? std::string("opened") : doc.error().text(), c.result) << (c.meta ? c.meta : "no meta");
    if (doc) {
      EXPECT_EQ(container_test_pinned(*doc), c.pinned) << (c.meta ? c.meta : "no meta");
    }
  }
  // Too new is told before document.json is looked at.
  EXPECT_EQ(container_test_error(container_test_zip({{"meta.json", R"({"version":3})"}, {"document.json", "{"}})),
            "document is from a newer Vantrel Design (format 3); please update");

  EXPECT_EQ(container_test_error({}), "not a Vantrel Design document: EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(container_test_error({'P'}).rfind("not a Vantrel Design document: ", 0), 0u);
  EXPECT_EQ(container_test_error(container_test_zip({{"meta.json", R"({"version":2})"}})),
            "not a Vantrel Design document: missing document.json");
  // A member that is there but cannot be read is not a missing one: the reader's reason is given.
  {
    using test::ZipTestMember;
    const auto member = [](std::string name, std::string_view text) {
      test::ZipBytes data(text.begin(), text.end());
      const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
      const std::uint64_t size = data.size();
      return ZipTestMember{std::move(name), std::move(data), 0, crc, size};
    };
    const ZipTestMember meta = member("meta.json", R"({"version":2})");
    const ZipTestMember document = member("document.json", json);
    struct Damage {
      const char* what;
      std::vector<ZipTestMember> members;
      const char* error;
    };
    std::vector<Damage> damages;
    ZipTestMember crc = document;
    crc.crc ^= 1;
    damages.push_back({"document.json CRC", {meta, crc},
                       "not a Vantrel Design document: document.json cannot be read: invalid Zip archive: CRC mismatch"});
    ZipTestMember deflate64 = document;
    deflate64.method = 9;
    damages.push_back({"document.json Deflate64", {meta, deflate64},
                       "not a Vantrel Design document: document.json cannot be read: unsupported Zip archive: "
                       "compression method not supported"});
    ZipTestMember longer = document;
    longer.size -= 1;
    damages.push_back({"document.json longer than declared", {meta, longer},
                       "not a Vantrel Design document: document.json cannot be read: invalid Zip archive: member "
                       "\"document.json\" holds more than it declares"});
    ZipTestMember meta_crc = meta;
    meta_crc.crc ^= 1;
    damages.push_back({"meta.json CRC", {meta_crc, document},
                       "not a Vantrel Design document: meta.json cannot be read: invalid Zip archive: CRC mismatch"});
    for (const Damage& d : damages) {
      EXPECT_EQ(container_test_error(test::zip_test_build(d.members)), d.error) << d.what;
    }
  }
  EXPECT_EQ(container_test_error(container_test_zip({{"document.json", "{\n  \"title\": ]"}})),
            "not a Vantrel Design document: expected value at line 2 column 12");
  EXPECT_EQ(container_test_error(container_test_zip({{"document.json", R"({"title": "x"})"}})),
            "not a Vantrel Design document: missing field `settings`");
  EXPECT_EQ(container_test_error(container_test_bytes("PK\x03\x04 cut")).rfind("not a Vantrel Design document: invalid Zip archive", 0), 0u);

  // The checks that follow reading.
  const std::string story =
      R"({"id": 6, "text": "", "paras": [{"style": "Root"}], "chars": [{"len": 0, "style": "[None]"}], "frames": []})";
  const auto with = [&](std::string more) {
    return container_test_zip({{"meta.json", R"({"version":2})"}, {"document.json", container_test_minimal_json(more)}});
  };
  EXPECT_EQ(container_test_error(with(R"(, "stories": {"5": )" + story + "}")),
            "not a Vantrel Design document: story key 5 != id 6");
  EXPECT_EQ(container_test_error(with(R"(, "nextId": 9007199254740992)")), "opened");
  EXPECT_EQ(container_test_error(with(R"(, "nextId": 9007199254740993)")),
            "not a Vantrel Design document: next_id 9007199254740993 out of range");
  EXPECT_EQ(container_test_error(with(R"(, "nextId": 12.0)")),
            "not a Vantrel Design document: invalid type: floating point `12.0`, expected u64 at nextId");
  EXPECT_EQ(container_test_error(with(R"(, "created": 1e999)")).rfind("not a Vantrel Design document: ", 0), 0u);
}

TEST(Container, TablesUnderOneKeyInTwoStoriesOpenUnderTwo) {
  // Copies of stories once kept their tables' keys; such files open, each table under its own key.
  Document doc = Document::new_(NewDocument{});
  const LayerId layer = doc.layers.front().id;
  auto first = doc.add_text_frame(SpreadRef::doc(0), {36, 36, 300, 200}, layer, "One", ParaFormat{});
  auto second = doc.add_text_frame(SpreadRef::doc(0), {36, 236, 300, 400}, layer, "Two", ParaFormat{});
  ASSERT_TRUE(first && second);
  const std::uint64_t key = ++doc.next_id;
  for (const auto& [frame, text] : {std::pair{first->second, "a"}, std::pair{second->second, "b"}}) {
    Story& story = *doc.story_mut(frame);
    story.insert_table(story.text.size(), Table::from_strings(key, {{text}}, ParaFormat{}, CharFormat{}, 200));
  }
  ASSERT_FALSE(doc.check());
  auto text = format::write_document(doc);
  ASSERT_TRUE(text);
  auto opened = format::load(container_test_zip({{"meta.json", R"({"version":2})"}, {"document.json", *text}}));
  ASSERT_TRUE(opened) << opened.error().text();
  std::vector<std::string> cells;
  for (const StoryId id : {first->second, second->second}) {
    const Story& story = *opened->story(id);
    ASSERT_EQ(story.tables.size(), 1u);
    cells.push_back(story.tables.begin()->second->cells[0].text->text);
  }
  EXPECT_EQ(cells, (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(opened->story(first->second)->tables.begin()->first, opened->story(second->second)->tables.begin()->first);
  EXPECT_TRUE(format::save(*opened));
}

// The check made on opening looks over every story's tables, so a story opens known to have them
// anchored and its first keystroke does not look again: a full look finds nothing to write, and the
// keystroke keeps the story sound.
TEST(Container, StoriesOpenWithTheirTablesKnownAnchored) {
  Document doc = Document::new_(NewDocument{});
  const LayerId layer = doc.layers.front().id;
  auto with = doc.add_text_frame(SpreadRef::doc(0), {36, 36, 300, 200}, layer, "One\nTwo", ParaFormat{});
  auto without = doc.add_text_frame(SpreadRef::doc(0), {36, 236, 300, 400}, layer, "Three", ParaFormat{});
  ASSERT_TRUE(with && without);
  Story& story = *doc.story_mut(with->second);
  story.insert_table(story.para_ranges()[1].start, Table::new_(++doc.next_id, 3, 2, 1, 0, 200));
  const auto saved = format::save(doc);
  ASSERT_TRUE(saved) << saved.error().text();
  auto opened = format::load(*saved);
  ASSERT_TRUE(opened) << opened.error().text();
  for (const StoryId id : {with->second, without->second}) {
    const Story& read = *opened->story(id);
    EXPECT_TRUE(read.tables_known_sound()) << id.value;
    Story looked = read;
    looked.tables_sound_at = {};
    looked.no_table_refs_at = 0;
    looked.fix_tables();
    EXPECT_EQ(looked.paras.stamp(), read.paras.stamp()) << id.value;
    EXPECT_EQ(looked.tables.stamp(), read.tables.stamp()) << id.value;
    Story& typed = *opened->story_mut(id);
    typed.insert(1, "x");
    EXPECT_TRUE(typed.tables_known_sound()) << id.value;
  }
  EXPECT_TRUE(opened->check());
  EXPECT_EQ(opened->story(with->second)->tables.size(), 1u);
}

// Moving a header row into the body, a body row above the headers or a footer row upward leaves a
// table that saves and opens again, its rows still headers first and footers last.
TEST(Container, TablesWithMovedRowsSaveAndOpen) {
  struct Case {
    const char* name;
    std::size_t from, to;
    std::vector<RowKind> want;
  };
  const RowKind H = RowKind::header, B = RowKind::body, F = RowKind::footer;
  const Case cases[] = {
      {"header into the body", 0, 3, {H, B, B, B, F}},
      {"body above the headers", 2, 0, {H, H, H, B, F}},
      {"footer upward", 4, 3, {H, H, B, B, B}},
  };
  for (const Case& c : cases) {
    Document doc = Document::new_(NewDocument{});
    auto frame = doc.add_text_frame(SpreadRef::doc(0), {36, 36, 300, 400}, doc.layers.front().id, "T", ParaFormat{});
    ASSERT_TRUE(frame);
    Story& story = *doc.story_mut(frame->second);
    const std::uint64_t key = ++doc.next_id;
    story.insert_table(story.text.size(), Table::new_(key, 2, 2, 2, 1, 200));
    ASSERT_TRUE(story.table_mut(key)->move_row(c.from, c.to)) << c.name;
    const auto saved = format::save(doc);
    ASSERT_TRUE(saved) << c.name << ": " << saved.error().text();
    const auto opened = format::load(*saved);
    ASSERT_TRUE(opened) << c.name << ": " << opened.error().text();
    const Table& table = *opened->story(frame->second)->tables.at(key);
    std::vector<RowKind> kinds;
    for (const Row& r : table.rows) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, c.want) << c.name;
  }
}

TEST(Container, LegacyJsonWithAssetData) {
  const std::string assets = R"(, "assets": {"3": {"id": 3, "name": "a", "mime": "image/png"},)"
                             R"( "4": {"id": 4, "name": "b", "mime": "image/gif"}})";
  for (const char* text : {"+/8=", "+/8", "+/\\n8=", "-_8", " + / 8 "}) {
    const std::string json =
        container_test_minimal_json(assets + R"(, "version": 2, "assetData": {"3": ")" + std::string(text) +
                                    R"(", "4": ")" + std::string(text) + R"(", "9": "AAAA", "x": "AAAA", "5": 1})");
    auto doc = format::load(container_test_bytes(json));
    ASSERT_TRUE(doc) << text << ": " << doc.error().text();
    const Asset& a = **doc->assets.get(AssetId{3});
    ASSERT_TRUE(a.bytes) << text;
    EXPECT_EQ(*a.bytes, (Asset::Bytes{0xfb, 0xff})) << text;
    EXPECT_EQ((*doc->assets.get(AssetId{4}))->bytes, a.bytes) << "equal bytes share one buffer";
    EXPECT_TRUE(container_test_pinned(*doc)) << "a legacy document is always pinned";
  }
}

TEST(Container, EqualAssetMembersShareOneBufferAndDuplicatesMerge) {
  const std::string json = container_test_minimal_json(
      R"(, "assets": {"1": {"id": 1, "name": "a", "mime": "image/png"}, "2": {"id": 2, "name": "b", "mime": "image/gif"},)"
      R"( "3": {"id": 3, "name": "c", "mime": "image/png"}})");
  auto doc = format::load(container_test_zip({{"meta.json", R"({"version":2})"}, {"document.json", json},
                                              {"assets/1.png", "same"}, {"assets/2.gif", "same"},
                                              {"assets/3.png", "same"}}));
  ASSERT_TRUE(doc) << doc.error().text();
  ASSERT_EQ(doc->assets.size(), 2u) << "1 and 3 are the same file";
  EXPECT_EQ((*doc->assets.get(AssetId{1}))->bytes, (*doc->assets.get(AssetId{2}))->bytes);
}

// Patches the declared uncompressed size of every header of `name` in an archive.
void container_test_declare(Bytes& archive, std::string_view name, std::uint32_t size) {
  for (std::size_t i = 0; i + 46 < archive.size(); ++i) {
    const bool local = std::memcmp(&archive[i], "PK\x03\x04", 4) == 0;
    const bool central = std::memcmp(&archive[i], "PK\x01\x02", 4) == 0;
    if (!local && !central) continue;
    const std::size_t name_at = i + (local ? 30 : 46);
    const std::size_t name_len = archive[i + (local ? 26 : 28)] | archive[i + (local ? 27 : 29)] << 8;
    if (std::string_view(reinterpret_cast<const char*>(&archive[name_at]), name_len) != name) continue;
    const std::size_t at = i + (local ? 22 : 24);
    for (int b = 0; b < 4; ++b) archive[at + b] = static_cast<std::uint8_t>(size >> (8 * b));
  }
}

TEST(Container, DamagedAndHostileArchivesFailCleanly) {
  const Document doc = container_test_document();
  auto saved = format::save(doc);
  ASSERT_TRUE(saved);
  // Cut at every kilobyte (and a few bytes before the end): never opens, never crashes.
  for (std::size_t cut = 2; cut < saved->size(); cut += cut < 64 ? 7 : 1024) {
    const Bytes part(saved->begin(), saved->begin() + static_cast<std::ptrdiff_t>(cut));
    auto d = format::load(part);
    EXPECT_FALSE(d) << cut;
    if (!d) {
      EXPECT_EQ(d.error().kind, format::FormatError::Kind::not_document) << cut;
    }
  }
  // A member declaring 4 GB fails on the limit before anything is allocated for it.
  for (const char* name : {"document.json", "meta.json", "assets/501.pdf"}) {
    Bytes hostile = *saved;
    container_test_declare(hostile, name, 0xfffffffeu);
    const std::string error = container_test_error(hostile);
    EXPECT_NE(error.find("over a limit"), std::string::npos) << name << ": " << error;
  }
  // A member whose data is damaged: document.json cannot be read; an asset is passed over and named.
  Bytes damaged = *saved;
  container_test_declare(damaged, "assets/501.pdf", 5);
  format::LoadReport report;
  auto opened = format::load(damaged, &report);
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(report.unreadable_assets, std::vector<AssetId>{AssetId{501}});
  EXPECT_FALSE((*opened->assets.get(AssetId{501}))->has_bytes());
  // Saved, the member is written back as it lay (the same data, CRC and sizes, still unreadable), not
  // dropped; opened again, it is passed over and named again.
  auto resaved = format::save(*opened);
  ASSERT_TRUE(resaved) << resaved.error().text();
  auto before = zip::Archive::open(damaged);
  auto after = zip::Archive::open(*resaved);
  ASSERT_TRUE(before && after);
  const auto index_of = [](const zip::Archive& a, std::string_view name) {
    return static_cast<std::size_t>(std::find(a.names().begin(), a.names().end(), name) - a.names().begin());
  };
  const auto kept = after->raw(index_of(*after, "assets/501.pdf"));
  const auto lay = before->raw(index_of(*before, "assets/501.pdf"));
  ASSERT_TRUE(kept && lay) << (kept ? "" : kept.error().message);
  EXPECT_EQ(std::tie(kept->method, kept->crc, kept->size, kept->data), std::tie(lay->method, lay->crc, lay->size, lay->data));
  EXPECT_EQ(after->read("assets/501.pdf").error(), before->read("assets/501.pdf").error());
  format::LoadReport again;
  ASSERT_TRUE(format::load(*resaved, &again));
  EXPECT_EQ(again.unreadable_assets, std::vector<AssetId>{AssetId{501}});
}

// The refusals of the archive reader, seen where a document is opened: an archive listing more members
// than the reader takes, and members inflating a thousandfold past what one archive may unpack to. Each
// fails as not a document, naming the limit, before anything of that size is made.
TEST(Container, ArchivesOverTheReadersLimitsAreRefusedWhenOpened) {
  using test::ZipTestMember;
  const std::string json = container_test_minimal_json(R"(, "assets": {"1": {"id": 1, "name": "p", "mime": "image/png"}})");
  const auto stored = [](std::string name, std::string_view text) {
    test::ZipBytes data(text.begin(), text.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    const std::uint64_t size = data.size();
    return ZipTestMember{std::move(name), std::move(data), 0, crc, size};
  };
  const std::vector<ZipTestMember> document = {stored("mimetype", format::kMimeType),
                                               stored("meta.json", R"({"version":2})"), stored("document.json", json)};

  // The document's three members and empty ones after them, one more than the reader's 100,000.
  EXPECT_EQ(container_test_error(test::zip_test_crowd(100'000 - 2, document)),
            "not a Vantrel Design document: Zip archive over a limit: it lists 100001 members, more than the 100000 "
            "read");

  // A picture of 3 MiB of zeros deflated to about 3 KB opens (the archive may unpack to 512 MiB, or
  // a hundred times its size when that is more); 600 MiB deflated to 600 KB is refused before it is
  // inflated, as is a document.json of 600 MiB of spaces.
  std::vector<ZipTestMember> members = document;
  members.push_back(test::zip_test_bomb("assets/1.png", 3));
  auto small = format::load(test::zip_test_build(members));
  ASSERT_TRUE(small) << small.error().text();
  EXPECT_EQ(*(*small->assets.get(AssetId{1}))->bytes, Asset::Bytes(3 << 20, 0));

  members.back() = test::zip_test_bomb("assets/1.png", 600);
  const test::ZipBytes bomb = test::zip_test_build(members);
  EXPECT_LT(bomb.size() * 900, std::size_t{600} << 20);
  EXPECT_EQ(container_test_error(bomb),
            "not a Vantrel Design document: Zip archive over a limit: member \"assets/1.png\" would bring what the "
            "archive unpacks to past 536870912 bytes");

  members = {document[0], document[1], test::zip_test_bomb("document.json", 600, ' ')};
  EXPECT_EQ(container_test_error(test::zip_test_build(members)),
            "not a Vantrel Design document: Zip archive over a limit: member \"document.json\" declares 629145600 "
            "bytes, more than the 67108864 a member may hold");
}

// Three archives of about 500 KB built to make opening take gigabytes, each refused with a clear error
// before it does: a document.json of 500 MiB (a hundred times the archive is the most it may unpack
// to, 64 MiB at least), refused before it is inflated; 60 MiB of "0," (30 million values, some 1.5 GB
// of tree), refused at the 4 Mi values such an archive may hold; 60 MiB of "[", refused at the depth
// limit without the fast reader's index of 240 MB. bench/file_bombs measures their time and memory.
TEST(Container, DocumentBombsAreRefusedBeforeTheyTakeMemory) {
  const std::string open = container_test_minimal_json(", \"deep\": ");
  const std::string prefix = open.substr(0, open.size() - 1);  // without the closing brace
  const std::string zeros = [] {
    std::string s;
    for (int i = 0; i < (1 << 19); ++i) s += "0,";
    return s;
  }();
  const std::string brackets(std::size_t{1} << 20, '[');
  // meta.json left out: the archive reads as format 1, which changes nothing here.
  const auto bytes = [](test::ZipTestMember text) { return test::zip_test_build({std::move(text)}); };

  const auto unpacked = bytes(test::zip_test_repeat("document.json", prefix + "[", zeros, 500, "0]}"));
  EXPECT_LT(unpacked.size(), std::size_t{600} << 10);
  EXPECT_EQ(container_test_error(unpacked),
            "not a Vantrel Design document: Zip archive over a limit: member \"document.json\" declares " +
                std::to_string(prefix.size() + 1 + (std::size_t{500} << 20) + 3) +
                " bytes, more than the 67108864 a member may hold");

  const auto values = bytes(test::zip_test_repeat("document.json", prefix + "[", zeros, 60, "0]}"));
  const std::string too_many = container_test_error(values);
  EXPECT_TRUE(too_many.starts_with("not a Vantrel Design document: more than 4194304 values at line 1 column "))
      << too_many;

  const auto deep = bytes(test::zip_test_repeat("document.json", prefix, brackets, 60, ""));
  const std::string nested = container_test_error(deep);
  EXPECT_TRUE(nested.starts_with("not a Vantrel Design document: recursion limit exceeded")) << nested;
}

TEST(Container, NestingOfTheDocumentFile) {
  // Arrays nested exactly as deep as the document's parse allows, and one level more, under a key
  // the root does not know (legacy JSON and archives alike).
  const auto nested = [](std::size_t levels) {
    return container_test_minimal_json(", \"deep\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']'));
  };
  const std::string fits = nested(limits::DOCUMENT_JSON_DEPTH);
  const std::string deeper = nested(limits::DOCUMENT_JSON_DEPTH + 1);
  EXPECT_EQ(container_test_error(container_test_bytes(fits)), "opened");
  EXPECT_NE(container_test_error(container_test_bytes(deeper)).find("recursion limit exceeded"), std::string::npos);
  EXPECT_EQ(container_test_error(container_test_zip({{"document.json", fits}})), "opened");
  EXPECT_NE(container_test_error(container_test_zip({{"document.json", deeper}})).find("recursion limit exceeded"),
            std::string::npos);
}

TEST(Container, ASaveThatWouldNotOpenIsRefused) {
  Document doc = container_test_document();
  Story& story = *doc.story_mut(doc.stories.begin()->first);
  story.text += "\xc3";  // the model's check counts bytes: the runs cover it
  story.chars.back().len += 1;
  auto saved = format::save(doc);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, format::FormatError::Kind::other);
  EXPECT_NE(saved.error().text().find("not valid UTF-8"), std::string::npos) << saved.error().text();
  // A document the check refuses: opening would refuse it.
  Document behind = container_test_document();
  behind.next_id = 3;
  EXPECT_EQ(format::save(behind).error(), format::FormatError::other("next_id behind existing ids"));
  // Numbers that are not finite (a reader takes 1e999 for infinity and refuses it) give no bytes,
  // naming the key, in the document's settings and deep in a page item alike.
  Document infinite = container_test_document();
  infinite.settings.grid.horizontal = std::numeric_limits<double>::infinity();
  const auto refused = format::save(infinite);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, format::FormatError::Kind::other);
  Document not_a_number = container_test_document();
  make_mut(make_mut(not_a_number.spreads[0]).items[0]).stroke.weight = std::nan("");
  const auto refused_item = format::save(not_a_number);
  ASSERT_FALSE(refused_item);
  EXPECT_EQ(refused_item.error().kind, format::FormatError::Kind::other);
  EXPECT_EQ(refused.error().text(), "the number inf has no JSON form (key `horizontal`)");
  EXPECT_EQ(refused_item.error().text(), "the number NaN has no JSON form (key `weight`)");
}

// A story whose notes nest far past the model's limit is refused by the check before anything is
// written (the writer alone descended into every level; the recovery store saves this way too).
TEST(Container, NotesNestedPastTheLimitAreRefusedBeforeWriting) {
  Document doc = container_test_document();
  Story& story = *doc.story_mut(doc.stories.begin()->first);
  Story nested = Story::with_text(story.id, "x", ParaFormat{});
  for (int i = 0; i < 100'000; ++i) {
    Story outer = Story::with_text(story.id, "", ParaFormat{});
    outer.insert_note(0, "", ParaFormat{});
    make_mut(outer.notes.edit().at(0)).text = std::move(nested);
    nested = std::move(outer);
  }
  story = std::move(nested);
  const auto saved = format::save(doc);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().text().find("notes and tables nested more than 64 levels deep"), std::string::npos)
      << saved.error().text();
}

// A value of the wrong type deep in document.json: the error says where it is, by key and position.
TEST(Container, RecordErrorsNameTheirPlaceInTheFile) {
  auto saved = format::save(container_test_document());
  ASSERT_TRUE(saved);
  auto tree = json::parse(container_test_member(*saved, "document.json"));
  ASSERT_TRUE(tree);
  const auto member = [](json::Value& v, std::string_view key) -> json::Value& { return *v.if_object()->find(key); };
  const auto last_item = [&](json::Value& root) -> json::Value& {
    return member(member(root, "spreads").if_array()->at(1), "items").if_array()->back();
  };
  const std::size_t last = member(member(*tree, "spreads").if_array()->at(1), "items").if_array()->size() - 1;
  json::Object fill;
  fill.insert_or_assign("swatch", json::Value("[None]"));
  fill.insert_or_assign("tint", json::Value("x"));
  struct Case {
    const char* key;
    json::Value value;
    std::string path;
  };
  const std::string at = "spreads[1].items[" + std::to_string(last) + "].";
  const Case cases[] = {
      {"fill", json::Value(std::move(fill)), at + "fill.tint"},
      {"locked", json::Value(3), at + "locked"},
  };
  for (const Case& c : cases) {
    json::Value changed = *tree;
    last_item(changed).if_object()->insert_or_assign(c.key, c.value);
    const std::string error = container_test_error(container_test_zip({{"document.json", *json::to_compact(changed)}}));
    EXPECT_TRUE(error.starts_with("not a Vantrel Design document: invalid type: ")) << error;
    EXPECT_TRUE(error.ends_with(" at " + c.path)) << error;
  }
}

TEST(Container, TheFuzzSeedsOpenAndSave) {
  struct Seed {
    const char* file;
    const char* result;
    bool pinned;
  };
  for (const Seed& seed : {Seed{"v2.zip", "opened", false}, Seed{"v1_no_meta.zip", "opened", true},
                           Seed{"legacy.json", "opened", true}, Seed{"legacy_min.json", "opened", true},
                           Seed{"too_new.zip", "document is from a newer Vantrel Design (format 3); please update", false}}) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/fuzz/corpus/doc_open/" + seed.file, std::ios::binary);
    const Bytes bytes = ::qv::test::read_stream_bytes(in);
    ASSERT_FALSE(bytes.empty()) << seed.file;
    auto doc = format::load(bytes);
    ASSERT_EQ(doc ? std::string("opened") : doc.error().text(), seed.result) << seed.file;
    if (!doc) continue;
    const styles::ParagraphStyle* root = doc->styles->para("Root");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->para->keep_all_lines.has_value(), seed.pinned) << seed.file;
    // The stems "+4" and "005" attach; the two "same" members share one buffer.
    auto saved = format::save(*doc);
    EXPECT_TRUE(saved) << seed.file << ": " << saved.error().text();
  }
}

}  // namespace
}  // namespace qv
