// "file.exportEpub", "file.exportFixedEpub", "file.exportHtml" and "file.exportText" run through
// Session::execute: their arguments, the output written to a path or handed back, the items EPUB
// rasterises, the cover and the fixed pages with their text layer; every book checked by epubcheck
// and xmllint, every RTF read back by unrtf.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/tests/std_regex.hpp"
#include "base/zip.hpp"
#include "color/swatch.hpp"
#include "compose/cache.hpp"
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "doc/story/variable_marks.hpp"
#include "doc/tables/table.hpp"
#include "engine/export/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "epub/tests/epubcheck.hpp"
#include "compose/composed.hpp"
#include "file_fixture.hpp"
#include "geom/shapes.hpp"
#include "images/raster.hpp"
#include "render/rendered.hpp"

namespace qv {
namespace export_outputs_test {

using filetest::shell;
using test::js;
namespace ex = cmd::exports;

const LayerId kLayer{1};


// This file's own folder inside the file tests' scratch folder.
std::filesystem::path temp_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path d = filetest::scratch() / "export_outputs";
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::filesystem::path written(std::string_view bytes, const std::string& name) {
  const std::filesystem::path file = temp_dir() / name;
  filetest::put(file, std::string(bytes));
  return file;
}

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Every member of an archive by name.
std::vector<std::pair<std::string, std::string>> members(const std::vector<std::uint8_t>& archive) {
  std::vector<std::pair<std::string, std::string>> out;
  auto a = zip::Archive::open(archive);
  EXPECT_TRUE(a.has_value());
  if (!a) return out;
  for (std::size_t i = 0; i < a->names().size(); ++i) {
    auto bytes = a->read(i);
    out.emplace_back(a->names()[i], bytes ? text_of(*bytes) : "");
  }
  return out;
}

std::string member(const std::vector<std::uint8_t>& archive, std::string_view name) {
  for (auto& [n, b] : members(archive))
    if (n == name) return b;
  return "";
}

std::size_t count_members(const std::vector<std::uint8_t>& archive, std::string_view suffix) {
  std::size_t n = 0;
  for (auto& [name, bytes] : members(archive)) n += name.ends_with(suffix);
  return n;
}

// xmllint on every XHTML and OPF member; the failures.
std::string lint_members(const std::vector<std::uint8_t>& archive) {
  std::string faults;
  int i = 0;
  for (auto& [name, bytes] : members(archive)) {
    if (!name.ends_with(".xhtml") && !name.ends_with(".opf")) continue;
    const auto file = written(bytes, "lint" + std::to_string(i++) + ".xml");
    if (std::string r = shell("xmllint --noout '" + file.string() + "'"); !r.empty()) faults += name + ": " + r;
  }
  return faults;
}

// A small PNG of one colour.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
  Rendered r;
  r.width = w;
  r.height = h;
  r.pixels.resize(std::size_t{w} * h * 4);
  for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
    r.pixels[i] = 40;
    r.pixels[i + 1] = 120;
    r.pixels[i + 2] = 200;
    r.pixels[i + 3] = 255;
  }
  return r.to_png();
}

Item box(std::uint64_t id, const Rect& r) {
  Item item(ItemId{id}, kLayer, Shape::rectangle, shapes::rectangle(r));
  item.fill = Fill::with_swatch("Red");
  return item;
}

void add(Document& doc, std::size_t spread, Item item) {
  make_mut(doc.spreads[spread]).items.push_back(share(std::move(item)));
}

struct FrameAt {
  std::uint64_t id;
  Rect rect;
  std::size_t spread = 0;
};

// Stores a story and its frames.
void add_story(Document& doc, std::uint64_t id, std::string text, std::vector<FrameAt> frames) {
  Story story = Story::with_text(StoryId{id}, std::move(text), ParaFormat{});
  for (const FrameAt& f : frames) {
    story.frames.edit().push_back(ItemId{f.id});
    Item item = box(f.id, f.rect);
    item.fill = Fill::none();
    item.content = TextFrame{StoryId{id}, {}};
    add(doc, f.spread, std::move(item));
  }
  doc.stories.insert_or_assign(StoryId{id}, share(std::move(story)));
}

