/*
 * Checks how the importer turns placed images, EPS and PDF elements into a Graphic and the Asset
 * it points to. Placing wraps an importer whose resolver looks in a map and records the paths it
 * is asked for, so a test sees both the result and the calls behind it. image() writes the XML of
 * one linked element, and place() wraps that in a rectangle and imports it. The last test runs the
 * full circle instead: it builds a document, exports it with the picture embedded or linked, and
 * expects the same graphic and asset back.
 */
#include <gtest/gtest.h>

#include <map>

#include "doc/new_document.hpp"
#include "geom/shapes.hpp"
#include "idml/export.hpp"
#include "idml/importer.hpp"
#include "idml/package.hpp"
#include "idml/tests/import_fixture.hpp"

namespace qv::idml {
namespace {

using testing::element;

// The first 24 bytes of a PNG of `w` by `h` pixels: enough for its type and size.
std::vector<std::uint8_t> png_header(std::uint32_t w, std::uint32_t h) {
  // The signature, the IHDR length of 13 and the chunk's name make 16 bytes; the two sizes below
  // bring them to 24.
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h}) {
    // The high byte goes first, as PNG wants it: 300 becomes 0, 0, 1, 44.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  return b;
}

// An importer with one layer whose resolver serves `files` and counts its calls.
struct Placing {
  // Looked up at the time of each call, so a test can fill it after the importer is built.
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::string> asked;
  // The resolver keeps `this`, so a copied or moved Placing would go on using the maps of the
  // first one. Keep each as a local that stays where it was made.
  Importer im{[this](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
    // Recorded before the lookup, so that paths not found are counted too.
    asked.emplace_back(path);
    const auto it = files.find(std::string(path));
    if (it == files.end()) return std::nullopt;
    return it->second;
  }};

  Placing() {
    Layer l;
    // The id comes from the importer itself, so it cannot clash with those given to items later.
    l.id = im.new_id_of<LayerId>();
    im.layers.push_back(l);
  }

