// The layer commands of placed PDFs, on frames showing the layered PDF that pdfTeX made with ocgx2
// (libs/render/tests/data/layers, with the script that made it), a PDF without layers from
// LibreOffice, and a PNG; qpdf's reading of the layered file is the reference for names and states.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/shared_library.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "file_fixture.hpp"
#include "engine/pdflayers/commands.hpp"
#include "format/container.hpp"
#include "geom/shapes.hpp"
#include "images/kinds.hpp"
#include "images/png_write.hpp"
#include "test/source_dir.hpp"

namespace qv::pdflayerstest {
namespace {

namespace fs = std::filesystem;
using filetest::put;
using filetest::shell;
using filetest::slurp;

fs::path layers_data(const char* name) { return fs::path(QV_SOURCE_DIR) / "libs/render/tests/data/layers" / name; }

class PdfLayersTest : public filetest::FileTest {
 protected:
  Document doc_ = test::pages_document(1, false);

  // Asset `id` holding `bytes`, shown by frame 100 + id.
  void graphic(std::uint64_t id, std::vector<std::uint8_t> bytes, std::string mime = "") {
    Asset a;
    a.id = AssetId{id};
    a.name = "file" + std::to_string(id);
    a.mime = mime.empty() ? std::string(images::mime(bytes)) : mime;
    a.bytes = share(std::move(bytes));
    doc_.assets.insert_or_assign(a.id, share(std::move(a)));
    Item item(ItemId{100 + id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 100, 100}));
    Graphic g;
    g.asset = AssetId{id};
    g.size = {100, 100};
    item.content = std::move(g);
    make_mut(doc_.spreads[0]).items.push_back(share(std::move(item)));
  }
  void text_frame(std::uint64_t id) {
    Item item(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({0, 0, 50, 50}));
    make_mut(doc_.spreads[0]).items.push_back(share(std::move(item)));
  }
  void open(std::vector<std::uint64_t> selected) {
    doc_.next_id = 1000;
    session_.add_document(DocState(doc_, std::nullopt));
    for (const std::uint64_t id : selected) session_.active_doc()->selection.items.push_back(ItemId{id});
  }
  const Item& item(std::uint64_t id) { return *session_.active_doc()->document->item(ItemId{id}); }
};

constexpr const char* kLatexLayers =
    R"([{"default":true,"name":"Art","visible":true},{"default":true,"name":"Notes","visible":true},)"
    R"({"default":true,"name":"Ébauche","visible":true},{"default":false,"name":"Hidden","visible":false},)"
    R"({"default":true,"name":"Légende","visible":true}])";

// Without the plugin that reads PDFs a layered file's list is an error naming the plugin and where it
// was looked for, not an empty list. In a child process of its own: a plugin once opened stays open.
TEST_F(PdfLayersTest, MissingPluginIsNamedNotAnEmptyList) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shared_library::detail::set_plugin_dir("/nonexistent/qv-plugins");
        graphic(1, slurp(layers_data("latex_layers.pdf")));
        open({101});
        const std::string said = run("object.pdfLayers", "{}");
        std::exit(said.find("/nonexistent/qv-plugins/libqv_pdf_reader_door.so") != std::string::npos ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "libqv_pdf_reader_door\\.so could not be loaded");
}

TEST_F(PdfLayersTest, HiddenListsDecideVisibility) {
  graphic(1, slurp(layers_data("latex_layers.pdf")));
  open({101});
  EXPECT_EQ(run("object.pdfLayers", "{}"), kLatexLayers);
  EXPECT_EQ(run("object.layerOptions", R"({"hidden": ["Notes"]})"), R"({"hidden":["Notes"]})");
  EXPECT_EQ(item(101).pdf_hidden_layers, std::vector<std::string>{"Notes"});
  EXPECT_EQ(run("object.pdfLayers", "{}"),
            R"([{"default":true,"name":"Art","visible":true},{"default":true,"name":"Notes","visible":false},)"
            R"({"default":true,"name":"Ébauche","visible":true},{"default":false,"name":"Hidden","visible":true},)"
            R"({"default":true,"name":"Légende","visible":true}])");
  EXPECT_EQ(session_.active_doc()->history.undo.back().label, "Object Layer Options…");
  EXPECT_EQ(run("object.layerOptions", R"({"hidden": []})"), R"({"hidden":[]})");
  EXPECT_EQ(run("object.pdfLayers", "{}"), kLatexLayers);
  EXPECT_EQ(run("object.layerOptions", R"({"hidden": ["A", 3, null]})"), R"({"hidden":["A"]})");
  EXPECT_EQ(item(101).pdf_hidden_layers, std::vector<std::string>{"A"});
  EXPECT_EQ(run("object.layerOptions", R"({"hidden": "Notes"})"), R"({"hidden":[]})");
}