// `pages` single pages of 200 × 300 points, each its own spread; on the first a story (id 10, frame
// 11), a placed picture (item 20) and, when `rasterized`, a red square with a drop shadow marked to
// be rasterised (item 30, alternative text "Shadowed square").
Document book(std::size_t pages, bool rasterized = true) {
  Document doc;
  doc.title = "Outputs";
  doc.layers = {Layer{.id = kLayer, .name = "Layer 1"}};
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "Red", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  for (std::size_t i = 0; i < pages; ++i) {
    Spread s;
    s.id = SpreadId{5000 + 2 * i};
    Page p;
    p.id = PageId{5001 + 2 * i};
    p.width = 200;
    p.height = 300;
    s.pages.push_back(p);
    doc.spreads.push_back(share(std::move(s)));
  }
  doc.next_id = 100'000;
  if (pages == 0) return doc;
  add_story(doc, 10, "The first line of the book\nA second paragraph", {{11, {10, 10, 190, 100}, 0}});
  Asset picture;
  picture.id = AssetId{40};
  picture.name = "blue.png";
  picture.mime = "image/png";
  picture.bytes = share(png_of(16, 12));
  picture.pixels = std::pair<std::uint32_t, std::uint32_t>{16, 12};
  doc.assets.insert_or_assign(picture.id, share(std::move(picture)));
  Item frame = box(20, {20, 120, 100, 180});
  frame.fill = Fill::none();
  Graphic g;
  g.asset = AssetId{40};
  g.size = {16, 12};
  g.xf = Affine::translate(20, 120) * Affine::scale(5, 5);
  frame.content = std::move(g);
  frame.alt_text = "A blue picture";
  add(doc, 0, std::move(frame));
  if (rasterized) {
    Item square = box(30, {120, 200, 160, 240});
    square.effects.drop_shadow.on = true;
    square.effects.drop_shadow.distance = 4;
    square.effects.drop_shadow.size = 3;
    square.export_options.rasterize = true;
    square.alt_text = "Shadowed square";
    add(doc, 0, std::move(square));
  }
  return doc;
}

std::unique_ptr<Session> session_of(Document doc) {
  auto s = std::make_unique<Session>();
  s->add_document(DocState(std::move(doc), std::nullopt));
  return s;
}

std::string error_of(Session& s, std::string_view command, const json::Value& params) {
  const EngineResult<json::Value> r = s.execute(command, params);
  return r ? "ok" : r.error().message();
}

// The bytes a result carries without a path: the Base64 decoded, or the text.
std::string carried(const json::Value& r) {
  if (const json::Value* b = r.find("base64")) return text_of(base64::decode_lenient(*b->as_string()));
  if (const json::Value* t = r.find("text")) return std::string(*t->as_string());
  return "";
}

void select_frame(Session& s, std::uint64_t id) {
  s.active_doc()->selection.items = {ItemId{id}};
}

TEST(ExportOutputs, PathOnlyAsAStringAndNothingChanges) {
  auto s = session_of(book(2));
  select_frame(*s, 11);
  const DocPtr before = s->active_doc()->document;
  const std::uint64_t revision = s->active_doc()->revision;
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(temp_dir());
  const struct {
    std::string_view command;
    std::string_view inline_key;
  } commands[] = {{"file.exportEpub", "base64"},
                  {"file.exportFixedEpub", "base64"},
                  {"file.exportHtml", "text"},
                  {"file.exportText", "text"}};
  for (const auto& c : commands) {
    for (const std::string_view path : {"5", "true", "null", "[\"x.out\"]"}) {
      const std::string params = "{\"path\": " + std::string(path) + "}";
      const EngineResult<json::Value> r = s->execute(c.command, js(params));
      ASSERT_TRUE(r) << c.command << " " << params << ": " << r.error().message();
      EXPECT_TRUE(r->find(c.inline_key)) << c.command << " " << params;
      EXPECT_FALSE(r->find("path")) << c.command;
      EXPECT_EQ(*r->find("bytes"), json::Value(static_cast<std::uint64_t>(carried(*r).size()))) << c.command;
    }
    // The file written to a path holds exactly what comes back without one.
    const std::string file = (temp_dir() / (std::string(c.command) + ".out")).string();
    const json::Value with = s->execute(c.command, js("{\"path\": \"" + file + "\"}")).value();
    const json::Value without = s->execute(c.command, js("{}")).value();
    EXPECT_EQ(*with.find("path"), json::Value(file)) << c.command;
    EXPECT_EQ(*with.find("bytes"), *without.find("bytes")) << c.command;
    const std::filesystem::path inline_copy = written(carried(without), std::string(c.command) + ".inline");
    EXPECT_EQ(shell("cmp '" + file + "' '" + inline_copy.string() + "' && echo same"), "same\n") << c.command;
    ASSERT_NE(s->command_log.last(), nullptr);
    EXPECT_EQ(s->command_log.last()->name, c.command);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temp_dir())) ++files;
  EXPECT_EQ(files, 8u) << "a path that is not a string wrote a file";
  std::filesystem::current_path(cwd);
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_EQ(s->active_doc()->revision, revision);
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
  EXPECT_FALSE(s->active_doc()->dirty());
  // Failed writes keep the file there as it was and say why.
  EXPECT_EQ(error_of(*s, "file.exportHtml", js(R"({"path": "/nonexistent-dir/x.html"})")).find("/nonexistent-dir/x.html: "),
            0u);
  // No writer's empty output replaces a file; the plain text of an empty story is the one exception.
  EXPECT_EQ(ex::deliver(std::nullopt, {}, {}, "EPUB").error().message(), "EPUB writer error: the file came out empty");
  EXPECT_EQ(ex::deliver_text(std::nullopt, "", "HTML").error().message(), "HTML writer error: the file came out empty");
  EXPECT_EQ(ex::deliver_text(std::nullopt, "", "text", true).value(), js(R"({"text": "", "bytes": 0})"));
  Session none;
  EXPECT_EQ(ex::export_epub(none, js("{}")).error().message(), "no active document");
  EXPECT_EQ(ex::export_html(none, js("{}")).error().message(), "no active document");
}

