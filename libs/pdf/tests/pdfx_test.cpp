// Group colour spaces rewritten in place, the byte searches under them, and the literal strings of
// the PDF/X-4 update.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/surface.hpp"
#include "pdf/tests/pdf_test_util.hpp"
#include "pdf/transitions.hpp"

namespace qv::pdf {
namespace {

std::vector<std::uint8_t> pdfx_test_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file with an isolated group, an opacity group and a soft mask, plain content streams.
std::vector<std::uint8_t> pdfx_test_grouped_file() {
  Document doc(Settings{.compress = false});
  {
    Page page = doc.start_page({.width = 100, .height = 100});
    Surface& s = page.surface();
    const Path square = *Path::from_rect({10, 10, 60, 60});
    s.push_isolated();
    s.fill_path(square, Fill{Color{Rgb{255, 0, 0}}});
    s.pop();
    s.push_opacity(0.5f);
    s.fill_path(square, Fill{Color{Rgb{0, 0, 255}}});
    s.pop();
    s.push_mask([&](Surface& m) { m.fill_path(square, Fill{Color{Gray{200}}}); });
    s.fill_path(square, Fill{Color{Rgb{0, 255, 0}}});
    s.pop();
  }
  return *std::move(doc).finish();
}

TEST(PdfPdfx, CmykGroupSpacesKeepLengthAndCrossReferences) {
  std::vector<std::uint8_t> file = pdfx_test_grouped_file();
  const std::vector<std::uint8_t> before = file;
  const auto table = readback::xref_offsets(readback::as_text(file));
  EXPECT_EQ(pdfx::cmyk_group_spaces(file), 3u);  // the masked content is a group too
  const std::string text = readback::as_text(file);
  EXPECT_EQ(file.size(), before.size());
  EXPECT_EQ(readback::xref_offsets(text), table);
  EXPECT_NE(text.find("/Group<</S/Transparency/I true/CS/DeviceCMYK>>          "), std::string::npos);
  EXPECT_NE(text.find("/Group<</S/Transparency/CS/DeviceCMYK>>          "), std::string::npos);
  EXPECT_EQ(text.find("/CS/DeviceRGB"), std::string::npos);
  // The soft mask's grey group stays.
  EXPECT_NE(text.find("/Group<</Type/Group/S/Transparency/CS/DeviceGray>>"), std::string::npos);
  // Nothing else moved.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < file.size(); ++i) differing += file[i] != before[i];
  EXPECT_LE(differing, 56u + 2 * 49u);
  EXPECT_EQ(pdfx::cmyk_group_spaces(file), 0u);
  auto q = readback::open_qpdf(file);
  EXPECT_EQ(q->getAllPages().size(), 1u);
}

TEST(PdfPdfx, GroupDictionariesInStreamDataAndOddFilesAreLeftAlone) {
  const std::string group = "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
  // Object 1 holds the dictionary form inside its stream data; object 2 in its dictionary.
  std::string file = "%PDF-1.7\n";
  const std::size_t o1 = file.size() + 1;
  file += "\n1 0 obj\n<</Length 49>>\nstream\n" + group + "\nendstream\nendobj";
  const std::size_t o2 = file.size() + 1;
  file += "\n2 0 obj\n<<" + group + ">>\nendobj";
  const std::size_t xref = file.size() + 1;
  auto entry = [](std::size_t off) {
    std::string s = std::to_string(off);
    return std::string(10 - s.size(), '0') + s + " 00000 n\r\n";
  };
  file += "\nxref\n0 3\n0000000000 65535 f\r\n" + entry(o1) + entry(o2) + "trailer\n<</Size 3>>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  std::vector<std::uint8_t> bytes = pdfx_test_bytes(file);
  EXPECT_EQ(pdfx::cmyk_group_spaces(bytes), 1u);
  const std::string text = readback::as_text(bytes);
  EXPECT_EQ(text.find(group), text.find("stream\n") + 7);  // the stream's copy is still there
  EXPECT_EQ(text.rfind(group), text.find(group));
  // Entries out of order and pointing twice at one object find the same.
  std::string shuffled = file.substr(0, xref) + "xref\n0 4\n0000000000 65535 f\r\n" + entry(o2) + entry(o1) + entry(o2) +
                         "trailer\n<</Size 4>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::vector<std::uint8_t> shuffled_bytes = pdfx_test_bytes(shuffled);
  EXPECT_EQ(pdfx::cmyk_group_spaces(shuffled_bytes), 1u);
  EXPECT_EQ(readback::as_text(shuffled_bytes).find(group), readback::as_text(shuffled_bytes).find("stream\n") + 7);

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"short", "%PDF-1.7"},
      {"no startxref", file.substr(0, file.rfind("startxref"))},
      {"offset past the end", file.substr(0, file.rfind("startxref")) + "startxref\n999999\n%%EOF\n"},
      {"bad count", file.substr(0, xref) + "xref\n0 x\ntrailer\n<<>>\nstartxref\n" + std::to_string(xref) + "\n"},
      {"cut entry", file.substr(0, xref) + "xref\n0 3\n0000000000 65535 f\r\n0\ntrailer\nstartxref\n" +
                        std::to_string(xref) + "\n"},
      {"no endobj", file.substr(0, xref) + "xref\n0 1\n" + std::to_string(file.size()) + " 00000 n\r\ntrailer\nstartxref\n" +
                        std::to_string(xref) + "\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> b = pdfx_test_bytes(c.bytes);
    const std::vector<std::uint8_t> copy = b;
    EXPECT_EQ(pdfx::cmyk_group_spaces(b), 0u) << c.name;
    EXPECT_EQ(b, copy) << c.name;
  }
}

TEST(PdfPdfx, ByteSearchesAndLiterals) {
  const std::vector<std::uint8_t> b = pdfx_test_bytes("ab ab /Root \u00a0\t12 0 R/Size 99999999999999999999");
  EXPECT_EQ(transitions::find(b, "ab"), 0u);
  EXPECT_EQ(transitions::find(b, "ab", 1), 3u);
  EXPECT_FALSE(transitions::find(b, "ab", b.size() + 1));
  EXPECT_EQ(transitions::rfind(b, "ab"), 3u);
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_EQ(transitions::int_after(text, "/Root"), 12u);
  EXPECT_FALSE(transitions::int_after(text, "/Size"));   // overflows
  EXPECT_FALSE(transitions::int_after(text, "/Info"));   // absent
  EXPECT_FALSE(transitions::int_after("/Root R", "/Root"));
  EXPECT_EQ(pdfx::lit("a(b)\\c\u00e9"), "(a\\(b\\)\\\\c\u00e9)");
}

}  // namespace
}  // namespace qv::pdf