  // The graphic of a rectangle holding `graphic`, with the frame's own extra children.
  Graphic place(const std::string& graphic, const std::string& frame_extra = "") {
    // The identity as parent transform means that positions in the result come from the XML alone.
    const auto it = im.item(element("<Rectangle Self='r'>" + frame_extra + graphic + "</Rectangle>"), Affine::identity());
    EXPECT_TRUE(it);
    // GoogleTest's ASSERT macros need a function returning void, so the failure is recorded by
    // hand and an empty Graphic is returned.
    if (!it || !(*it)->content.graphic()) {
      ADD_FAILURE() << "no graphic";
      return {};
    }
    // Returned by value, because the imported item goes away with `it`.
    return *(*it)->content.graphic();
  }
  // `g` must come from place() on this same object, as its id is looked up in this importer and
  // expected to be there.
  const Asset& asset(const Graphic& g) { return *im.assets.find(g.asset)->second; }
};

// `extra` lands inside the start tag, so it holds attributes. The bounds are 72 by 144 points, one
// inch by two, which keeps resolution sums simple.
std::string image(const std::string& uri, const std::string& extra = "", const std::string& kind = "Image",
                  const std::string& format = "") {
  return "<" + kind + " " + extra + "><Properties><GraphicBounds Left='0' Top='0' Right='72' Bottom='144'/></Properties>" +
         "<Link LinkResourceURI='" + uri + "' LinkResourceFormat='" + format + "'/></" + kind + ">";
}

TEST(IdmlPlaced, LinkPathsNamesAndLinks) {
  // The path is what the resolver must be asked for. Escapes are decoded, and the slash before a
  // drive letter goes. A relative path is still asked for but not kept as a link. A path ending in
  // a separator leaves no file name, so the asset is called image.
  const struct {
    const char* uri;
    std::string path;
    std::string name;
    std::optional<std::string> link;
  } cases[] = {
      {"file:///Users/a/b%20c.jpg", "/Users/a/b c.jpg", "b c.jpg", "/Users/a/b c.jpg"},
      {"file:/C:/img/x.png", "C:/img/x.png", "x.png", "C:/img/x.png"},
      {"file:x.png", "x.png", "x.png", std::nullopt},
      {"file:C:\\art\\", "C:\\art\\", "image", "C:\\art\\"},
  };
  for (const auto& c : cases) {
    // A new importer for each case, so that `asked` holds this case's path alone.
    Placing p;
    const Graphic g = p.place(image(c.uri));
    EXPECT_EQ(p.asked, std::vector<std::string>{c.path}) << c.uri;
    EXPECT_EQ(p.asset(g).name, c.name) << c.uri;
    EXPECT_EQ(p.asset(g).link, c.link) << c.uri;
    // No file is served, yet the graphic and its asset are still made, without bytes.
    EXPECT_FALSE(p.asset(g).has_bytes()) << c.uri;
  }
}

TEST(IdmlPlaced, EmbeddedBytesComeFirstAndReadLinksAreReadOnce) {
  Placing p;
  // The served file is 30 by 40 pixels and the embedded one 5 by 6, so the pixel size tells which
  // source was used.
  p.files["/a/x.png"] = png_header(30, 40);
  const std::vector<std::uint8_t> embedded = png_header(5, 6);
  const std::string contents = "<Properties><Contents><![CDATA[" + base64_encode(embedded) + "]]></Contents>"
                               "<GraphicBounds Right='10' Bottom='20'/></Properties>";
  const Graphic e = p.place("<Image>" + contents + "<Link LinkResourceURI='file:/a/x.png'/></Image>");
  EXPECT_TRUE(p.asked.empty()) << "embedded bytes never call the resolver";
  EXPECT_EQ(*p.asset(e).bytes, embedded);
  EXPECT_EQ(p.asset(e).pixels, std::make_pair(5u, 6u));
  EXPECT_EQ(p.asset(e).mime, "image/png");

  const Graphic first = p.place(image("file:/a/x.png"));
  // Taken between the two calls, so that the ids used by the second one can be counted.
  const std::uint64_t ids = p.im.next_id;
  const Graphic second = p.place(image("file:/a/x.png"));
  EXPECT_EQ(p.asked.size(), 1u);
  EXPECT_EQ(first.asset, second.asset);
  EXPECT_EQ(p.im.next_id, ids + 1) << "only the second frame's own id";
  EXPECT_EQ(p.asset(first).pixels, std::make_pair(30u, 40u));
  // One asset for the embedded picture and one for the linked file, shared by both frames.
  EXPECT_EQ(p.im.assets.size(), 2u);

  // Missing links are asked again each time, and the same missing file is one asset.
  const Graphic m1 = p.place(image("file:/a/gone.tif"));
  const Graphic m2 = p.place(image("file:/a/gone.tif"));
  // One call for x.png and two for gone.tif.
  EXPECT_EQ(p.asked.size(), 3u);
  EXPECT_EQ(m1.asset, m2.asset);
}

TEST(IdmlPlaced, TypesAndSizesOfUnreadableLinks) {
  // Nothing can be read here, so type and size have to come from the XML. TIFF in the format wins
  // over a PDF element, a PDF element wins over an EPS format, and a type that is not known falls
  // back to image/png. The size is the bounds in inches times the resolution: 72 / 72 * 300 = 300
  // and 144 / 72 * 300 = 600. It needs both numbers of ActualPpi.
  const struct {
    const char* name;
    std::string graphic;
    const char* mime;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixels;
  } cases[] = {
      {"EPS of no known format", image("file:/a/x.eps", "", "EPS", "$ID/EPS"), "image/png", std::nullopt},
      {"PDF element", image("file:/a/x.eps", "", "PDF", "$ID/EPS"), "application/pdf", std::nullopt},
      {"JPEG format", image("file:/a/x", "", "Image", "$ID/JPEG"), "image/jpeg", std::nullopt},
      {"TIFF before PDF", image("file:/a/x", "", "PDF", "TIFF PDF"), "image/tiff", std::nullopt},
      {"GIF", image("file:/a/x", "", "Image", "GIF"), "image/gif", std::nullopt},
      {"resolution", image("file:/a/x", "ActualPpi='300 300'"), "image/png", std::make_pair(300u, 600u)},
      {"resolution of one number", image("file:/a/x", "ActualPpi='300'"), "image/png", std::nullopt},
  };
  for (const auto& c : cases) {
    Placing p;
    const Graphic g = p.place(c.graphic);
    EXPECT_EQ(p.asset(g).mime, c.mime) << c.name;
    EXPECT_EQ(p.asset(g).pixels, c.pixels) << c.name;
  }
}

TEST(IdmlPlaced, TransformBoundsAndFitting) {
  Placing p;
  const Graphic g = p.place(
      "<Image ItemTransform='1 0 0 1 10 20'><Properties><GraphicBounds Left='5' Top='7' Right='25' Bottom='-3'/>"
      "</Properties></Image>");
  // The bounds' corner is carried into the transform: 10 + 5 = 15 and 20 + 7 = 27.
  EXPECT_EQ(g.xf, (Affine{1, 0, 0, 1, 15, 27}));
  // The bottom lies above the top, so the height is the absolute difference of -3 and 7.
  EXPECT_EQ(g.size, (Graphic::Size{20, 10}));
  EXPECT_EQ(g.fit_align, 4);
  EXPECT_EQ(g.auto_fit, Fitting::none);
  EXPECT_EQ(g.crop, qv::Sides{});
  EXPECT_EQ(p.asset(g).name, "image");

  // Only the exact word true turns fitting on, so True gives none even with a fitting named. With
  // fitting on but none named, fillProportionally is used.
  const struct {
    const char* fitting;
    Fitting want;
  } fits[] = {
      {"AutoFit='true' FittingOnEmptyFrame='FillProportionally'", Fitting::fillProportionally},
      {"AutoFit='true' FittingOnEmptyFrame='Proportionally'", Fitting::fitProportionally},
      {"AutoFit='true' FittingOnEmptyFrame='ContentToFrame'", Fitting::fitContentToFrame},
      {"AutoFit='true' FittingOnEmptyFrame='CenterContent'", Fitting::centerContent},
      {"AutoFit='true'", Fitting::fillProportionally},
      {"AutoFit='True' FittingOnEmptyFrame='CenterContent'", Fitting::none},
  };
  for (const auto& f : fits) {
    const Graphic fit = p.place("<Image/>", std::string("<FrameFittingOption TopCrop='1' LeftCrop='2' BottomCrop='3' "
                                                        "RightCrop='-4' FittingAlignment='TopLeftAnchor' ") +
                                                f.fitting + "/>");
    EXPECT_EQ(fit.auto_fit, f.want) << f.fitting;
    // The order of Sides is top, left, bottom, right, and the negative crop is kept. Crops and
    // alignment are read even in the last case, where fitting is off.
    EXPECT_EQ(fit.crop, (qv::Sides{1, 2, 3, -4})) << f.fitting;
    EXPECT_EQ(fit.fit_align, 0) << f.fitting;
  }

  // A text frame's fitting options are no graphic's.
  const auto frame = p.im.item(element("<TextFrame><FrameFittingOption AutoFit='true'/></TextFrame>"), Affine::identity());
  ASSERT_TRUE(frame);
  EXPECT_TRUE((*frame)->content.text());
}

TEST(IdmlPlaced, ComeBackFromAnExportedDocumentEmbeddedOrLinked) {
  NewDocument nd;
  Document doc = Document::new_(nd);
  Asset a;
  a.id = AssetId{ids::take(doc.next_id)};
  a.name = "photo.png";
  a.mime = "image/png";
  a.link = "/pictures/photo.png";
  a.pixels = std::make_pair(300u, 150u);
  // The bytes state the same type and size as the fields above, so the asset compares equal
  // whether the importer takes these from the file or from the XML.
  a.bytes = share(png_header(300, 150));
  doc.assets.insert_or_assign(a.id, share(a));
  Item frame(ItemId{ids::take(doc.next_id)}, doc.layers.front().id, Shape::rectangle, shapes::rectangle(Rect{0, 0, 144, 72}));
  frame.xf = Affine::translate(100, 200);
  Graphic g;
  g.asset = a.id;
  g.size = {144, 72};
  // Scale and offset both differ from the identity, and the frame is moved as well, so that a
  // transform lost or applied twice would show.
  g.xf = Affine{0.5, 0, 0, 0.5, 10, 20};
  frame.content = g;
  ASSERT_TRUE(doc.insert_item(SpreadRef::doc(0), std::move(frame)));
  // The document must be valid before the export, so that later failures point to the round trip.
  ASSERT_TRUE(doc.check());

  for (const bool embed : {true, false}) {
    auto bytes = export_idml_with(doc, embed);
    ASSERT_TRUE(bytes) << bytes.error();
    std::vector<std::string> asked;
    // Serves the same picture for any path; a wrong path shows up in `asked`.
    LinkResolver resolve = [&](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
      asked.emplace_back(path);
      return png_header(300, 150);
    };
    auto back = import::import_idml_report(*bytes, resolve);
    ASSERT_TRUE(back) << back.error().display();
    const Document& got = back->document;
    // An embedded picture must never reach the resolver, and a linked one must ask for its stored
    // path exactly once.
    EXPECT_EQ(asked, embed ? std::vector<std::string>{} : std::vector<std::string>{"/pictures/photo.png"});
    ASSERT_EQ(got.spreads[0]->items.size(), 1u);
    const Graphic* have = got.spreads[0]->items[0]->content.graphic();
    ASSERT_NE(have, nullptr) << embed;
    EXPECT_EQ(have->size, g.size) << embed;
    EXPECT_EQ(have->xf, g.xf) << embed;
    ASSERT_EQ(got.assets.size(), 1u);
    const Asset& back_asset = *got.assets.begin()->second;
    EXPECT_EQ(back_asset.name, a.name) << embed;
    EXPECT_EQ(back_asset.link, a.link) << embed;
    EXPECT_EQ(back_asset.mime, a.mime) << embed;
    EXPECT_EQ(back_asset.pixels, a.pixels) << embed;
    // Compares the contents, since the imported asset holds its own copy of the bytes.
    EXPECT_EQ(*back_asset.bytes, *a.bytes) << embed;
  }
}

}  // namespace
}  // namespace qv::idml