TEST(ExportEpub, ArgumentsFallBackToTheirDefaults) {
  const struct {
    std::string name;
    json::Value params;
    ex::EpubArgs want;
  } cases[] = {
      {"absent", js("{}"), {}},
      {"not an object", js(R"(["fixedLayout", true])"), {}},
      {"wrong types", js(R"({"language": 5, "title": ["T"], "author": null, "cover": 1, "fixedLayout": "yes"})"), {}},
      {"nested past any parser", cmd::with_param(js("{}"), "title", test::deep_array(100'000)), {}},
      {"all given",
       js(R"({"language": "", "title": "T", "author": "A", "cover": true, "fixedLayout": true})"),
       {true, true, "T", "A", ""}},
  };
  for (const auto& c : cases) {
    const ex::EpubArgs got = ex::epub_args(c.params);
    EXPECT_EQ(got.fixed_layout, c.want.fixed_layout) << c.name;
    EXPECT_EQ(got.cover, c.want.cover) << c.name;
    EXPECT_EQ(got.title, c.want.title) << c.name;
    EXPECT_EQ(got.author, c.want.author) << c.name;
    EXPECT_EQ(got.language, c.want.language) << c.name;
  }
  auto s = session_of(book(1));
  for (const std::string_view params : {"{}", R"({"language": 7})", "[1, 2]"}) {
    const json::Value r = s->execute("file.exportEpub", js(params)).value();
    const std::string opf = member(base64::decode_lenient(*r.find("base64")->as_string()), "OEBPS/content.opf");
    EXPECT_NE(opf.find("<dc:language>en</dc:language>"), std::string::npos) << params << opf;
  }
}

TEST(ExportEpub, CoverRasterisedItemsAndFixedPages) {
  auto s = session_of(book(3));
  const auto epub = [&](std::string_view command, std::string_view params) {
    const EngineResult<json::Value> r = s->execute(command, js(params));
    EXPECT_TRUE(r) << command << params << (r ? "" : r.error().message());
    return r ? base64::decode_lenient(*r->find("base64")->as_string()) : std::vector<std::uint8_t>{};
  };
  const std::vector<std::uint8_t> reflowable = epub("file.exportEpub", "{}");
  const std::vector<std::uint8_t> covered = epub("file.exportEpub", R"({"cover": true, "title": "Covered"})");
  const std::vector<std::uint8_t> fixed = epub("file.exportFixedEpub", R"({"fixedLayout": false, "cover": true})");
  const std::vector<std::uint8_t> fixed_too = epub("file.exportEpub", R"({"fixedLayout": true})");

  // The rasterised square is one picture at 144 ppi with its shadow's margin, keeping its text.
  const std::string body = [&] {
    std::string all;
    for (auto& [name, bytes] : members(reflowable))
      if (name.ends_with(".xhtml") && name.find("nav") == std::string::npos) all += bytes;
    return all;
  }();
  EXPECT_NE(body.find("alt=\"Shadowed square\""), std::string::npos) << body;
  EXPECT_NE(body.find("The first line of the book"), std::string::npos);
  std::size_t shadow_pictures = 0;
  for (auto& [name, bytes] : members(reflowable)) {
    if (!name.starts_with("OEBPS/images/") || name.find("cover") != std::string::npos) continue;
    const std::optional<images::RgbaRaster> px =
        images::decode_rgba(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(px) << name;
    if (px->width == 16) continue;  // the placed picture as it is
    ++shadow_pictures;
    // 40 points and twice a margin of 1 (stroke) + 4 + 3 × 1.6 + 1 (shadow) + 2, at 2 pixels per
    // point.
    EXPECT_EQ(px->width, 132u) << name;
    EXPECT_EQ(px->pixels[3], 0) << "the surroundings are transparent";
  }
  EXPECT_EQ(shadow_pictures, 1u);
  EXPECT_EQ(count_members(reflowable, "cover.png"), 0u);
  EXPECT_EQ(count_members(covered, "OEBPS/images/cover.png"), 1u);

  // Fixed layout, whatever `fixedLayout` says: one page picture per page and no separate cover.
  for (const auto* f : {&fixed, &fixed_too}) {
    EXPECT_NE(member(*f, "OEBPS/content.opf").find("pre-paginated"), std::string::npos);
    EXPECT_EQ(count_members(*f, ".png"), 3u);
    EXPECT_EQ(count_members(*f, "cover.png"), 0u);
  }
  const std::optional<images::RgbaRaster> page = images::decode_rgba([&] {
    const std::string b = member(fixed, "OEBPS/pages/p1.png");
    return std::vector<std::uint8_t>(b.begin(), b.end());
  }());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width, 400u);
  EXPECT_EQ(page->height, 600u);
  const std::string first = member(fixed, "OEBPS/page1.xhtml");
  EXPECT_NE(first.find("The first line of the book<br/>A second paragraph<br/>"), std::string::npos) << first;

  if (!std::filesystem::exists(epub::test::kEpubcheckJar)) GTEST_SKIP() << "epubcheck is not installed (scripts/setup)";
  const std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> books = {
      {"reflowable", &reflowable}, {"covered", &covered}, {"fixed", &fixed}};
  for (const auto& [name, book] : books) EXPECT_EQ(lint_members(*book), "") << name;
  const std::vector<std::string> reports = epub::test::epubcheck_each(books, temp_dir(), shell);
  for (std::size_t i = 0; i < books.size(); ++i) EXPECT_EQ(reports[i], "") << books[i].first;
}

TEST(ExportEpub, PageTextLayer) {
  Document doc = book(4, false);
  // Page 2: a frame whose only text is the page-number marker; pages 3 and 4: a thread whose empty
  // paragraph and line ends give no empty lines.
  add_story(doc, 50, "\xEE\x80\x80", {{51, {10, 10, 190, 60}, 1}});
  add_story(doc, 60, "Carried\n\nOver the break\n", {{61, {10, 200, 190, 230}, 2}, {62, {10, 10, 190, 290}, 3}});
  compose::cache::Cache cache;
  const std::vector<std::string> pages = ex::page_text(doc, cache);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], "The first line of the book\nA second paragraph\n");
  EXPECT_EQ(pages[1], "");
  EXPECT_EQ(pages[2] + pages[3], "Carried\nOver the break\n");
}

// A word composition hyphenated at a line end stands whole in the text layer, so a reader's search
// finds it.
TEST(ExportEpub, PageTextJoinsHyphenatedWords) {
  Document doc = book(1, false);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "unquestionably ";
  add_story(doc, 80, text, {{81, {10, 110, 70, 290}, 0}});
  compose::cache::Cache cache;
  const compose::ComposedRef composed = cache.get(doc, StoryId{80});
  ASSERT_TRUE(composed);
  bool hyphenated = false;
  for (const compose::FrameText& f : composed->frames)
    for (const compose::Line& l : f.lines) hyphenated |= l.hyphenated;
  ASSERT_TRUE(hyphenated) << "no line was hyphenated: the case shows nothing";
  const std::string page = ex::page_text(doc, cache)[0];
  std::size_t words = 0;
  for (std::size_t at = 0, end; at < page.size(); at = end + 1) {
    end = page.find_first_of(" \n", at);
    if (end == std::string::npos) end = page.size();
    const std::string word = page.substr(at, end - at);
    if (word.empty() || word == "The" || word == "first" || word == "line" || word == "of" || word == "the" ||
        word == "book" || word == "A" || word == "second" || word == "paragraph")
      continue;
    EXPECT_EQ(word, "unquestionably") << page;
    ++words;
  }
  EXPECT_GT(words, 2u) << page;
}

TEST(ExportEpub, AThreadedFrameMarkedForRasterisingStaysText) {
  Document doc = book(2, false);
  add_story(doc, 70, "Threaded words run on", {{71, {10, 200, 190, 230}, 0}, {72, {10, 10, 190, 100}, 1}});
  Spread& s = make_mut(doc.spreads[0]);
  for (auto& item : s.items) {
    if (item->id != ItemId{71}) continue;
    Item marked = *item;
    marked.export_options.rasterize = true;
    marked.effects.drop_shadow.on = true;
    item = share(std::move(marked));
  }
  auto session = session_of(std::move(doc));
  const json::Value r = session->execute("file.exportEpub", js("{}")).value();
  const std::vector<std::uint8_t> epub = base64::decode_lenient(*r.find("base64")->as_string());
  std::string all;
  for (auto& [name, bytes] : members(epub)) all += bytes;
  EXPECT_NE(all.find("Threaded words"), std::string::npos);
  EXPECT_EQ(count_members(epub, ".png"), 1u);  // the placed picture only
}

// A marked item too large to draw stays as it is, and the warning says so in words of its own: it
// had no soft effect to lose. A shape as it is has no place in the book, which names it too.
TEST(ExportEpub, AMarkedItemThatCouldNotBeDrawnIsNamed) {
  Document doc = book(1, false);
  Item huge = box(80, {0, 0, 40'000, 40'000});
  huge.export_options.rasterize = true;
  add(doc, 0, std::move(huge));
  auto session = session_of(std::move(doc));
  const json::Value r = session->execute("file.exportEpub", js("{}")).value();
  EXPECT_EQ(*r.find("warnings"),
            js(R"(["1 shape was not written",
                   "1 object(s) marked to be rasterized could not be drawn as images and were exported as they are"])"));
}

TEST(ExportEpub, FixedLayoutWithoutAnyRenderablePageFails) {
  Document doc = book(1, false);
  make_mut(doc.spreads[0]).pages[0].width = 40'000;
  auto s = session_of(std::move(doc));
  EXPECT_EQ(error_of(*s, "file.exportFixedEpub", js("{}")), "no page could be rendered");
  // The reflowable book does not need the pages drawn.
  EXPECT_EQ(error_of(*s, "file.exportEpub", js("{}")), "ok");
}

TEST(ExportEpub, AThousandFixedPages) {
  Document doc = book(1000, false);
  auto s = session_of(std::move(doc));
  const json::Value r = s->execute("file.exportFixedEpub", js("{}")).value();
  const std::vector<std::uint8_t> epub = base64::decode_lenient(*r.find("base64")->as_string());
  EXPECT_EQ(count_members(epub, ".png"), 1000u);
  EXPECT_NE(member(epub, "OEBPS/content.opf").find("idref=\"page1000\""), std::string::npos);
}

TEST(ExportText, FormatsPathsAndStories) {
  const struct {
    std::string name;
    std::string params;
    std::string want;  // the output's start, or the error
  } cases[] = {
      {"RTF from a .RTF path", R"({"story": 10, "path": "OUT.RTF"})", "{\\rtf1"},
      {"plain text asked for with that path", R"({"story": 10, "path": "OUT.RTF", "format": "txt"})", "The first"},
      {"text", R"({"story": 10, "format": "text"})", "The first"},
      {"tagged text asked for", R"({"frame": 11, "format": "tagged"})", "<ASCII-"},
      {"never tagged from a path", R"({"story": 10, "path": "out.tagged"})", "The first"},
      {"rtf by name", R"({"story": 10, "format": "rtf"})", "{\\rtf1"},
      {"names are case-sensitive", R"({"story": 10, "format": "TXT"})",
       "invalid parameters for `file.exportText`: unknown format `TXT` (txt, rtf, tagged)"},
      {"a missing story", R"({"story": 999})", "invalid parameters for `file.exportText`: no story 999"},
      {"a format that is not a string counts as absent", R"({"story": 10, "format": 3})", "The first"},
  };
  auto s = session_of(book(1));
  select_frame(*s, 11);
  for (const auto& c : cases) {
    json::Value params = js(c.params);
    const bool to_file = params.find("path") != nullptr;
    const std::filesystem::path file = temp_dir() / ("t_" + std::to_string(&c - cases) + "_" +
                                                     std::string(params.find("path") ? *params.find("path")->as_string() : ""));
    if (to_file) params = cmd::with_param(params, "path", json::Value(file.string()));
    const EngineResult<json::Value> r = s->execute("file.exportText", params);
    if (!r) {
      EXPECT_EQ(r.error().message(), c.want) << c.name;
      continue;
    }
    const std::string out = to_file ? test::read_file(file).value_or("") : carried(*r);
    EXPECT_TRUE(out.starts_with(c.want)) << c.name << ": " << out.substr(0, 40);
    if (out.starts_with("{\\rtf1")) {
      const std::filesystem::path rtf = written(out, "read.rtf");
      EXPECT_NE(shell("unrtf --text '" + rtf.string() + "'").find("A second paragraph"), std::string::npos) << c.name;
    }
  }
  // A script names the story without selecting it: the argument stands for the selection, and one
  // naming no story is refused as such.
  s->active_doc()->selection.items.clear();
  const EngineResult<json::Value> named = s->execute("file.exportText", js(R"({"story": 10})"));
  ASSERT_TRUE(named) << named.error().message();
  EXPECT_TRUE(carried(*named).starts_with("The first"));
  EXPECT_EQ(error_of(*s, "file.exportText", js(R"({"story": 999})")), "invalid parameters for `file.exportText`: no story 999");
  EXPECT_NE(error_of(*s, "file.exportText", js("{}")).find("edit text or select a text frame"), std::string::npos);
  EXPECT_EQ(ex::export_text(*s, js("{}")).error().message(),
            "invalid parameters for `file.exportText`: edit text or select a text frame");
  // An empty story is an empty text file; the other writers never give nothing.
  Document empty = book(1, false);
  add_story(empty, 80, "", {{81, {0, 0, 50, 50}, 0}});
  auto e = session_of(std::move(empty));
  select_frame(*e, 81);
  EXPECT_EQ(e->execute("file.exportText", js("{}")).value(), js(R"({"text": "", "bytes": 0, "warnings": []})"));
}

// A text file keeps the story's text: what it cannot hold is named, and RTF holds footnotes and
// endnotes.
TEST(ExportText, NamesTheObjectsTheFileLeavesOut) {
  Document doc = book(1, false);
  add_story(doc, 80, "Notes here and there.", {{81, {0, 0, 150, 250}, 0}});
  Story story = *doc.story(StoryId{80});
  story.insert_object(20, AnchoredObject{});
  story.insert_endnote(13, "an endnote", ParaFormat{});
  story.insert_note(10, "the second", ParaFormat{});
  story.insert_note(5, "the first", ParaFormat{});
  // Red text, which RTF and tagged text hold, and text in a gradient, which neither does.
  story.format_chars(0, 5, [](CharFormat& f) { f.over.edit().fill = "Red"; });
  story.format_chars(story.text.size() - 3, story.text.size(), [](CharFormat& f) { f.over.edit().fill = "Fade"; });
  // A table with a table in a cell: plain and tagged text write the table as lines of tab-separated
  // cells, RTF writes it as a table and only the one in its cell so.
  Table grid = Table::new_(7, 2, 2, 0, 0, 100);
  grid.cells[0].text.mut().insert_table(0, Table::new_(8, 1, 1, 0, 0, 50));
  story.insert_table(story.text.size(), std::move(grid));
  doc.stories.insert_or_assign(StoryId{80}, share(std::move(story)));
  doc.swatches.push_back(Swatch{.name = "Fade", .value = SwatchValue::Gradient{{}}});
  // Links on the story's text, which keep their text: tagged text holds a web address and no page.
  // One on another story's is not counted.
  doc.hyperlinks.push_back(Hyperlink{1, "site", StoryTextPlace{StoryId{80}, 0, 5}, HyperlinkDest::Url{"https://example.org"}});
  doc.hyperlinks.push_back(Hyperlink{2, "other", StoryTextPlace{StoryId{10}, 0, 3}, HyperlinkDest::Url{"https://example.org"}});
  doc.hyperlinks.push_back(Hyperlink{3, "to 1", StoryTextPlace{StoryId{80}, 6, 10}, HyperlinkDest::Page{0}});
  auto s = session_of(std::move(doc));
  const std::string notes = "2 footnote(s) left out of the exported text",
                    endnote = "1 endnote(s) left out of the exported text",
                    object = "1 anchored object(s) left out of the exported text", link = "1 hyperlink was not written",
                    links = "2 hyperlinks were not written", colour = "1 text colour was not written",
                    table = "1 table(s) written as tab-separated text";
  const struct {
    const char* format;
    std::vector<std::string> want;
  } cases[] = {{"txt", {notes, endnote, object, table, links}},
               {"tagged", {notes, endnote, object, table, link, colour}},
               {"rtf", {object, table, links, colour}}};
  for (const auto& c : cases) {
    const EngineResult<json::Value> r =
        s->execute("file.exportText", js(std::string(R"({"story": 80, "format": ")") + c.format + "\"}"));
    ASSERT_TRUE(r) << c.format << ": " << r.error().message();
    json::Array want;
    for (const std::string& w : c.want) want.emplace_back(w);
    ASSERT_NE(r->find("warnings"), nullptr) << c.format;
    EXPECT_EQ(*r->find("warnings"), json::Value(std::move(want))) << c.format;
  }

  // A table of text alone: RTF keeps it as a table and names nothing.
  Document plain = book(1, false);
  add_story(plain, 80, "Rows:", {{81, {0, 0, 150, 250}, 0}});
  Story rows = *plain.story(StoryId{80});
  rows.insert_table(rows.text.size(), Table::new_(7, 2, 2, 0, 0, 100));
  plain.stories.insert_or_assign(StoryId{80}, share(std::move(rows)));
  auto p = session_of(std::move(plain));
  for (const auto& [format, want] : {std::pair{"rtf", js("[]")}, {"txt", js(R"(["1 table(s) written as tab-separated text"])")}}) {
    const EngineResult<json::Value> r = p->execute("file.exportText", js(std::string(R"({"story": 80, "format": ")") + format + "\"}"));
    ASSERT_TRUE(r) << format << ": " << r.error().message();
    EXPECT_EQ(*r->find("warnings"), want) << format;
  }
}

// What print shows beyond the story's text: a numbered paragraph's number, a cross-reference's text
// with the page its target is set on, which only composition knows; and a running header, which no
// text file can set, named as left out. All three writers dropped the first two without a word.
TEST(ExportText, WritesListNumbersAndReferencesAsPrintShowsThem) {
  Document doc = book(2, false);
  doc.xref_formats.push_back(XrefFormat{"Where", "<fullPara /> on page <pageNum />"});
  doc.text_variables = {TextVariable{"Head", VarKind::RunningHeader{"Body"}, "", ""}};
  add_story(doc, 90, "Target", {{91, {10, 10, 190, 100}, 1}});
  Story target = *doc.story(StoryId{90});
  const std::uint64_t anchor = target.insert_anchor(0, "t");
  doc.stories.insert_or_assign(StoryId{90}, share(std::move(target)));
  add_story(doc, 80, "Step\nSee .", {{81, {10, 110, 190, 290}, 0}});
  Story story = *doc.story(StoryId{80});
  attrs::ParaAttrFields numbered;
  numbered.list_type = attrs::ListType::numbers;
  story.paras[0].para = attrs::ParaAttrs(numbered);
  story.insert_xref(9, CrossRef{anchor, "Where"});
  story.insert(story.text.size(), story::variable_mark(0));
  doc.stories.insert_or_assign(StoryId{80}, share(std::move(story)));
  auto s = session_of(std::move(doc));
  const struct {
    const char* format;
    std::string_view number, reference;
  } cases[] = {{"txt", "1.\tStep", "See Target on page 2."},
               {"tagged", "<ParaStyle:[Basic Paragraph]>1.\tStep", "See Target on page 2."},
               {"rtf", "1.\\tab }{\\plain\\f0\\fs24 Step}", "See Target on page 2."}};
  for (const auto& c : cases) {
    const EngineResult<json::Value> r =
        s->execute("file.exportText", js(std::string(R"({"story": 80, "format": ")") + c.format + "\"}"));
    ASSERT_TRUE(r) << c.format << ": " << r.error().message();
    const std::string text = carried(*r);
    EXPECT_NE(text.find(c.number), std::string::npos) << c.format << ": " << text;
    EXPECT_NE(text.find(c.reference), std::string::npos) << c.format << ": " << text;
    ASSERT_NE(r->find("warnings"), nullptr) << c.format;
    EXPECT_EQ(*r->find("warnings"), js(R"(["1 text variable was not written"])")) << c.format;
  }
}

// RTF writes a story's footnotes, and a footnote's own list number and cross-reference went out
// as bare text: the number dropped, the reference with nothing in its place.
TEST(ExportText, RtfFootnotesShowTheirNumbersAndReferences) {
  Document doc = book(2, false);
  doc.xref_formats.push_back(XrefFormat{"Where", "<fullPara /> on page <pageNum />"});
  add_story(doc, 90, "Target", {{91, {10, 10, 190, 100}, 1}});
  Story target = *doc.story(StoryId{90});
  const std::uint64_t anchor = target.insert_anchor(0, "t");
  doc.stories.insert_or_assign(StoryId{90}, share(std::move(target)));
  add_story(doc, 80, "Step", {{81, {10, 110, 190, 290}, 0}});
  Story story = *doc.story(StoryId{80});
  attrs::ParaAttrFields numbered;
  numbered.list_type = attrs::ListType::numbers;
  ParaFormat note_para;
  note_para.para = attrs::ParaAttrs(numbered);
  story.insert_note(4, "See .", note_para);
  Footnote note = *story.notes[0];
  note.text.insert_xref(4, CrossRef{anchor, "Where"});
  story.notes.edit()[0] = share(std::move(note));
  doc.stories.insert_or_assign(StoryId{80}, share(std::move(story)));
  auto s = session_of(std::move(doc));
  const EngineResult<json::Value> r = s->execute("file.exportText", js(R"({"story": 80, "format": "rtf"})"));
  ASSERT_TRUE(r) << r.error().message();
  const std::string text = carried(*r);
  EXPECT_NE(text.find("Step{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} 1.\\tab See Target on page 2.}"),
            std::string::npos)
      << text;
}

TEST(ExportHtml, TheWholePageAsTextAndItsTitle) {
  auto s = session_of(book(1));
  const json::Value r = s->execute("file.exportHtml", js(R"({"title": 42})")).value();
  const std::string page = carried(r);
  EXPECT_EQ(*r.find("bytes"), json::Value(static_cast<std::uint64_t>(page.size())));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 60);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  EXPECT_NE(page.find("<title>Outputs</title>"), std::string::npos) << "a title that is not a string is none";
  const std::string titled = carried(s->execute("file.exportHtml", js(R"({"title": "Mine", "language": "de"})")).value());
  EXPECT_NE(titled.find("<title>Mine</title>"), std::string::npos);
  EXPECT_NE(titled.find("lang=\"de\""), std::string::npos);
}