// The layer names and default states qpdf reads from the file's /OCProperties are the ones listed
// (qpdf shows a name written as UTF-8 without a byte-order mark in PDFDocEncoding; the script reads
// such a name back as UTF-8).
TEST_F(PdfLayersTest, AgreesWithQpdf) {
  const fs::path pdf = layers_data("latex_layers.pdf");
  graphic(1, slurp(pdf));
  open({101});
  put(dir_ / "ocg.py", std::string(R"(import json, sys
o = json.load(sys.stdin)['objects']
def get(v): return o[v] if isinstance(v, str) and v.endswith(' R') else v
oc = get(get(get(o['trailer']['/Root']))['/OCProperties'])
d = get(oc['/D'])
off, on = set(get(d.get('/OFF', []))), set(get(d.get('/ON', [])))
for r in get(oc['/OCGs']):
    name = get(r)['/Name']
    try: name = name.encode('latin-1').decode('utf-8')
    except Exception: pass
    shown = (r in on) if d.get('/BaseState', '/ON') == '/OFF' else (r not in off)
    print(name + '\t' + ('true' if shown else 'false'))
)"));
  const std::string want =
      shell("qpdf --json=1 --json-key=objects '" + pdf.string() + "' | python3 '" + (dir_ / "ocg.py").string() + "'");
  std::string got;
  const json::Value layers = value("object.pdfLayers", "{}");
  for (const json::Value& layer : *layers.if_array()) {
    got += std::string(*layer.find("name")->as_string()) + "\t" + (*layer.find("default")->as_bool() ? "true" : "false") + "\n";
  }
  EXPECT_EQ(got, want);
  EXPECT_NE(want.find("Hidden\tfalse"), std::string::npos);
}

TEST_F(PdfLayersTest, PdfWithoutLayersAndOtherFrames) {
  graphic(1, slurp(layers_data("writer_a4.pdf")), "image/png");  // the bytes decide, not the type
  std::vector<std::uint8_t> rgba(16, 9);
  graphic(2, *images::encode_png(rgba, 2, 2), "application/pdf");
  text_frame(300);
  open({101, 300});
  EXPECT_EQ(run("object.pdfLayers", "{}"), "[]");
  EXPECT_EQ(run("object.layerOptions", R"({"hidden": ["Notes"]})"), R"({"hidden":["Notes"]})");
  EXPECT_EQ(item(101).pdf_hidden_layers, std::vector<std::string>{"Notes"});
  EXPECT_EQ(item(300).pdf_hidden_layers, std::vector<std::string>{"Notes"});
  EXPECT_EQ(run("object.pdfLayers", R"({"id": 102})"), "invalid parameters for `object.pdfLayers`: not a placed PDF");
  EXPECT_EQ(run("object.pdfLayers", R"({"id": 300})"), "invalid parameters for `object.pdfLayers`: not a placed PDF");
  EXPECT_EQ(run("object.pdfLayers", R"({"id": 999})"), "invalid parameters for `object.pdfLayers`: not a placed PDF");
  // An id as a text or a negative number is passed over for the selection (its first item, 101).
  EXPECT_EQ(run("object.pdfLayers", R"({"id": "102"})"), "[]");
  EXPECT_EQ(run("object.pdfLayers", R"({"id": -2})"), "[]");
  const std::vector<std::uint8_t> before = *format::save(*session_.active_doc()->document);
  EXPECT_EQ(run("object.layerOptions", R"({"ids": [102, 300], "hidden": ["X"]})"),
            "invalid parameters for `object.layerOptions`: select a placed PDF");
  EXPECT_TRUE(*format::save(*session_.active_doc()->document) == before);
  // An `id` stands in for a selection: the command is given its one target.
  session_.active_doc()->selection.items.clear();
  EXPECT_EQ(run("object.pdfLayers", R"({"id": 101})"), "[]");
  EXPECT_EQ(*cmd::pdflayers::layers(session_, test::js(R"({"id": 101})")), test::js("[]"));
  EXPECT_EQ(cmd::pdflayers::layers(session_, test::js(R"({"id": "101"})")).error().message(),
            "invalid parameters for `object.pdfLayers`: no selection");
}

// Ten thousand hidden names: stored in order, compared through a set.
TEST_F(PdfLayersTest, LongHiddenList) {
  graphic(1, slurp(layers_data("latex_layers.pdf")));
  open({101});
  json::Array names;
  for (int i = 0; i < 10000; ++i) names.push_back(json::Value("layer " + std::to_string(i)));
  names.push_back(json::Value("Art"));
  json::Object params;
  params.insert_or_assign("hidden", json::Value(std::move(names)));
  ASSERT_TRUE(session_.execute("object.layerOptions", json::Value(std::move(params))));
  EXPECT_EQ(item(101).pdf_hidden_layers.size(), 10001u);
  const json::Value layers = value("object.pdfLayers", "{}");
  EXPECT_EQ(*(*layers.if_array())[0].find("visible")->as_bool(), false);
  EXPECT_EQ(*(*layers.if_array())[3].find("visible")->as_bool(), true);
  ASSERT_TRUE(session_.execute("edit.undo", test::js("{}")));
  EXPECT_TRUE(item(101).pdf_hidden_layers.empty());
}

}  // namespace
}  // namespace qv::pdflayerstest
