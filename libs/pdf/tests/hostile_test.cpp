// What callers may hand the writer by mistake or from damaged documents: values that are not
// finite or do not fit a float, a very deep stack, names of every byte value, and the colours a
// PDF/A-2b file may not hold. Each gives a valid file or a clear error.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "pdf_test_util.hpp"
#include "base/tests/tool_util.hpp"

namespace qv::pdf {
namespace {

// Each test builds a document through the writer's public calls, lets the page go out of scope,
// then finishes the document and inspects the result. A refused value shows up as an error from
// `finish()`, not at the drawing call, so the drawing lines carry few checks of their own.
// Accepted files are judged twice: by the external `qpdf` tool, and by searching the bytes or
// reading objects back through the qpdf library.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// qpdf's report on the file: empty when it checks clean.
std::string hostile_test_qpdf_check(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  // Files go to the shared temporary directory under the given name, so a second call with the
  // same name overwrites the first file.
  const std::string path = (test::temp_dir() / name).string();
  test::write_file(path, bytes);
  const std::string report = test::run("qpdf --check " + path);
  // Success is recognised by qpdf's own sentence. Anything else, including no output because the
  // tool did not run, must not pass unnoticed: the report is returned, and comparing it with ""
  // prints it in the failure.
  return report.find("No syntax or stream encoding errors found") != std::string::npos ? "" : report;
}

// Lines of the file that are exactly "q" and exactly "Q".
std::pair<int, int> hostile_test_saves(const std::string& file) {
  int q = 0, big_q = 0;
  // A match starts at a newline and the search moves on by one character only, so the newline that
  // ends one match can begin the next: "\nq\nq\n" counts as two. An operator on the very first
  // line, with no newline before it, is not counted.
  for (std::size_t at = 0; (at = file.find('\n', at)) != std::string::npos; ++at) {
    if (file.compare(at, 3, "\nq\n") == 0) ++q;
    if (file.compare(at, 3, "\nQ\n") == 0) ++big_q;
  }
  return {q, big_q};
}

TEST(PdfHostile, NothingNonFiniteReachesTheBytes) {
  // The last two are finite doubles beyond a float's range of about 3.4e38, so they test what
  // `to_f32` makes of them. The path builder below is expected to reject all five values.
  const float bad[] = {kNan, kInf, -kInf, to_f32(1e39), to_f32(-1e300)};
  for (float v : bad) {
    // Uncompressed, so the text searches further down can see the operators in the page contents.
    Document doc(Settings{.compress = false});
    {
      Page page = doc.start_page({.width = 100, .height = 100, .trim = Rect{0, 0, v, 10}, .bleed = Rect{v, 0, 1, 1}});
      Surface& s = page.surface();
      const Path square = *Path::from_rect({10, 10, 50, 50});
      for (int slot = 0; slot < 6; ++slot) {
        Transform t = Transform::translate(1, 2);
        (&t.a)[slot] = v;
        s.push_transform(t);
        s.fill_path(square, Fill{Color{Gray{0}}});
        // The pop is made whether or not the transform was usable: a push with a bad value still
        // counts as a level, and `depth()` must be back at 0 at the end of the page.
        s.pop();
      }
      s.push_opacity(v);
      s.fill_path(square, Fill{Color{Gray{0}}, v});
      s.pop();
      PathBuilder b;
      b.move_to({0, 0});
      b.line_to({v, 1});
      EXPECT_FALSE(b.finish());
      Stroke st;
      for (int slot = 0; slot < 5; ++slot) {
        // Start from a fresh stroke each time, so that exactly one field is bad. The dash has to
        // be set again too, since slots 2 and 3 write through it.
        st = Stroke{};
        st.dash = Dash{{2, 2}, 0};
        if (slot == 0) st.width = v;
        if (slot == 1) st.miter_limit = v;
        if (slot == 2) st.dash->array[1] = v;
        if (slot == 3) st.dash->phase = v;
        if (slot == 4) st.opacity = v;
        s.stroke_path(square, st);
      }
      LinearGradient lin{{0, 0}, {100, 0}, {{0, Rgb{255, 0, 0}, 1}, {1, Rgb{0, 0, 255}, 1}}};
      for (int slot = 0; slot < 4; ++slot) {
        // Work on a copy: `lin` itself must stay valid for the huge fill at the end of the page.
        LinearGradient g = lin;
        if (slot == 0) g.p1.x = v;
        if (slot == 1) g.stops[0].offset = v;
        if (slot == 2) g.stops[1].opacity = v;
        if (slot == 3) g.p0.y = v;
        s.fill_path(square, Fill{g});
      }
      RadialGradient rad{{50, 50}, 0, {50, 50}, v, {{0, Gray{0}, 1}, {1, Gray{255}, 1}}};
      s.fill_path(square, Fill{rad});
      // Finite but huge: every operand is a float that reads back, and boxes stay finite.
      s.push_transform(Transform{3e38f, 0, 0, 3e38f, 0, 0});
      s.push_isolated();
      // A corner at 3e38 under a scale of 3e38 lies at 9e76, far past the largest float, so the
      // overflow arises only when the two are multiplied.
      s.fill_path(*Path::from_rect({-3e38f, -3e38f, 3e38f, 3e38f}), Fill{lin});
      s.pop();
      s.pop();
      EXPECT_EQ(s.depth(), 0u);
    }
    auto bytes = std::move(doc).finish();
    ASSERT_TRUE(bytes) << bytes.error().message;
    const std::string file = readback::as_text(*bytes);
    // Up to the metadata, whose document identifier (a hash of the file) may hold "e-" by chance.
    const std::string written = file.substr(0, file.find("<?xpacket"));
    // PDF numbers have no exponent form, so "e+" or "e-" would betray a float printed as 1e+38.
    // The search is case-sensitive, which keeps the "/Info" key from matching "inf".
    for (const char* word : {"nan", "inf", "e+", "e-"}) EXPECT_EQ(written.find(word), std::string::npos) << word;
    const auto [q, big_q] = hostile_test_saves(file);
    // Equal totals show that no save is left open over the whole file, not that each pair nests
    // properly; the qpdf check below covers the syntax.
    EXPECT_EQ(q, big_q);
    // A box with one bad coordinate is left out whole, not repaired: trim had it in its third
    // number, bleed in its first.
    EXPECT_EQ(file.find("/TrimBox"), std::string::npos);
    EXPECT_EQ(file.find("/BleedBox"), std::string::npos);
    EXPECT_EQ(hostile_test_qpdf_check(*bytes, "nonfinite.pdf"), "");
  }
}

TEST(PdfHostile, AHundredThousandDeepPushStack) {
  constexpr int kDepth = 100000;
  Document doc;
  {
    Page page = doc.start_page({.width = 100, .height = 100});
    Surface& s = page.surface();
    const Path square = *Path::from_rect({1, 1, 2, 2});
    // Groups are forms of their own: one level in a thousand is a group, so checking the file
    // stays quick, and the nesting is still a hundred thousand levels of q.
    for (int i = 0; i < kDepth; ++i) {
      // Over the full depth this gives 100 opacity levels and 100 isolated ones; the other 99,800
      // are transforms, clips and blend modes in turn.
      if (i % 1000 == 0) {
        s.push_opacity(0.99f);
      } else if (i % 1000 == 500) {
        s.push_isolated();
      } else {
        switch (i % 3) {
          // The shift is tiny because it adds up: some 33,000 of these move the origin by about 33
          // units, still within the page width of 100.
          case 0: s.push_transform(Transform::translate(0.001f, 0)); break;
          case 1: s.push_clip(square, FillRule::NonZero); break;
          case 2: s.push_blend_mode(BlendMode::Screen); break;
        }
      }
    }
    s.fill_path(square, Fill{Color{Rgb{1, 2, 3}}});
    // Every kind of push counts as one level, so a single loop of pops can undo them all.
    EXPECT_EQ(s.depth(), std::size_t(kDepth));
    for (int i = 0; i < kDepth; ++i) s.pop();
  }
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(hostile_test_qpdf_check(*bytes, "deep.pdf"), "");
}

TEST(PdfHostile, ColorantNamesOfEveryByteValue) {
  std::string all;
  // Starts at 1 because a NUL is refused, as the end of this test shows. The counter is an int: an
  // 8-bit one would wrap before reaching 256 and never end the loop.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<std::uint8_t> bytes;
  {
    Document doc;
    {
      Page page = doc.start_page({.width = 100, .height = 100});
      const Path square = *Path::from_rect({1, 1, 2, 2});
      for (int b = 1; b < 256; ++b) {
        page.surface().fill_path(square, Fill{Color{Spot{std::string(1, char(b)), Rgb{1, 2, 3}, 255}}});
      }
      // The 256th distinct spot colour, after the 255 single-byte ones, hence /C255 below.
      page.surface().fill_path(square, Fill{Color{Spot{all, Gray{7}, 9}}});
    }
    auto written = std::move(doc).finish();
    ASSERT_TRUE(written) << written.error().message;
    bytes = *written;
  }
  EXPECT_EQ(hostile_test_qpdf_check(bytes, "names.pdf"), "");
  auto q = readback::open_qpdf(bytes);
  QPDFObjectHandle spaces =
      QPDFPageDocumentHelper(*q).getAllPages().at(0).getObjectHandle().getKey("/Resources").getKey("/ColorSpace");
  for (int b = 1; b < 256; ++b) {
    // Colour spaces are numbered from 0 in order of first use, while the bytes start at 1: "A",
    // byte 65, is found under /C64. Item 1 of a Separation array is the colorant name, which qpdf
    // gives back with its # escapes decoded.
    EXPECT_EQ(spaces.getKey("/C" + std::to_string(b - 1)).getArrayItem(1).getName(), "/" + std::string(1, char(b))) << b;
  }
  EXPECT_EQ(spaces.getKey("/C255").getArrayItem(1).getName(), "/" + all);

  Document doc;
  {
    Page page = doc.start_page({.width = 100, .height = 100});
    // The explicit length keeps the NUL; built from the bare literal, the string would end at "a"
    // and be accepted.
    page.surface().fill_path(*Path::from_rect({1, 1, 2, 2}), Fill{Color{Spot{std::string("a\0b", 3), Gray{0}, 255}}});
  }
  auto refused = std::move(doc).finish();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "a spot colour name holds a NUL byte, which a PDF name cannot");
}

TEST(PdfHostile, PdfA2bOutputIntentAndRefusedColours) {
  const std::vector<std::uint8_t> srgb = test::read_file("/usr/share/color/icc/sRGB.icc");
  // An ICC header alone takes 128 bytes. The check also guarantees that bytes 16 to 19,
  // overwritten near the end of this test, exist.
  ASSERT_GT(srgb.size(), 128u) << "icc-profiles-free's sRGB.icc is missing";
  // Writes a one-page PDF/A file with the given drawing and profile and returns the result of
  // `finish()`, so the same helper serves the accepted and the refused cases.
  auto write = [&](const std::function<void(Surface&)>& draw, std::vector<std::uint8_t> profile) {
    Document doc(Settings{.pdfa = true, .srgb_profile = std::move(profile)});
    Metadata m;
    m.title = "A";
    m.date = DateTime{2026, 1, 2, 3, 4, 5};
    doc.set_metadata(m);
    {
      Page page = doc.start_page({.width = 100, .height = 100});
      draw(page.surface());
    }
    return std::move(doc).finish();
  };
  const Path square = *Path::from_rect({1, 1, 50, 50});
  auto ok = write(
      [&](Surface& s) {
        s.fill_path(square, Fill{Color{Rgb{1, 2, 3}}});
        s.fill_path(square, Fill{Color{Gray{9}}, 0.5f});
        s.fill_path(square, Fill{Color{Spot{"Red", Rgb{255, 0, 0}, 128}}});
        // Registration colour passes only because an RGB alternate is given; the default one is
        // among the refused cases below.
        s.fill_path(square, Fill{Color{Registration{Rgb{0, 0, 0}, 255}}});
      },
      srgb);
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(hostile_test_qpdf_check(*ok, "pdfa.pdf"), "");
  auto q = readback::open_qpdf(*ok);
  QPDFObjectHandle intent = q->getRoot().getKey("/OutputIntents").getArrayItem(0);
  // This identifier, despite its 1, is the one used for every part of PDF/A.
  EXPECT_EQ(intent.getKey("/S").getName(), "/GTS_PDFA1");
  EXPECT_EQ(intent.getKey("/OutputConditionIdentifier").getUTF8Value(), "sRGB IEC61966-2.1");
  QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
  EXPECT_EQ(profile.getDict().getKey("/N").getIntValue(), 3);
  const auto data = profile.getStreamData(qpdf_dl_generalized);
  // The embedded profile, once decoded, must be the caller's bytes unchanged.
  EXPECT_EQ(std::vector<std::uint8_t>(data->getBuffer(), data->getBuffer() + data->getSize()), srgb);
  // Read raw, without decoding, so the searches below also require the metadata to be stored
  // uncompressed.
  const auto xmp_data = q->getRoot().getKey("/Metadata").getRawStreamData();
  const std::string xmp(reinterpret_cast<const char*>(xmp_data->getBuffer()), xmp_data->getSize());
  EXPECT_NE(xmp.find("<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos);
  EXPECT_NE(xmp.find("xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\""), std::string::npos);
  EXPECT_EQ(q->getTrailer().getKey("/ID").getArrayNItems(), 2);
  EXPECT_EQ(q->getTrailer().getKey("/Info").getKey("/ModDate").getUTF8Value(), "D:20260102030405+00'00'");

  const std::string cmyk_error = "PDF/A-2b allows no CMYK colour (the output intent is RGB)";
  struct Case {
    const char* name;
    std::function<void(Surface&)> draw;
  };
  const Case refused[] = {
      {"CMYK fill", [&](Surface& s) { s.fill_path(square, Fill{Color{Cmyk{0, 0, 0, 255}}}); }},
      {"CMYK stroke", [&](Surface& s) { s.stroke_path(square, Stroke{Color{Cmyk{9, 0, 0, 0}}}); }},
      {"CMYK alternate", [&](Surface& s) { s.fill_path(square, Fill{Color{Spot{"Red", Cmyk{0, 255, 255, 0}, 9}}}); }},
      {"CMYK registration", [&](Surface& s) { s.fill_path(square, Fill{Color{Registration{}}}); }},
      {"CMYK gradient",
       [&](Surface& s) {
         s.fill_path(square, Fill{LinearGradient{{0, 0}, {1, 0}, {{0, Cmyk{}, 1}, {1, Cmyk{0, 0, 0, 255}, 1}}}});
       }},
  };
  // Each case holds a single offending colour, and all must end in the same message, whether the
  // CMYK is direct, an alternate or a gradient stop.
  for (const Case& c : refused) {
    auto bytes = write(c.draw, srgb);
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error().message, cmyk_error) << c.name;
  }
  std::vector<std::uint8_t> gray_profile = srgb;
  // Bytes 16 to 19 of an ICC header name the profile's colour space. Only these change, so the
  // refusal must come from reading them, not from the size.
  std::copy_n("GRAY", 4, gray_profile.begin() + 16);
  for (auto bad : {std::vector<std::uint8_t>{}, gray_profile}) {
    // Nothing is drawn, so the profile alone causes the error.
    auto bytes = write([](Surface&) {}, bad);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "PDF/A-2b needs an RGB ICC profile for its output intent");
  }
}

}  // namespace
}  // namespace qv::pdf