// The PDF with its time taken out: the creation date (in the information and the XMP) and the
// identifiers made with it (the XMP's document uuid, the file's ID).
std::string timeless(std::string pdf) {
  static const qv::test::Regex dates(R"(D:\d{14}|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d|uuid:[0-9a-f-]{36}|/ID\[<[0-9A-Fa-f]*><[0-9A-Fa-f]*>\])");
  return qv::test::regex_replace(pdf, dates, "#");
}

TEST(DetachedExports, AnswerAsExecuteDoesFromTheDocumentTheyStartedWith) {
  // (IDML's writer is not linked into these tests.)
  const std::string_view commands[] = {"file.exportEpub", "file.exportFixedEpub", "file.exportHtml",
                                       "file.exportText", "file.exportPdf"};
  for (const bool close : {false, true}) {
    for (const std::string_view command : commands) {
      SCOPED_TRACE(std::string(command) + (close ? " after the close" : " after an edit"));
      auto s = session_of(book(2));
      select_frame(*s, 11);
      const EngineResult<json::Value> want = s->execute(command, js(R"({"title": "Same"})"));
      ASSERT_TRUE(want) << want.error().message();
      const std::uint64_t logged = s->command_log.pushed();
      EngineResult<DetachedCommand> detached = s->detach(command, js(R"({"title": "Same"})"));
      ASSERT_TRUE(detached) << detached.error().message();
      EXPECT_EQ(detached->document_uid(), s->active_doc()->uid);
      // What happens to the open document meanwhile changes nothing of the export.
      if (close) {
        s->close_document(0);
      } else {
        ASSERT_TRUE(s->edit([](Document& d, Selection& sel) -> std::expected<void, DocError> {
          d = book(5);
          sel = {};
          return {};
        }));
      }
      EngineResult<json::Value> got;
      std::thread worker([&] { got = detached->run(); });
      worker.join();
      ASSERT_TRUE(got) << got.error().message();
      if (command == "file.exportPdf") {
        EXPECT_EQ(*got->find("pages"), json::Value(std::uint64_t{2}));
        EXPECT_EQ(timeless(carried(*got)), timeless(carried(*want)));
      } else {
        EXPECT_EQ(*got, *want);
      }
      EXPECT_EQ(s->command_log.pushed(), logged) << "the log waits for finish";
      s->finish(*detached, got.has_value());
      ASSERT_EQ(s->command_log.pushed(), logged + 1);
      EXPECT_EQ(s->command_log.last()->name, command);
      EXPECT_EQ(s->command_log.last()->params, js(R"({"title": "Same"})"));
      if (!close) {
        EXPECT_EQ(s->active_doc()->document->spreads.size(), 5u) << "the edit stays";
      }
      EXPECT_FALSE(detached->run()) << "a detached command runs once";
    }
  }
}

