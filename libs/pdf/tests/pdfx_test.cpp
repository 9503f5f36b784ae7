// Group colour spaces rewritten in place, the byte searches under them, the literal strings of the
// PDF/X-4 update and the update itself.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "color/output_profile.hpp"
#include "pdf/document.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/surface.hpp"
#include "pdf/tests/export_util.hpp"
#include "pdf/tests/mini_pdf.hpp"
#include "pdf/tests/pdf_test_util.hpp"
#include "pdf/transitions.hpp"

namespace qv::pdf {
namespace {

std::vector<std::uint8_t> pdfx_test_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file with an isolated group, an opacity group and a soft mask, plain content streams.
std::vector<std::uint8_t> pdfx_test_grouped_file() {
  // Compression stays off so that the tests can search the finished bytes as text.
  Document doc(Settings{.compress = false});
  {
    // The inner block ends the page's lifetime before finish() consumes the document.
    Page page = doc.start_page({.width = 100, .height = 100});
    Surface& s = page.surface();
    const Path square = *Path::from_rect({10, 10, 60, 60});
    s.push_isolated();
    s.fill_path(square, Fill{Color{Rgb{255, 0, 0}}});
    s.pop();
    s.push_opacity(0.5f);
    s.fill_path(square, Fill{Color{Rgb{0, 0, 255}}});
    s.pop();
    // The mask's own drawing is grey, so its group is a grey one. The green square filled before
    // the pop is the masked content, and its RGB group is the third one the rewrite has to find.
    s.push_mask([&](Surface& m) { m.fill_path(square, Fill{Color{Gray{200}}}); });
    s.fill_path(square, Fill{Color{Rgb{0, 255, 0}}});
    s.pop();
  }
  return *std::move(doc).finish();
}

// Offsets in the cross-reference table are absolute, so a rewritten dictionary has to fill exactly
// the bytes it had. The table read before the rewrite must equal the one read after it.
TEST(PdfPdfx, CmykGroupSpacesKeepLengthAndCrossReferences) {
  std::vector<std::uint8_t> file = pdfx_test_grouped_file();
  const std::vector<std::uint8_t> before = file;
  const auto table = readback::xref_offsets(readback::as_text(file));
  EXPECT_EQ(pdfx::cmyk_group_spaces(file), 3u);  // the masked content is a group too
  const std::string text = readback::as_text(file);
  EXPECT_EQ(file.size(), before.size());
  EXPECT_EQ(readback::xref_offsets(text), table);
  // Dropping /Type/Group frees 11 bytes and DeviceCMYK takes one more than DeviceRGB, so ten
  // spaces after the dictionary make up the old length: 46 + 10 = 56 bytes here, 39 + 10 = 49
  // without /I true.
  EXPECT_NE(text.find("/Group<</S/Transparency/I true/CS/DeviceCMYK>>          "), std::string::npos);
  EXPECT_NE(text.find("/Group<</S/Transparency/CS/DeviceCMYK>>          "), std::string::npos);
  EXPECT_EQ(text.find("/CS/DeviceRGB"), std::string::npos);
  // The soft mask's grey group stays.
  EXPECT_NE(text.find("/Group<</Type/Group/S/Transparency/CS/DeviceGray>>"), std::string::npos);
  // Nothing else moved.
  std::size_t differing = 0;
  // Counts changed bytes by position, which works because the length is the same. The bound is the
  // size of the three dictionaries: one of 56 bytes with /I true and two of 49.
  for (std::size_t i = 0; i < file.size(); ++i) differing += file[i] != before[i];
  EXPECT_LE(differing, 56u + 2 * 49u);
  // A second run finds no RGB group left, so the rewrite can be repeated without effect.
  EXPECT_EQ(pdfx::cmyk_group_spaces(file), 0u);
  auto q = readback::open_qpdf(file);
  EXPECT_EQ(q->getAllPages().size(), 1u);
}

// The same 49 bytes are a group dictionary in one object and mere data in another, and just the
// first may change. The file is built by hand so that each offset in its table is known.
TEST(PdfPdfx, GroupDictionariesInStreamDataAndOddFilesAreLeftAlone) {
  const std::string group = "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>";
  // Object 1 holds the dictionary form inside its stream data; object 2 in its dictionary.
  std::string file = "%PDF-1.7\n";
  // The text added next starts with a newline, so the object begins one byte after the current
  // end: the header is 9 bytes and object 1 is at offset 10. The offsets of object 2 and of the
  // table are taken the same way.
  const std::size_t o1 = file.size() + 1;
  file += "\n1 0 obj\n<</Length 49>>\nstream\n" + group + "\nendstream\nendobj";
  const std::size_t o2 = file.size() + 1;
  file += "\n2 0 obj\n<<" + group + ">>\nendobj";
  const std::size_t xref = file.size() + 1;
  // Pads the offset to ten digits, so that each entry is the 20 bytes the format asks for: 10
  // becomes "0000000010 00000 n" and the line end.
  auto entry = [](std::size_t off) {
    std::string s = std::to_string(off);
    return std::string(10 - s.size(), '0') + s + " 00000 n\r\n";
  };
  file += "\nxref\n0 3\n0000000000 65535 f\r\n" + entry(o1) + entry(o2) + "trailer\n<</Size 3>>\nstartxref\n" +
          std::to_string(xref) + "\n%%EOF\n";
  std::vector<std::uint8_t> bytes = pdfx_test_bytes(file);
  EXPECT_EQ(pdfx::cmyk_group_spaces(bytes), 1u);
  const std::string text = readback::as_text(bytes);
  // "stream\n" is 7 bytes long, so the first match must be the very start of the stream's data.
  EXPECT_EQ(text.find(group), text.find("stream\n") + 7);  // the stream's copy is still there
  // First and last match being the same shows that the copy in object 2 is gone.
  EXPECT_EQ(text.rfind(group), text.find(group));
  // Entries out of order and pointing twice at one object find the same.
  std::string shuffled = file.substr(0, xref) + "xref\n0 4\n0000000000 65535 f\r\n" + entry(o2) + entry(o1) + entry(o2) +
                         "trailer\n<</Size 4>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::vector<std::uint8_t> shuffled_bytes = pdfx_test_bytes(shuffled);
  // Object 2 is listed twice but counted once, and listing it before object 1 does not make the
  // stream data of object 1 match.
  EXPECT_EQ(pdfx::cmyk_group_spaces(shuffled_bytes), 1u);
  EXPECT_EQ(readback::as_text(shuffled_bytes).find(group), readback::as_text(shuffled_bytes).find("stream\n") + 7);

  // Damaged files, for which the rewrite must report no groups and write no byte.
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Apart from the first case, the bytes still hold the group of object 2, so a count of 0 comes
  // from the broken table and not from a lack of groups. In the last case the one entry points
  // past the end of the shortened file. Cutting at xref keeps the newline before the table, so the
  // old startxref value still fits.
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

// A search that finds nothing gives an empty result, not a position or a number that could be
// taken for a real one.
TEST(PdfPdfx, ByteSearchesAndLiterals) {
  const std::vector<std::uint8_t> b = pdfx_test_bytes("ab ab /Root \u00a0\t12 0 R/Size 99999999999999999999");
  EXPECT_EQ(transitions::find(b, "ab"), 0u);
  EXPECT_EQ(transitions::find(b, "ab", 1), 3u);
  // A start beyond the end counts as not found and must not read outside the bytes.
  EXPECT_FALSE(transitions::find(b, "ab", b.size() + 1));
  EXPECT_EQ(transitions::rfind(b, "ab"), 3u);
  const std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
  // A space, a no-break space (two bytes in UTF-8) and a tab stand between the key and its number,
  // and 12 is still read.
  EXPECT_EQ(transitions::int_after(text, "/Root"), 12u);
  EXPECT_FALSE(transitions::int_after(text, "/Size"));   // overflows
  EXPECT_FALSE(transitions::int_after(text, "/Info"));   // absent
  EXPECT_FALSE(transitions::int_after("/Root R", "/Root"));
  // Parentheses and the backslash would end or alter a literal string, so they are escaped; the
  // tab is written as it is.
  EXPECT_EQ(pdfx::lit("a(b)\\c\t"), "(a\\(b\\)\\\\c\t)");
  // Text beyond ASCII as UTF-16BE, which every reader shows as written.
  EXPECT_EQ(pdfx::lit("a(\u00e9"), "<FEFF0061002800E9>");
}


// The smallest packet the update can extend: it has one closing rdf:RDF tag, in front of which the
// new descriptions go.
constexpr std::string_view kPdfxTestPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\"/></rdf:RDF>"
    "</x:xmpmeta><?xpacket end=\"w\"?>";

// Eleven objects: catalog 1, page tree 2, information 3, page 4, metadata 5, content 6, and fillers;
// the trailer has /Size 12. `change` may alter any body before the file is made.
std::vector<std::uint8_t> pdfx_test_update_file(const std::function<void(mini::Pdf&)>& change = {},
                                                std::string_view trailer = "/Root 1 0 R/Info 3 0 R/ID[<00><00>]") {
  mini::Pdf pdf;
  pdf.add("<</Type/Catalog/Pages 2 0 R/Metadata 5 0 R>>");
  pdf.add("<</Type/Pages/Kids[4 0 R]/Count 1>>");
  pdf.add("<</Title(Own)/Producer(Vantrel Design)>>");
  pdf.add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]/TrimBox[0 0 100 100]/Contents 6 0 R>>");
  pdf.add(mini::stream("/Type/Metadata/Subtype/XML", kPdfxTestPacket));
  // The fill is CMYK black, so the check of the updated file has no RGB content to report.
  pdf.add(mini::stream("", "0 0 0 1 k 0 0 10 10 re f"));
  while (pdf.bodies.size() < 11) pdf.add("<<>>");
  // Runs once all eleven bodies exist, so a change can replace any of them by number without
  // shifting the others.
  if (change) change(pdf);
  return pdf.bytes(trailer);
}

// The object numbers of the newest cross-reference section's subsections, in order.
std::vector<std::uint64_t> pdfx_test_subsections(std::string_view file) {
  // The newline in front keeps the search from matching the end of "startxref". The last match is
  // the newest section, as updates are appended.
  const std::size_t xref = file.rfind("\nxref\n");
  const std::size_t trailer = file.find("trailer", xref);
  std::vector<std::uint64_t> out;
  if (xref == std::string_view::npos || trailer == std::string_view::npos) return out;
  std::size_t at = xref + 6;
  while (at < trailer) {
    const std::size_t eol = file.find('\n', at);
    const std::string_view line = file.substr(at, eol - at);
    // Just the headers of one-object subsections end in " 1"; entry lines end in their f or n and
    // line-end bytes. The number conversion stops at the space, so "12 1" gives 12. A subsection
    // of several objects would not be listed.
    if (line.ends_with(" 1")) out.push_back(std::stoull(std::string(line)));
    at = eol + 1;
  }
  return out;
}

// The update is appended: the old file stays as an unchanged prefix, and changed objects are
// written again under their old numbers.
TEST(PdfPdfx, Pdfx4UpdateAddsIntentProfileAndIdentification) {
  const std::vector<std::uint8_t> file = pdfx_test_update_file();
  const auto out = pdfx::make_pdfx4(file, "Unused");
  ASSERT_TRUE(out);
  const std::string text = readback::as_text(*out);
  EXPECT_TRUE(text.starts_with(readback::as_text(file)));
  const std::string update = text.substr(file.size());
  // Objects 1, 3 and 5 are replaced. The old /Size of 12 is the first free number, so the profile
  // becomes 12, the intent 13 and the new /Size 14.
  EXPECT_EQ(pdfx_test_subsections(text), (std::vector<std::uint64_t>{1, 3, 5, 12, 13}));
  // /Prev must lead to the old table, since the new section lists the changed objects alone. The +
  // 1 steps over the newline to the word xref itself.
  EXPECT_NE(update.find("trailer\n<</Size 14/Root 1 0 R/Info 3 0 R/ID[<00><00>]/Prev " +
                        std::to_string(readback::as_text(file).rfind("\nxref\n") + 1) + ">>\nstartxref\n"),
            std::string::npos);
  const std::size_t profile = cms::icc_out::generic_cmyk_icc().size();
  ASSERT_GT(profile, 0u);
  EXPECT_NE(update.find("12 0 obj\n<</N 4/Length " + std::to_string(profile) + ">>\nstream\n"), std::string::npos);
  EXPECT_NE(update.find("13 0 obj\n<</Type/OutputIntent/S/GTS_PDFX/OutputConditionIdentifier(Custom)"
                        "/OutputCondition(Vantrel Design Generic CMYK \\(SWOP-like\\))"
                        "/Info(Vantrel Design Generic CMYK \\(SWOP-like\\))/RegistryName(http://www.color.org)"
                        "/DestOutputProfile 12 0 R>>\nendobj\n"),
            std::string::npos);
  EXPECT_NE(update.find("1 0 obj\n<</Type/Catalog/Pages 2 0 R/Metadata 5 0 R/OutputIntents[13 0 R]>>\nendobj\n"),
            std::string::npos);
  EXPECT_NE(update.find("3 0 obj\n<</Title(Own)/Producer(Vantrel Design)/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>"),
            std::string::npos);
  // The file has its own information dictionary, which is kept and extended, so the title passed
  // in is not written.
  EXPECT_EQ(update.find("Unused"), std::string::npos);
  // The packet gains both descriptions, and its /Length follows it.
  const std::string descriptions =
      "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\"><pdfxid:GTS_PDFXVersion>"
      "PDF/X-4</pdfxid:GTS_PDFXVersion></rdf:Description><rdf:Description rdf:about=\"\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Trapped>False</pdf:Trapped></rdf:Description></rdf:RDF>";
  // The replacement text ends with the closing tag itself, so swapping out the tag's 10 bytes puts
  // both descriptions in front of it.
  std::string packet(kPdfxTestPacket);
  packet.replace(packet.find("</rdf:RDF>"), 10, descriptions);
  EXPECT_NE(update.find("5 0 obj\n<</Type/Metadata/Subtype/XML/Length " + std::to_string(packet.size()) +
                        ">>\nstream\n" + packet + "\nendstream\nendobj\n"),
            std::string::npos);
  EXPECT_EQ(export_test::qpdf_problems(*out), "");
  auto q = readback::open_qpdf(*out);
  QPDFObjectHandle intent = q->getRoot().getKey("/OutputIntents").getArrayItem(0);
  EXPECT_EQ(intent.getKey("/S").getName(), "/GTS_PDFX");
  EXPECT_EQ(intent.getKey("/DestOutputProfile").getDict().getKey("/N").getIntValue(), 4);
  EXPECT_EQ(q->getRoot().getKey("/Metadata").getStreamData()->getSize(), packet.size());
  // The file it makes passes its own check.
  EXPECT_EQ(pdfx::check_pdfx4(*out), std::vector<std::string>{});
}

// With no /Info in the trailer the update makes a dictionary from the given title. It takes number
// 14, after the profile and the intent, and /Size grows to 15.
TEST(PdfPdfx, Pdfx4UpdateWithoutInformationDictionary) {
  struct Case {
    const char* title;
    std::string written;
  };
  // Covers escaping, UTF-16BE with its FEFF mark, and a title containing "endobj": \152 is the
  // octal code of j (64 + 40 + 2 = 106), so readers show the word unchanged.
  const Case cases[] = {
      {"a(b\\c", "(a\\(b\\\\c)"},
      {"\u00c9t\u00e9", "<FEFF00C9007400E9>"},
      // Objects are found by the "endobj" after them: the title never holds the word.
      {"the endobj page", "(the endob\\152 page)"},
  };
  for (const Case& c : cases) {
    const auto out = pdfx::make_pdfx4(pdfx_test_update_file({}, "/Root 1 0 R"), c.title);
    ASSERT_TRUE(out) << c.title;
    const std::string text = readback::as_text(*out);
    EXPECT_NE(text.find("14 0 obj\n<</Title" + c.written + "/GTS_PDFXVersion(PDF/X-4)/Trapped/False>>\nendobj\n"),
              std::string::npos)
        << c.title;
    EXPECT_NE(text.find("trailer\n<</Size 15/Root 1 0 R/Info 14 0 R/Prev "), std::string::npos) << c.title;
    // Object 3 is missing from the list because the trailer does not name it, so it is not
    // rewritten.
    EXPECT_EQ(pdfx_test_subsections(text), (std::vector<std::uint64_t>{1, 5, 12, 13, 14})) << c.title;
    EXPECT_EQ(export_test::qpdf_problems(*out), "") << c.title;
  }
  // A packet without an RDF element is kept as it is.
  const auto plain = pdfx::make_pdfx4(
      pdfx_test_update_file([](mini::Pdf& p) { p.set(5, mini::stream("/Type/Metadata", "<x/>")); }), "T");
  ASSERT_TRUE(plain);
  // The update still succeeds, and /Length 4 is the unchanged size of the packet.
  EXPECT_NE(readback::as_text(*plain).find("5 0 obj\n<</Type/Metadata/Length 4>>\nstream\n<x/>\nendstream"),
            std::string::npos);
}

// The update works on a fixed file shape. Where a part it needs is missing or cannot be edited as
// text, it must give no result instead of a half-made file.
TEST(PdfPdfx, Pdfx4UpdateGivesNothingForFilesOfAnotherShape) {
  using Change = std::function<void(mini::Pdf&)>;
  struct Case {
    const char* name;
    Change change;
    std::string trailer = "/Root 1 0 R/Info 3 0 R";
  };
  // Each case breaks one thing in a file that is otherwise accepted. The numbers 97 to 99 lie
  // beyond its eleven objects, so those references lead nowhere.
  const Case cases[] = {
      {"no catalog", {}, "/Root 99 0 R/Info 3 0 R"},
      {"no information dictionary", {}, "/Root 1 0 R/Info 98 0 R"},
      {"no root in the trailer", {}, "/Info 3 0 R"},
      {"catalog without >>", [](mini::Pdf& p) { p.set(1, "<</Type/Catalog/Pages 2 0 R/Metadata 5 0 R"); }},
      {"information without >>", [](mini::Pdf& p) { p.set(3, "<</Title(T)"); }},
      {"no metadata object", [](mini::Pdf& p) { p.set(1, "<</Type/Catalog/Pages 2 0 R/Metadata 97 0 R>>"); }},
      {"compressed metadata",
       [](mini::Pdf& p) { p.set(5, mini::stream("/Type/Metadata/Filter/FlateDecode", kPdfxTestPacket)); }},
      {"metadata without endstream", [](mini::Pdf& p) { p.set(5, "<</Length 3>>\nstream\nabc"); }},
      {"metadata without stream", [](mini::Pdf& p) { p.set(5, "<</Type/Metadata/Length 3>>"); }},
      {"metadata without /Length",
       [](mini::Pdf& p) { p.set(5, "<</Type/Metadata>>\nstream\n" + std::string(kPdfxTestPacket) + "\nendstream"); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(pdfx::make_pdfx4(pdfx_test_update_file(c.change, c.trailer), "T")) << c.name;
  }
  EXPECT_FALSE(pdfx::make_pdfx4({}, "T"));
  const std::vector<std::uint8_t> file = pdfx_test_update_file();
  // The first half of the file lacks the startxref at its end.
  EXPECT_FALSE(pdfx::make_pdfx4(std::vector<std::uint8_t>(file.begin(), file.begin() + file.size() / 2), "T"));
}

}  // namespace
}  // namespace qv::pdf
