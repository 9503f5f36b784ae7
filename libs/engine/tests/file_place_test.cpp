// Placing files, the place cursor, placing a page of a layout document and snippets: the routines
// called directly on a session over the program's registry ("object.group" runs as a command) and
// the commands run through it (reading the file argument, exporting, undo and redo), on
// the text command tests' document, with PNGs made by the page renderer's encoder and PDFs made by
// Ghostscript.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/shared_library.hpp"
#include "compose/tests/doc_fixtures.hpp"
#include "creation_fixture.hpp"
#include "doc/document.hpp"
#include "doc/attrs/styles.hpp"
#include "engine/checks.hpp"
#include "engine/file/commands.hpp"
#include "engine/file/place.hpp"
#include "engine/params.hpp"
#include "engine/registry.hpp"
#include "format/container.hpp"
#include "compose/cache.hpp"
#include "render/rendered.hpp"
#include "render/renderer.hpp"
#include "test/source_dir.hpp"
#include "random_run.hpp"
#include "text_document.hpp"
#include "tools/tool.hpp"

namespace qv {
namespace {

using cmd::file::PlacedFile;
using cmd::file::PlaceRoads;
using test::creation::doc_of;
using test::creation::item_of;
using test::creation::session_on;
using test::creation::sound_and_saves;

std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  Rendered r;
  r.width = w;
  r.height = h;
  r.pixels.assign(std::size_t{w} * h * 4, 200);
  return r.to_png();
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  const std::optional<std::string> text = test::read_file(path);
  return text ? bytes_of(*text) : std::vector<std::uint8_t>{};
}

// A scratch file of this process.
std::filesystem::path scratch(const std::string& name, std::span<const std::uint8_t> bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("qv_place_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// What a shell command prints, standard error included.
std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

PlacedFile file_of(std::vector<std::uint8_t> bytes, std::string name, std::optional<std::string> link = {}) {
  return {std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), std::move(name), std::move(link)};
}

std::vector<std::uint8_t> gs_pdf() {
  return file_bytes(std::filesystem::path(QV_SOURCE_DIR) / "libs/render/tests/data/pdf/gs_boxes.pdf");
}

std::string text(const EngineResult<json::Value>& r) {
  return r ? json::to_compact(*r).value() : r.error().message();
}

std::uint64_t num(const EngineResult<json::Value>& r, std::string_view key) {
  EXPECT_TRUE(r) << text(r);
  if (!r) return 0;
  const json::Value* v = r->find(key);
  return v && v->as_u64() ? *v->as_u64() : 0;
}

const Graphic& graphic_of(const Session& s, std::uint64_t id) {
  const Graphic* g = item_of(s, id).content.graphic();
  EXPECT_NE(g, nullptr) << "no graphic in " << id;
  static const Graphic none;
  return g ? *g : none;
}

// The text command tests' document with one more top-level item on its first spread.
Document with_frame(Item item) {
  Document doc = test::text_document();
  Spread sp = *doc.spreads[0];
  sp.items.push_back(share(std::move(item)));
  doc.spreads[0] = share(std::move(sp));
  return doc;
}

Rect frame_box(const Session& s, std::uint64_t id) { return item_of(s, id).path.bounds().value_or(Rect{}); }

void expect_rect(const Rect& got, const Rect& want, const char* what) {
  EXPECT_NEAR(got.x0, want.x0, 1e-9) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-9) << what;
  EXPECT_NEAR(got.x1, want.x1, 1e-9) << what;
  EXPECT_NEAR(got.y1, want.y1, 1e-9) << what;
}

// The roads other parts of the engine serve, as fakes that say which was taken.
PlaceRoads fake_roads() {
  PlaceRoads roads;
  roads.eps_proxy = [](std::span<const std::uint8_t> eps) -> std::expected<cmd::file::EpsPreview, std::string> {
    const std::string s(eps.begin(), eps.end());
    if (s.find("%%BoundingBox: 0 0 144 72") == std::string::npos) return std::unexpected("no box");
    return cmd::file::EpsPreview{png(20, 10), 144, 72};
  };
  roads.place_media = [](Session&, const json::Value&, std::string_view name, std::string_view mime,
                         const cmd::file::FileBytes&, const std::optional<std::string>&) -> EngineResult<json::Value> {
    json::Object o;
    o.insert_or_assign("media", json::Value(std::string(name) + " " + std::string(mime)));
    return json::Value(std::move(o));
  };
  return roads;
}

TEST(FilePlace, RoadsByNameAndCase) {
  Document src = test::text_document();
  const std::vector<std::uint8_t> native = format::save(src).value();
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* key;  // the result member the road answers with
  };
  const Case cases[] = {
      {"Layout.IDML", native, "items"},   {"page.Quorvel", native, "items"}, {"photo.JPG", png(4, 4), "asset"},
      {"clip.mp4", png(4, 4), "media"},   {"sound.WAV", png(4, 4), "media"}, {"notes.md", bytes_of("hello\n"), "story"},
      {"clip", png(4, 4), "asset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = session_on();
    const EngineResult<json::Value> r = cmd::file::place_file(*s, {}, file_of(c.bytes, c.name), fake_roads());
    ASSERT_TRUE(r) << text(r);
    EXPECT_NE(r->find(c.key), nullptr) << text(r);
    EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  }
  // Without its road, media refuses.
  auto s = session_on();
  EXPECT_EQ(text(cmd::file::place_file(*s, {}, file_of(png(4, 4), "clip.mp4"), PlaceRoads{})),
            "command `file.place` is not available right now: not available yet");
}

TEST(FilePlace, EpsIsPlacedAsItsPreviewUnderItsOwnName) {
  auto s = session_on();
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 144 72\n";
  const EngineResult<json::Value> r =
      cmd::file::place_file(*s, {}, file_of(bytes_of(eps), "logo.eps", "/art/logo.eps"), fake_roads());
  const Asset& a = **doc_of(*s).assets.get(AssetId{num(r, "asset")});
  EXPECT_EQ(a.name, "logo.eps");
  EXPECT_EQ(a.link, "/art/logo.eps");
  EXPECT_EQ(a.mime, "image/png");
  EXPECT_EQ(*a.bytes, png(20, 10));
  EXPECT_EQ(graphic_of(*s, num(r, "id")).size, (Graphic::Size{144, 72}));

  const std::string boxless = "%!PS-Adobe-3.0 EPSF-3.0\nshowpage\n";
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(text(cmd::file::place_file(*s, {}, file_of(bytes_of(boxless), "x.eps"), fake_roads())),
            "invalid parameters for `file.place`: the EPS has no bounding box");
  EXPECT_EQ(s->active_doc()->document, before);
}

TEST(FilePlace, PdfPagesAndBoxes) {
  const std::vector<std::uint8_t> pdf = gs_pdf();
  const std::vector<std::uint8_t> uncountable = bytes_of("%PDF-1.4\nnothing here\n");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string params;
    std::string error;  // empty: placed
    std::uint32_t page = 0;
    std::pair<std::uint32_t, std::uint32_t> pixels{0, 0};
  };
  const Case cases[] = {
      {"page 0", pdf, R"({"pdfPage": 0})", "invalid parameters for `file.place`: the PDF has 3 page(s)"},
      {"one past", pdf, R"({"pdfPage": 4})", "invalid parameters for `file.place`: the PDF has 3 page(s)"},
      {"page 1 as none", pdf, R"({"pdfPage": 1})", "", 0, {612, 792}},
      {"page 2", pdf, R"({"pdfPage": 2})", "", 1, {360, 260}},
      {"uncountable", uncountable, R"({"pdfPage": 2})", "invalid parameters for `file.place`: the PDF has 1 page(s)"},
      {"pdfPage on a PNG", png(30, 20), R"({"pdfPage": 9})", "", 0, {30, 20}},
      {"pdfPage as a fraction", pdf, R"({"pdfPage": 2.5})", "", 0, {612, 792}},
      {"Trim", pdf, R"({"pdfCrop": "Trim"})",
       "invalid parameters for `file.place`: unknown pdfCrop `Trim` (crop, trim, bleed, art, media)"},
      {"pdfCrop on a PNG", png(30, 20), R"({"pdfCrop": "Trim"})", "", 0, {30, 20}},
      {"uncountable alone", uncountable, "{}", "invalid parameters for `file.place`: unsupported or corrupt image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = session_on();
    const DocPtr before = s->active_doc()->document;
    const EngineResult<json::Value> r = cmd::file::place_file(*s, test::js(c.params), file_of(c.bytes, "f.pdf"));
    if (!c.error.empty()) {
      EXPECT_EQ(text(r), c.error);
      EXPECT_EQ(s->active_doc()->document, before);
      continue;
    }
    const Asset& a = **doc_of(*s).assets.get(AssetId{num(r, "asset")});
    EXPECT_EQ(a.page, c.page);
    EXPECT_EQ(a.pixels, c.pixels);
  }
}

// Without the plugin that reads PDFs a good PDF is not "unsupported or corrupt": the command says
// which part of the program is missing and where it was looked for, and changes nothing; a PNG is
// still placed. In a child process of its own: a plugin once opened stays open.
TEST(FilePlace, MissingPdfPluginIsNamedNotBlamedOnTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shared_library::detail::set_plugin_dir("/nonexistent/qv-plugins");
        auto s = session_on();
        const DocPtr before = s->active_doc()->document;
        const EngineResult<json::Value> r = cmd::file::place_file(*s, test::js("{}"), file_of(gs_pdf(), "f.pdf"));
        const bool named = text(r).find("/nonexistent/qv-plugins/libqv_pdf_reader_door.so") != std::string::npos;
        const bool unchanged = s->active_doc()->document == before;
        const bool png_placed = cmd::file::place_file(*s, test::js("{}"), file_of(png(30, 20), "f.png")).has_value();
        std::exit(named && unchanged && png_placed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "libqv_pdf_reader_door\\.so could not be loaded");
}

TEST(FilePlace, TrimBoxAtHalfSize) {
  // Ghostscript's first page: a 500 × 700 trim box at (56, 46) of a 612 × 792 page.
  auto s = session_on();
  const EngineResult<json::Value> r = cmd::file::place_file(
      *s, test::js(R"({"pdfCrop": "trim", "width": 306, "x": 10, "y": 20})"), file_of(gs_pdf(), "boxes.pdf"));
  const std::uint64_t id = num(r, "id");
  expect_rect(frame_box(*s, id), {10, 20, 260, 370}, "frame");
  const Graphic& g = graphic_of(*s, id);
  EXPECT_EQ(g.xf, (Affine{0.5, 0, 0, 0.5, 10 - 28, 20 - 23}));
  EXPECT_EQ(g.size, (Graphic::Size{612, 792}));
  EXPECT_EQ(g.crop, Sides{});
  EXPECT_EQ(item_of(*s, id).object_style, "[Basic Graphics Frame]");
}

TEST(FilePlace, NewFramesSizeAndCorner) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string params;
    Rect frame;
  };
  // The fixture's page has no margins and stands at x 0.
  const Case cases[] = {
      {"0.6 of the page width", png(3000, 2000), "{}", {0, 0, 367.2, 244.8}},
      {"natural size below it", png(200, 100), "{}", {0, 0, 200, 100}},
      {"given width and corner", png(200, 100), R"({"width": 50, "x": 5, "y": 6})", {5, 6, 55, 31}},
      {"only x", png(200, 100), R"({"x": 100})", {100, 0, 300, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = session_on();
    const EngineResult<json::Value> r = cmd::file::place_file(*s, test::js(c.params), file_of(c.bytes, "p.png"));
    const std::uint64_t id = num(r, "id");
    expect_rect(frame_box(*s, id), c.frame, c.name);
    EXPECT_EQ(s->active_doc()->selection.items, std::vector<ItemId>{ItemId{id}});
  }

  // Margins: a left page takes its outside margin on the left.
  Document doc = test::text_document();
  {
    Spread sp = *doc.spreads[0];
    sp.pages[0].side = PageSide::left;
    sp.pages[0].margins = {36, 36, 54, 36};
    doc.spreads[0] = share(std::move(sp));
  }
  const std::pair<std::string, Point> corners[] = {{"{}", {36, 36}}, {R"({"x": 100})", {100, 36}}};
  for (const auto& [params, corner] : corners) {
    auto s = session_on(doc);
    const std::uint64_t id = num(cmd::file::place_file(*s, test::js(params), file_of(png(10, 10), "p.png")), "id");
    expect_rect(frame_box(*s, id), {corner.x, corner.y, corner.x + 10, corner.y + 10}, params.c_str());
  }
  // A spread without pages.
  Document pageless = test::text_document();
  pageless.spreads.push_back(share(compose::test::spread_of(0, {}, 9)));
  auto s = session_on(pageless);
  const std::uint64_t id = num(cmd::file::place_file(*s, test::js(R"({"spread": 1})"), file_of(png(10, 10), "p.png")), "id");
  expect_rect(frame_box(*s, id), {36, 36, 46, 46}, "pageless");
  s->docs[0].selection = {};
  EXPECT_EQ(text(cmd::file::place_file(*s, test::js(R"({"spread": 7})"), file_of(png(10, 10), "p.png"))),
            "invalid parameters for `file.place`: no such spread");
}

TEST(FilePlace, TargetFrames) {
  // The selection's first empty or graphic frame; text frames are passed over.
  {
    auto s = session_on();
    s->docs[0].selection.items = {ItemId{10}, ItemId{41}};
    const EngineResult<json::Value> r = cmd::file::place_file(*s, {}, file_of(png(200, 200), "p.png"));
    EXPECT_EQ(num(r, "id"), 41u);
    EXPECT_NE(item_of(*s, 10).content.text(), nullptr);
  }
  {
    auto s = session_on();
    s->docs[0].selection.items = {ItemId{10}};
    const std::uint64_t id = num(cmd::file::place_file(*s, {}, file_of(png(200, 200), "p.png")), "id");
    EXPECT_GT(id, 1000u);
    EXPECT_NE(item_of(*s, 10).content.text(), nullptr);
  }
  // A 100 × 50 frame takes a 200 × 200 graphic at half size, centred; its geometry stays.
  {
    auto s = session_on(with_frame(compose::test::shape_item(77, {10, 20, 110, 70})));
    const EngineResult<json::Value> r =
        cmd::file::place_file(*s, test::js(R"({"frame": 77, "x": 500, "width": 9})"), file_of(png(200, 200), "p.png"));
    EXPECT_EQ(num(r, "id"), 77u);
    EXPECT_EQ(graphic_of(*s, 77).xf, (Affine{0.5, 0, 0, 0.5, 10, 20 - 25}));
    expect_rect(frame_box(*s, 77), {10, 20, 110, 70}, "frame kept");
  }
  // Text frames and groups named by `frame` are refused: a thread or the members would be lost.
  {
    auto s = session_on();
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(text(cmd::file::place_file(*s, test::js(R"({"frame": 10})"), file_of(png(2, 2), "p.png"))),
              "invalid parameters for `file.place`: `frame` names a text frame");
    EXPECT_EQ(text(cmd::file::place_file(*s, test::js(R"({"frame": 21})"), file_of(png(2, 2), "p.png"))),
              "invalid parameters for `file.place`: `frame` names a group");
    EXPECT_EQ(text(cmd::file::place_file(*s, test::js(R"({"frame": 9999})"), file_of(png(2, 2), "p.png"))),
              "no such item i9999");
    EXPECT_EQ(s->active_doc()->document, before);
  }
}

TEST(FilePlace, TheSameFileTwiceSharesOneAsset) {
  auto s = session_on();
  const PlacedFile f = file_of(png(8, 8), "p.png", "/pics/p.png");
  const EngineResult<json::Value> a = cmd::file::place_file(*s, {}, f);
  s->docs[0].selection = {};  // else the second goes into the first frame, now selected
  const EngineResult<json::Value> b = cmd::file::place_file(*s, {}, f);
  EXPECT_EQ(num(a, "asset"), num(b, "asset"));
  EXPECT_EQ(num(b, "id"), num(a, "id") + 2);
  EXPECT_EQ(doc_of(*s).assets.size(), 1u);
  // One buffer: the asset holds the bytes the file was read into.
  EXPECT_EQ(doc_of(*s).assets.get(AssetId{num(a, "asset")})->get()->bytes, f.bytes);
}

TEST(FilePlace, OutOfRangeNumbersAreRefusedBeforeTheEdit) {
  const std::pair<std::string, std::vector<std::uint8_t>> cases[] = {
      {R"({"x": 1e308, "width": 1e308})", png(2, 2)},
      {"{}", bytes_of(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="5"/>)")},
      {R"({"width": -1e308, "x": -1e308})", png(2, 2)},
  };
  for (const auto& [params, bytes] : cases) {
    SCOPED_TRACE(params);
    auto s = session_on();
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(text(cmd::file::place_file(*s, test::js(params), file_of(bytes, "p"))),
              "invalid parameters for `file.place`: unsupported or corrupt image");
    EXPECT_EQ(s->active_doc()->document, before);
  }
}

// Text files of formats not read here are said to be such, with what to save them as, not taken for
// damaged pictures; nothing changes.
TEST(FilePlace, UnreadTextFormatsSayWhatTheyAre) {
  const struct {
    const char* name;
    const char* bytes;
    const char* error;
  } cases[] = {
      {"letter.odt", "PK\x03\x04", "unsupported text file: .odt (save it as .docx or .rtf)"},
      // LibreOffice's flat text is XML, no picture either.
      {"report.fodt", "<?xml version=\"1.0\"?><office:document/>", "unsupported text file: .fodt (save it as .docx or .rtf)"},
      {"page.HTML", "<html><p>Hi</p></html>", "unsupported text file: .HTML (save it as .docx or .rtf)"},
      {"prices.csv", "a,b\n1,2\n", "unsupported text file: .csv (save it as .xlsx)"},
  };
  for (const auto& c : cases) {
    auto s = session_on();
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(text(cmd::file::place_file(*s, test::js("{}"), file_of(bytes_of(c.bytes), c.name))),
              std::string("invalid parameters for `file.place`: ") + c.error) << c.name;
    EXPECT_EQ(text(cmd::file::place_load_file(*s, file_of(bytes_of(c.bytes), c.name))),
              std::string("invalid parameters for `place.load`: ") + c.error) << c.name;
    EXPECT_EQ(s->active_doc()->document, before) << c.name;
  }
}

TEST(PlaceCursor, LoadAndDrop) {
  auto s = session_on();
  EXPECT_EQ(text(cmd::file::place_drop(*s, test::js(R"({"x": 1, "y": 2})"))),
            "invalid parameters for `place.drop`: nothing loaded in the place cursor");
  // Nothing but a raster, SVG or PDF can be loaded.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"a.eps", "%!PS-Adobe-3.0 EPSF-3.0\n"},
                                    {"a.txt", "text"}, {"a.mp4", "...."}}) {
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(text(cmd::file::place_load_file(*s, file_of(bytes_of(bytes), name))),
              "invalid parameters for `place.load`: unsupported or corrupt image");
    EXPECT_EQ(s->active_doc()->document, before);
  }
  const EngineResult<json::Value> loaded = cmd::file::place_load_file(*s, file_of(png(200, 200), "p.png"));
  EXPECT_EQ(text(loaded), R"({"asset":1001,"height":200,"name":"p.png","width":200})");
  EXPECT_EQ(s->tool->id(), "placeGun");

  struct Case {
    const char* name;
    std::string params;
    Rect frame;
  };
  const Case cases[] = {
      {"rect 2.5 wide", R"({"rect": [10, 10, 12.5, 100], "x": 7, "y": 8})", {10, 10, 12.5, 12.5}},
      {"rect 2 wide", R"({"rect": [10, 10, 12, 100], "x": 7, "y": 8})", {7, 8, 207, 208}},
      {"reversed rect", R"({"rect": [100, 100, 0, 0]})", {0, 0, 200, 200}},
      {"rect 100 × 50", R"({"rect": [0, 0, 100, 50]})", {0, 0, 50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cmd::file::place_load_file(*s, file_of(png(200, 200), "p.png")));
    const EngineResult<json::Value> r = cmd::file::place_drop(*s, test::js(c.params));
    expect_rect(frame_box(*s, num(r, "id")), c.frame, c.name);
    EXPECT_EQ(s->tool->id(), "selection");
    EXPECT_FALSE(s->place_cursor);
  }
  // A failed drop keeps the load and the tool.
  ASSERT_TRUE(cmd::file::place_load_file(*s, file_of(png(200, 200), "p.png")));
  EXPECT_EQ(text(cmd::file::place_drop(*s, test::js(R"({"spread": 5})"))), "no spread Doc(5)");
  EXPECT_EQ(text(cmd::file::place_drop(*s, test::js(R"({"frame": 9999})"))), "no such item i9999");
  EXPECT_TRUE(s->place_cursor);
  EXPECT_EQ(s->tool->id(), "placeGun");
  const EngineResult<json::Value> into = cmd::file::place_drop(*s, test::js(R"({"frame": 41})"));
  EXPECT_EQ(num(into, "id"), 41u);
  EXPECT_EQ(graphic_of(*s, 41).size, (Graphic::Size{200, 200}));
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

TEST(PlaceCursor, ALoadOfAnotherDocumentOrAnUndoneAssetIsDropped) {
  auto s = session_on();
  s->add_document(DocState(test::text_document(), std::nullopt));
  ASSERT_TRUE(cmd::file::place_load_file(*s, file_of(png(20, 20), "p.png")));
  s->set_active(0);
  const DocPtr before = s->active_doc()->document;
  EXPECT_EQ(text(cmd::file::place_drop(*s, {})), "invalid parameters for `place.drop`: nothing loaded in the place cursor");
  EXPECT_FALSE(s->place_cursor);
  EXPECT_EQ(s->active_doc()->document, before);

  // The document goes back to before the load (as undo does): the asset is gone.
  const DocPtr unloaded = s->active_doc()->document;
  ASSERT_TRUE(cmd::file::place_load_file(*s, file_of(png(20, 20), "p.png")));
  s->docs[0].document = unloaded;
  EXPECT_EQ(text(cmd::file::place_drop(*s, {})), "invalid parameters for `place.drop`: nothing loaded in the place cursor");
  EXPECT_EQ(s->active_doc()->document, unloaded);

  // An undo takes the loaded picture out and gives its id back: the next file placed gets the same id,
  // and the drop refuses it rather than place that other picture.
  const auto file = [](std::uint32_t w, std::uint32_t h, std::string_view name) {
    json::Object o;
    o.insert_or_assign("name", json::Value(name));
    o.insert_or_assign("base64", json::Value(cmd::file::base64_encode(png(w, h))));
    return json::Value(std::move(o));
  };
  const auto loaded = s->execute("place.load", file(20, 20, "first.png"));
  ASSERT_TRUE(loaded) << loaded.error().message();
  ASSERT_TRUE(s->execute("edit.undo", json::Object()));
  const auto other = s->execute("file.place", file(30, 10, "second.png"));
  ASSERT_TRUE(other) << other.error().message();
  ASSERT_EQ(num(other, "asset"), num(loaded, "asset"));
  const DocPtr placed = s->active_doc()->document;
  EXPECT_EQ(text(cmd::file::place_drop(*s, {})), "invalid parameters for `place.drop`: nothing loaded in the place cursor");
  EXPECT_EQ(s->active_doc()->document, placed);
  // Undone and redone, the load is the same picture again and drops.
  ASSERT_TRUE(s->execute("place.load", file(20, 20, "third.png")));
  ASSERT_TRUE(s->execute("edit.undo", json::Object()));
  ASSERT_TRUE(s->execute("edit.redo", json::Object()));
  EXPECT_TRUE(cmd::file::place_drop(*s, {}));
}

// ---- Placing a page of a layout document ----

// Four pages: spread 0 one page with item 100; spread 1 two pages (the right one at x 600) with 202
// straddling into the left page's half, 200, 201 (straddling, centre on the right) and 204 on the
// right page and 203 hidden there; spread 2 one page holding only a hidden item. Paragraph styles
// Body and Caption, swatches Accent and accent.
Document layout_source() {
  using compose::test::shape_item;
  using compose::test::spread_of;
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  Item hidden = shape_item(203, {610, 300, 650, 340});
  hidden.hidden = true;
  Item only_hidden = shape_item(300, {10, 10, 20, 20});
  only_hidden.hidden = true;
  doc.spreads.push_back(share(spread_of(1, {shape_item(100, {10, 10, 50, 50})}, 1)));
  doc.spreads.push_back(share(spread_of(2,
                                        {shape_item(202, {500, 100, 640, 150}), shape_item(200, {620, 30, 660, 70}),
                                         shape_item(201, {550, 200, 700, 250}), std::move(hidden),
                                         shape_item(204, {700, 400, 720, 420})},
                                        2)));
  doc.spreads.push_back(share(spread_of(1, {std::move(only_hidden)}, 3)));
  styles::Styles& st = doc.styles_mut();
  st.paragraph.push_back({.name = "Body", .shortcut = "source"});
  st.paragraph.push_back({.name = "Caption", .shortcut = "source"});
  doc.swatches = swatch::default_swatches();
  doc.swatches.push_back(Swatch{.name = "Accent", .value = SwatchValue::Color{Color::rgb(1, 0, 0)}});
  doc.swatches.push_back(Swatch{.name = "accent", .value = SwatchValue::Color{Color::rgb(0, 1, 0)}});
  doc.next_id = 400;
  return doc;
}

Document layout_destination() {
  Document doc = test::text_document();
  doc.styles_mut().paragraph.push_back({.name = "Body", .shortcut = "destination"});
  doc.swatches.push_back(Swatch{.name = "Accent", .value = SwatchValue::Color{Color::rgb(0, 0, 1)}});
  return doc;
}

// Runs "file.place" as a command: the file argument {path} is read here, everything after reading
// is place_file's.
std::vector<CommandSpec> file_place_registry() {
  std::vector<CommandSpec> specs;
  CommandSpec place{"Cmd+D", "file.place", "Place…", {"File"}, "{path, ...}", checks::has_doc,
                    [](Session& s, const json::Value& params) -> EngineResult<json::Value> {
                      const std::string path = std::string(params.find("path")->as_string().value());
                      return cmd::file::place_file(s, params, file_of(file_bytes(path), path, path));
                    },
                    true, true};
  specs.push_back(std::move(place));
  for (const char* name : {"object.group", "object.ungroup"}) specs.push_back(*find_command(name));
  return specs;
}

std::string saved(const Document& doc, const char* name) { return scratch(name, format::save(doc).value()).string(); }

TEST(PlaceLayoutPage, PagesItemsAndGroups) {
  const std::string src = saved(layout_source(), "source.quorvel");
  const std::vector<CommandSpec> registry = file_place_registry();
  struct Case {
    std::string params;
    std::string result;  // the error, or "items N"
    std::vector<std::uint64_t> placed;  // source ids whose copies must exist (by their boxes)
  };
  const Case cases[] = {
      {"{}", "items 1", {100}},
      {R"({"layoutPage": 2})", "items 1", {202}},
      {R"({"layoutPage": 3})", "items 3", {200, 201, 204}},
      {R"({"layoutPage": 4})", "invalid parameters for `file.place`: page 4 has no objects", {}},
      {R"({"layoutPage": 0})", "invalid parameters for `file.place`: the document has 4 page(s)", {}},
      {R"({"layoutPage": 5})", "invalid parameters for `file.place`: the document has 4 page(s)", {}},
      {R"({"layoutPage": 3, "spread": 5})", "no spread Doc(5)", {}},
      {R"({"layoutPage": 3, "spread": "x"})",
       "invalid parameters for `file.place`: `spread` must be a non-negative integer or {kind: doc|parent, index}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    Session s(registry);
    s.prefs.smart_text_reflow = false;
    s.add_document(DocState(layout_destination(), std::nullopt));
    const DocPtr before = s.active_doc()->document;
    json::Value params = test::js(c.params);
    params = cmd::with_param(params, "path", json::Value(src));
    const EngineResult<json::Value> r = s.execute("file.place", params);
    if (!c.result.starts_with("items")) {
      EXPECT_EQ(text(r), c.result);
      EXPECT_EQ(s.active_doc()->document, before);
      EXPECT_TRUE(s.active_doc()->history.undo.empty());
      continue;
    }
    ASSERT_TRUE(r) << text(r);
    EXPECT_EQ("items " + std::to_string(num(r, "items")), c.result);
    const Document& doc = *s.active_doc()->document;
    const ItemId id{num(r, "id")};
    const Item* placed = doc.item(id);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(s.active_doc()->selection.items, std::vector<ItemId>{id});
    EXPECT_EQ(placed->content.kind() == Content::Kind::group, c.placed.size() > 1);
    // One undo step for the copy and the grouping, back to the document as it was.
    ASSERT_EQ(s.active_doc()->history.undo.size(), 1u);
    EXPECT_EQ(s.active_doc()->history.undo.back().label, "Place…");
    EXPECT_EQ(s.active_doc()->history.undo.back().document, before);
    EXPECT_TRUE(sound_and_saves(doc));
    // Styles: the destination's Body stays, Caption arrives; Accent keeps its blue, accent arrives.
    EXPECT_EQ(doc.styles_or_default().para("Body")->shortcut, "destination");
    ASSERT_NE(doc.styles_or_default().para("Caption"), nullptr);
    EXPECT_EQ(doc.swatch("Accent")->value, (SwatchValue{SwatchValue::Color{Color::rgb(0, 0, 1)}}));
    EXPECT_NE(doc.swatch("accent"), nullptr);
  }
  std::filesystem::remove(src);
}

TEST(PlaceLayoutPage, Offsets) {
  // Item 200 at (620, 30) on the right page (x 600) of the second spread: with item 204 and 201 it is
  // grouped; the group's members keep their places relative to the page.
  const std::string src = saved(layout_source(), "offsets.quorvel");
  const std::vector<CommandSpec> registry = file_place_registry();
  const std::pair<std::string, Point> cases[] = {
      {R"({"layoutPage": 3})", {20, 30}},
      {R"({"layoutPage": 3, "x": 100})", {20, 30}},
      {R"({"layoutPage": 3, "y": 100})", {20, 30}},
      {R"({"layoutPage": 3, "x": 100, "y": 50})", {120, 80}},
  };
  for (const auto& [params, corner] : cases) {
    SCOPED_TRACE(params);
    Session s(registry);
    s.prefs.smart_text_reflow = false;
    s.add_document(DocState(layout_destination(), std::nullopt));
    const EngineResult<json::Value> r = s.execute("file.place", cmd::with_param(test::js(params), "path", json::Value(src)));
    ASSERT_TRUE(r) << text(r);
    const Item* group = doc_of(s).item(ItemId{num(r, "id")});
    ASSERT_NE(group, nullptr);
    // The group spans 200, 201 and 204: from (550, 30) to (720, 420) on the source spread.
    const Rect b = group->bounds();
    EXPECT_NEAR(b.x0, corner.x - 70, 1e-9);
    EXPECT_NEAR(b.y0, corner.y, 1e-9);
    EXPECT_NEAR(b.x1, corner.x + 100, 1e-9);
    EXPECT_NEAR(b.y1, corner.y + 390, 1e-9);
  }
  std::filesystem::remove(src);
}

// The layout source with its first page holding one group nested `depth` levels deep.
Document deep_source(std::uint64_t depth) {
  Document deep = layout_source();
  Item inner = compose::test::shape_item(500, {10, 10, 20, 20});
  for (std::uint64_t i = 0; i < depth; ++i) inner = compose::test::group_of(501 + i, {std::move(inner)});
  Spread sp = *deep.spreads[0];
  sp.items = {share(std::move(inner))};
  deep.spreads[0] = share(std::move(sp));
  deep.next_id = 1000;
  return deep;
}

TEST(PlaceLayoutPage, DeepGroupsAndDamagedSources) {
  // Groups as deep as a document may nest (64 levels) place whole; the native reader refuses deeper
  // ones, so no source can bring more.
  const std::vector<std::uint8_t> bytes = format::save(deep_source(63)).value();
  auto s = session_on();
  const EngineResult<json::Value> r = cmd::file::place_layout_page(*s, {}, bytes, "deep.quorvel");
  EXPECT_EQ(num(r, "items"), 1u);
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  EXPECT_FALSE(format::save(deep_source(128)));

  const DocPtr before = s->active_doc()->document;
  for (std::size_t len : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    const EngineResult<json::Value> cut =
        cmd::file::place_layout_page(*s, {}, std::span(bytes.data(), len), "deep.quorvel");
    EXPECT_FALSE(cut) << len;
    EXPECT_EQ(s->active_doc()->document, before);
  }
  // The program's IDML reader, which every session has, refuses what is no package.
  EXPECT_EQ(text(cmd::file::place_layout_page(*s, {}, png(2, 2), "x.idml")),
            "invalid parameters for `file.place`: not an IDML package: invalid Zip archive: no central directory found");
  s->idml.reset();
  EXPECT_EQ(text(cmd::file::place_layout_page(*s, {}, png(2, 2), "x.idml")),
            "command `file.place` is not available right now: not available yet");
  PlaceRoads roads;
  roads.import_idml = [](std::span<const std::uint8_t>) -> std::expected<Document, std::string> {
    return std::unexpected("not an IDML package: no designmap.xml");
  };
  EXPECT_EQ(text(cmd::file::place_layout_page(*s, {}, png(2, 2), "x.idml", roads)),
            "invalid parameters for `file.place`: not an IDML package: no designmap.xml");
  // A native container named .idml places natively.
  EXPECT_EQ(num(cmd::file::place_layout_page(*s, {}, bytes, "deep.IDML", roads), "items"), 1u);
}

// ---- Snippets ----

// A clip document as the clipboard makes it: frames 10 and 11 showing one story, a rectangle 12.
Document hand_clip() {
  using compose::test::frame_item;
  using compose::test::shape_item;
  Document doc;
  doc.layers.emplace_back().id = LayerId{1};
  doc.spreads.push_back(share(compose::test::spread_of(
      1, {frame_item(10, 1, {10, 50, 60, 90}), frame_item(11, 1, {30, 20, 80, 40}), shape_item(12, {40, 60, 45, 70})})));
  compose::test::add_story(doc, compose::test::story_of(1, "Threaded text", {10, 11}));
  doc.styles_mut().paragraph.push_back({.name = "Caption", .shortcut = "clip"});
  doc.next_id = 20;
  return doc;
}

TEST(Snippets, BytesPassUnzipAndPlaceWhereTheyStood) {
  const EngineResult<std::vector<std::uint8_t>> bytes = cmd::file::snippet_bytes_of(hand_clip());
  ASSERT_TRUE(bytes);
  const auto path = scratch("clip.quorvel", *bytes);
  EXPECT_NE(shell("unzip -t '" + path.string() + "'").find("No errors detected"), std::string::npos);
  std::filesystem::remove(path);

  auto s = session_on(layout_destination());
  const EngineResult<json::Value> first = cmd::file::snippet_place_bytes(*s, {}, *bytes);
  const EngineResult<json::Value> second = cmd::file::snippet_place_bytes(*s, {}, *bytes);
  ASSERT_TRUE(first && second) << text(first) << text(second);
  const json::Array& a = *first->find("ids")->if_array();
  const json::Array& b = *second->find("ids")->if_array();
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_NE(a[0], b[0]);
  const Document& doc = doc_of(*s);
  expect_rect(doc.item(ItemId{*a[0].as_u64()})->bounds(), {10, 50, 60, 90}, "kept in place");
  expect_rect(doc.item(ItemId{*b[0].as_u64()})->bounds(), {10, 50, 60, 90}, "twice on top");
  // The two frames of one story arrive threaded to one new story.
  const TextFrame* t0 = doc.item(ItemId{*a[0].as_u64()})->content.text();
  const TextFrame* t1 = doc.item(ItemId{*a[1].as_u64()})->content.text();
  ASSERT_TRUE(t0 && t1);
  EXPECT_EQ(t0->story, t1->story);
  EXPECT_EQ(doc.story(t0->story)->frames, (std::vector<ItemId>{ItemId{*a[0].as_u64()}, ItemId{*a[1].as_u64()}}));
  EXPECT_EQ(doc.styles_or_default().para("Caption")->shortcut, "clip");
  EXPECT_EQ(s->active_doc()->selection.items.size(), 3u);
  EXPECT_TRUE(sound_and_saves(doc));
}

TEST(Snippets, CornerOffsetsAndEmptySnippets) {
  const std::vector<std::uint8_t> bytes = cmd::file::snippet_bytes_of(hand_clip()).value();
  struct Case {
    std::string params;
    Vec2 moved;
  };
  // The corner (10, 20) comes from two different items.
  const Case cases[] = {
      {R"({"x": 100, "y": 200})", {90, 180}},
      {R"({"x": 100})", {0, 0}},
      {R"({"x": 100, "y": "200"})", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    auto s = session_on();
    const EngineResult<json::Value> r = cmd::file::snippet_place_bytes(*s, test::js(c.params), bytes);
    ASSERT_TRUE(r) << text(r);
    const ItemId first{*(*r->find("ids")->if_array())[0].as_u64()};
    expect_rect(doc_of(*s).item(first)->bounds(), {10 + c.moved.x, 50 + c.moved.y, 60 + c.moved.x, 90 + c.moved.y},
                c.params.c_str());
  }
  // A document whose first spread is empty is an empty snippet, whatever later spreads hold.
  Document empty = hand_clip();
  empty.spreads.insert(empty.spreads.begin(), share(compose::test::spread_of(1, {}, 7)));
  auto s = session_on();
  const DocPtr before = s->active_doc()->document;
  const std::pair<std::vector<std::uint8_t>, std::string> failures[] = {
      {cmd::file::snippet_bytes_of(empty).value(), "invalid parameters for `snippet.place`: the snippet is empty"},
      {bytes_of("not a zip"), ""},
      {bytes, "no spread Doc(3)"},
  };
  for (const auto& [b, message] : failures) {
    const EngineResult<json::Value> r =
        cmd::file::snippet_place_bytes(*s, test::js(message.starts_with("no spread") ? R"({"spread": 3})" : "{}"), b);
    ASSERT_FALSE(r);
    if (!message.empty()) {
      EXPECT_EQ(r.error().message(), message);
    }
    EXPECT_EQ(s->active_doc()->document, before);
  }
}

TEST(Snippets, WriterFailureIsReportedNotEmpty) {
  // A document the model's check refuses is not written: the writer's text comes back.
  Document bad = hand_clip();
  bad.next_id = 1;  // below the ids in use
  const EngineResult<std::vector<std::uint8_t>> r = cmd::file::snippet_bytes_of(bad);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message().empty());
}

// "snippet.export" through the session: the selection (a group counting as one item) as Base64 or
// written in one rename; a snippet that cannot be written, or a path that cannot be, replaces nothing.
TEST(Snippets, ExportTheSelection) {
  using test::creation::run;
  auto s = session_on();
  ASSERT_EQ(run(*s, "selection.set", R"({"ids": [41, 20, 40]})"), "null");
  const DocPtr before = s->active_doc()->document;
  const std::size_t logged = s->command_log.size();

  const EngineResult<json::Value> inline_ = s->execute("snippet.export", test::js("{}"));
  ASSERT_TRUE(inline_) << text(inline_);
  ASSERT_EQ(inline_->if_object()->size(), 2u) << text(inline_);
  const std::vector<std::uint8_t> bytes = cmd::file::base64_decode(*inline_->find("base64")->as_string());
  EXPECT_EQ(num(inline_, "bytes"), bytes.size());
  EXPECT_EQ(cmd::file::snippet_bytes(*s).value(), bytes);

  const auto path = std::filesystem::temp_directory_path() / ("qv_place_" + std::to_string(::getpid()) + "_export.quorvel");
  std::filesystem::remove(path);
  const EngineResult<json::Value> written = s->execute("snippet.export", test::js(R"({"path": ")" + path.string() + R"("})"));
  ASSERT_TRUE(written) << text(written);
  EXPECT_EQ(text(written), R"({"bytes":)" + std::to_string(bytes.size()) + R"(,"items":3,"path":")" + path.string() + R"("})");
  EXPECT_EQ(file_bytes(path), bytes);
  EXPECT_NE(shell("unzip -t '" + path.string() + "'").find("No errors detected"), std::string::npos);
  // Exporting changes nothing and is neither an undo step nor recorded.
  EXPECT_EQ(s->active_doc()->document, before);
  EXPECT_TRUE(s->active_doc()->history.undo.empty());
  EXPECT_EQ(s->command_log.size(), logged);

  // The snippet places its copies where the exported items stood, the group with its members.
  auto other = session_on(layout_destination());
  const EngineResult<json::Value> placed = cmd::file::snippet_place_bytes(*other, {}, bytes);
  ASSERT_TRUE(placed) << text(placed);
  const json::Array& ids = *placed->find("ids")->if_array();
  ASSERT_EQ(ids.size(), 3u);
  const ItemId sources[] = {ItemId{41}, ItemId{20}, ItemId{40}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Item* copy = doc_of(*other).item(ItemId{*ids[i].as_u64()});
    ASSERT_NE(copy, nullptr);
    expect_rect(copy->bounds(), doc_of(*s).item(sources[i])->bounds(), "where it stood");
  }
  EXPECT_TRUE(sound_and_saves(doc_of(*other)));

  // Refusals and failures: the file at `path` keeps what it held.
  const std::vector<std::uint8_t> kept = bytes_of("kept");
  Document unwritable = test::text_document();
  unwritable.next_id = 1;  // below the ids in use: the writer refuses the clip
  const auto missing = path.parent_path() / "qv_no_such_folder" / "x.quorvel";
  const struct {
    std::string name;
    Document doc;
    std::string selection;
    std::string target;
    std::string error;
  } failures[] = {
      {"nothing selected", test::text_document(), "[]", path.string(),
       "command `snippet.export` is not available right now: nothing selected"},
      {"the writer refuses", unwritable, "[41]", path.string(), "next_id behind existing ids"},
      {"a missing folder", test::text_document(), "[41]", missing.string(), missing.string() + ": No such file or directory"},
      {"a folder", test::text_document(), "[41]", path.parent_path().string(), path.parent_path().string() + ": "},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    auto t = session_on(f.doc);
    if (f.selection != "[]") {
      ASSERT_EQ(run(*t, "selection.set", R"({"ids": )" + f.selection + "}"), "null");
    }
    scratch("export.quorvel", kept);
    const DocPtr unchanged = t->active_doc()->document;
    const EngineResult<json::Value> r = t->execute("snippet.export", test::js(R"({"path": ")" + f.target + R"("})"));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message().starts_with(f.error)) << r.error().message();
    EXPECT_FALSE(r.error().message().empty());
    EXPECT_EQ(file_bytes(path), kept);
    EXPECT_EQ(t->active_doc()->document, unchanged);
  }
  const EngineResult<std::vector<std::uint8_t>> none = cmd::file::snippet_bytes(Session());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no active document");
  std::filesystem::remove(path);
}

// The file argument of "file.place" as the command reads it: Base64 wins over `path` and leaves no
// link, a missing `name` is "image" while an empty one stays empty, a member of the wrong kind counts
// as absent, and no file at all asks the interface to pick one and answers null.
TEST(FilePlace, ReadingTheFileArgument) {
  const std::vector<std::uint8_t> pic = png(30, 20);
  const std::string b64 = cmd::file::base64_encode(pic);
  const auto path = scratch("read.png", pic);
  const std::string missing = "/nonexistent/qv_read.png";
  struct Case {
    std::string params;
    std::string result;  // "name|link" of the placed asset, "pick" for a request, else the error
  };
  const Case cases[] = {
      {R"({"base64": ")" + b64 + R"(", "name": "a.png", "path": ")" + missing + R"("})", "a.png|"},
      {R"({"base64": ")" + b64 + R"("})", "image|"},
      {R"({"base64": ")" + b64 + R"(", "name": ""})", "|"},
      {R"({"base64": ")" + b64 + R"(", "name": 7})", "image|"},
      {R"({"path": ")" + path.string() + R"("})", path.filename().string() + "|" + path.string()},
      {R"({"base64": 5, "path": ")" + path.string() + R"("})", path.filename().string() + "|" + path.string()},
      {R"({"path": ")" + missing + R"("})", missing + ": No such file or directory"},
      {"{}", "pick"},
      {R"({"base64": null, "path": 3, "name": "a.png"})", "pick"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.substr(0, 80));
    auto s = session_on();
    const DocPtr before = s->active_doc()->document;
    const EngineResult<json::Value> r = s->execute("file.place", test::js(c.params));
    if (c.result == "pick") {
      ASSERT_TRUE(r) << text(r);
      EXPECT_TRUE(r->is_null());
      ASSERT_EQ(s->ui_requests.size(), 1u);
      const auto* pick = std::get_if<tools::request::PickFile>(&s->ui_requests[0]);
      ASSERT_NE(pick, nullptr);
      EXPECT_EQ(pick->kind, "place");
      EXPECT_EQ(pick->params, json::Value(json::Object{}));
    } else if (!c.result.contains('|')) {
      EXPECT_EQ(text(r), c.result);
      EXPECT_TRUE(s->ui_requests.empty());
    } else {
      ASSERT_TRUE(r) << text(r);
      const Asset& a = **doc_of(*s).assets.get(AssetId{num(r, "asset")});
      EXPECT_EQ(a.name + "|" + a.link.value_or(""), c.result);
      EXPECT_EQ(*a.bytes, pic);
      ASSERT_EQ(s->active_doc()->history.undo.size(), 1u);
      EXPECT_EQ(s->active_doc()->history.undo.back().document, before);
      continue;
    }
    EXPECT_EQ(s->active_doc()->document, before);
    EXPECT_TRUE(s->active_doc()->history.undo.empty());
  }
  std::filesystem::remove(path);
}

TEST(FilePlace, RandomRunsKeepTheDocumentSound) {
  // Placing, loading, dropping and exporting through the session with random arguments: every
  // failure leaves the document as it was; after every step the document passes its check, and a
  // step that made an undo step is undone to the very document from before it and redone to the
  // one after it.
  const std::string snippet = cmd::file::base64_encode(cmd::file::snippet_bytes_of(hand_clip()).value());
  const std::string layout = cmd::file::base64_encode(format::save(layout_source()).value());
  const std::string pdf = cmd::file::base64_encode(gs_pdf());
  const std::string pic = cmd::file::base64_encode(png(30, 20));
  const char* values[] = {"0", "1", "3", "-5", "1e308", "2.5", "\"x\"", "null", "[1,2,3,4]", "41", "9999", "{}"};
  const auto start = [](std::uint32_t) { return session_on(); };
  const auto step = [&](Session&, std::mt19937& rng, int) -> std::optional<test::RandomCommand> {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    json::Object o;
    for (const char* key : {"x", "y", "width", "frame", "spread", "pdfPage", "layoutPage", "rect"}) {
      if (pick(3) == 0) o.insert_or_assign(key, test::js(values[pick(12)]));
    }
    if (pick(4) == 0) o.insert_or_assign("pdfCrop", json::Value(std::string(pick(2) ? "trim" : "Art")));
    const auto file = [&](const std::string& base64, const char* name) {
      o.insert_or_assign("base64", json::Value(base64));
      o.insert_or_assign("name", json::Value(std::string(name)));
    };
    std::string name = "file.place";
    switch (pick(6)) {
      case 0: file(pdf, "a.pdf"); break;
      case 1: file(pic, "a.png"); break;
      case 2: file(layout, "a.quorvel"); break;
      case 3: name = "snippet.place"; file(snippet, "s.quorvel"); break;
      case 4:
        if (pick(2)) {
          name = "place.load";
          file(pic, "a.png");
        } else {
          name = "place.drop";
        }
        break;
      default: name = "snippet.export"; break;
    }
    return test::RandomCommand{name, json::Value(std::move(o))};
  };
  test::random_command_runs({.seeds = 6, .steps = 30, .undo_redo_each = true}, start, step, {},
                            [](Session& s, const std::string& where) { EXPECT_TRUE(sound_and_saves(*s.active_doc()->document)) << where; });
}

// Photoshop files written by ImageMagick and EPS files (rectangles with Unix and with classic Mac OS
// line ends, a DOS EPS with epstool's TIFF preview, one the rectangles do not cover) placed by
// file.place through the program's own roads, exported by file.exportPdf and drawn by pdftoppm, look
// as the page renderer draws the page.
TEST(FilePlace, PhotoshopAndEpsPlaceExportAndDrawAsThePageShowsThem) {
  Session s;
  s.prefs.smart_text_reflow = false;
  ASSERT_TRUE(s.execute("file.new", test::js(R"({"width": 400, "height": 300, "pages": 1, "margins": 0})")));
  const auto dir = std::filesystem::temp_directory_path() / ("qv_place_psd_eps_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string gradient = "-size 90x60 gradient:'rgb(250,40,10)'-'rgb(5,90,240)' ";
  const std::string alpha = "\\( -size 90x60 gradient:white-black \\) -alpha off -compose CopyOpacity -composite ";
  const std::string rects = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 90 60\n%%EndComments\n"
                            "/rf {rectfill} bind def\n0.9 0.6 0.1 setrgbcolor 0 0 90 60 rf\n"
                            "0 0.5 0.4 0 setcmykcolor 10 10 40 30 rf\n0.25 setgray 60 35 20 20 rf\nshowpage\n%%EOF\n";
  std::string mac = rects;
  for (char& c : mac) {
    if (c == '\n') c = '\r';
  }
  std::ofstream(dir / "rects.eps", std::ios::binary) << rects;
  std::ofstream(dir / "mac.eps", std::ios::binary) << mac;
  std::ofstream(dir / "curve.eps", std::ios::binary)
      << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 90 60\n0 0 moveto 90 60 lineto stroke\n";
  const struct {
    const char* name;
    std::string make;
  } files[] = {
      {"rgb.psd", "convert " + gradient + "-depth 8 -compress RLE"},
      {"cmyk.psd", "convert " + gradient + "-colorspace CMYK -depth 8 -compress RLE"},
      {"gray16.psb", "convert " + gradient + "-colorspace Gray -depth 16 PSB:"},
      {"rgba.psd", "convert " + gradient + alpha + "-depth 8"},
      {"rects.eps", ""},
      {"mac.eps", ""},
      {"dos.eps", "epstool --add-tiff-preview --device tiff24nc '" + (dir / "rects.eps").string() + "' "},
      {"curve.eps", ""},
  };
  int i = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const auto path = dir / f.name;
    if (!f.make.empty()) shell(f.make + " '" + path.string() + "'");
    ASSERT_TRUE(std::filesystem::exists(path));
    // At 100 %, on whole points: a page pixel at 72 dpi is a pixel of the picture.
    const double x = 10 + (i % 3) * 130, y = 10 + (i / 3) * 95;
    ++i;
    // Else the graphic would go into the frame placed last, which is selected.
    ASSERT_TRUE(s.execute("edit.deselectAll", test::js("{}")));
    const EngineResult<json::Value> placed = s.execute(
        "file.place", test::js(R"({"path": ")" + path.string() + R"(", "x": )" + std::to_string(x) + R"(, "y": )" +
                               std::to_string(y) + R"(, "width": 90})"));
    ASSERT_TRUE(placed) << text(placed);
    const Graphic& g = graphic_of(s, num(placed, "id"));
    EXPECT_EQ(g.size, (Graphic::Size{90, 60}));
  }

  const Document& doc = *s.active_doc()->document;
  const EngineResult<json::Value> exported = s.execute("file.exportPdf", test::js("{}"));
  ASSERT_TRUE(exported) << text(exported);
  const json::Value* warnings = exported->find("warnings");
  ASSERT_TRUE(warnings && warnings->if_array());
  for (const json::Value& w : *warnings->if_array()) ADD_FAILURE() << "warning: " << w.as_string().value_or("?");
  const auto pdf = dir / "placed.pdf";
  const std::vector<std::uint8_t> bytes = cmd::file::base64_decode(*exported->find("base64")->as_string());
  std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  const std::string drawn = shell("pdftoppm -r 72 -singlefile '" + pdf.string() + "' '" + (dir / "poppler").string() + "'");
  ASSERT_EQ(drawn, "");

  Renderer renderer;
  renderer.threads = 0;
  compose::cache::Cache cache;
  const std::optional<Rendered> page = renderer.render_page(doc, cache, 0, false, 1, RenderOptions{.print_only = true});
  ASSERT_TRUE(page);
  const std::vector<std::uint8_t> png_bytes = page->to_png();
  std::ofstream(dir / "render.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png_bytes.data()), std::streamsize(png_bytes.size()));
  // Frame by frame, inside a 2-point margin: poppler smooths the pictures it draws (a sharp edge
  // becomes a pixel of each colour's blend, a right edge runs into the next column), the renderer
  // does not. The Photoshop pictures compare exactly; the edges of the EPS rectangles (220 pixels)
  // and the placeholder's thin lines stay below 7 % of a frame, where a missing rectangle (1200
  // pixels) or a wrong picture does not.
  for (int k = 0; k < i; ++k) {
    SCOPED_TRACE(files[k].name);
    const std::string crop = "[86x56+" + std::to_string(12 + (k % 3) * 130) + "+" + std::to_string(12 + (k / 3) * 95) + "]";
    const std::string ae = shell("compare -metric AE -fuzz 2% '" + (dir / "poppler.ppm").string() + crop + "' '" +
                                 (dir / "render.png").string() + crop + "' null:");
    ASSERT_FALSE(ae.empty());
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(ae.front()))) << ae;
    EXPECT_LT(std::strtol(ae.c_str(), nullptr, 10), std::string_view(files[k].name).ends_with(".eps") ? 340 : 1) << ae << ": " << dir;
  }
  std::error_code ec;
  if (!HasFailure()) std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace qv