TEST(DetachedExports, RefusalsAndFailuresAsExecuteGivesThem) {
  auto s = session_of(book(2));
  EXPECT_EQ(s->detach("file.nonesuch", js("{}")).error().message(), "unknown command `file.nonesuch`");
  EXPECT_EQ(s->detach("file.revert", js("{}")).error().message(),
            "command `file.revert` is not available right now: it cannot run away from the interface");
  // Availability: no story selected for text.
  EXPECT_EQ(s->detach("file.exportText", js("{}")).error().message(), error_of(*s, "file.exportText", js("{}")));
  // A failing export fails on the worker with execute's message and is not logged.
  const std::uint64_t logged = s->command_log.pushed();
  EngineResult<DetachedCommand> bad = s->detach("file.exportPdf", js(R"({"pages": "9"})"));
  ASSERT_TRUE(bad);
  const EngineResult<json::Value> failed = bad->run();
  ASSERT_FALSE(failed);
  const std::uint64_t before_execute = s->command_log.pushed();
  EXPECT_EQ(failed.error().message(), error_of(*s, "file.exportPdf", js(R"({"pages": "9"})")));
  s->finish(*bad, failed.has_value());
  EXPECT_EQ(s->command_log.pushed(), before_execute);
  EXPECT_EQ(before_execute, logged);
  // Asked to stop (the export line's Cancel), the PDF export ends between its sheets.
  EngineResult<DetachedCommand> stopped = s->detach("file.exportPdf", js("{}"));
  ASSERT_TRUE(stopped);
  stopped->stopper()();
  const EngineResult<json::Value> ended = stopped->run();
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().message(), "stopped");
  // So do both EPUB exports, before the next item marked to be drawn as a picture or the next pages
  // drawn, and the file they were to write is not made.
  for (const std::string_view command : {"file.exportEpub", "file.exportFixedEpub"}) {
    const std::filesystem::path file = temp_dir() / ("stopped-" + std::string(command) + ".epub");
    json::Object args;
    args.insert_or_assign("path", json::Value(file.string()));
    args.insert_or_assign("cover", json::Value(true));
    EngineResult<DetachedCommand> epub = s->detach(command, json::Value(std::move(args)));
    ASSERT_TRUE(epub) << command;
    epub->stopper()();
    const EngineResult<json::Value> cancelled = epub->run();
    ASSERT_FALSE(cancelled) << command;
    EXPECT_EQ(cancelled.error().message(), "stopped") << command;
    EXPECT_FALSE(std::filesystem::exists(file)) << command;
  }
  Session none;
  EXPECT_EQ(none.detach("file.exportPdf", js("{}")).error().message(),
            "command `file.exportPdf` is not available right now: no document open");
}

}  // namespace export_outputs_test
}  // namespace qv
