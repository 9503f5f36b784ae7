// The file as a whole: framing, the table and trailer, the page tree, catalog, document information
// and XMP, determinism, and the errors finishing reports.
#include <gtest/gtest.h>

#include <sched.h>

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "base/parallel.hpp"
#include "pdf/document.hpp"
#include "pdf/surface.hpp"
#include "pdf_test_util.hpp"

namespace qv::pdf {
namespace {

using readback::as_text;
using readback::object_text;
using readback::xref_offsets;

Metadata document_test_metadata() {
  Metadata m;
  m.title = "Brochure";
  m.authors = {"Ann"};
  m.creator = "Vantrel Design";
  m.producer = "Vantrel Design";
  m.date = DateTime{2026, 3, 5, 14, 7, 9};
  return m;
}

// One page with a filled square inside an isolated group and an opacity group, written plain.
std::vector<std::uint8_t> document_test_file(const Metadata& meta, int pages = 1) {
  Settings settings;
  settings.compress = false;
  Document doc(settings);
  doc.set_metadata(meta);
  for (int i = 0; i < pages; ++i) {
    Page page = doc.start_page({200, 100, Rect{10, 10, 190, 90}, Rect{5, 5, 195, 95}});
    Surface& s = page.surface();
    const Path square = *Path::from_rect({20, 20, 60, 60});
    s.push_isolated();
    s.fill_path(square, Fill{Color{Rgb{255, 0, 0}}});
    s.pop();
    s.push_opacity(0.5f);
    s.fill_path(square, Fill{Color{Gray{0}}});
    s.pop();
  }
  auto bytes = std::move(doc).finish();
  EXPECT_TRUE(bytes) << bytes.error().message;
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// The whole file of document_test_file, with the identifier (a hash of the bytes before the XMP)
// as @ID@ and @UUID@, the XMP's byte-order mark as @BOM@ and the table's CR LF as @CRLF@.
constexpr const char* kDocumentTestGolden = R"(
4 0 obj
<</Type/XObject/Subtype/Form/BBox[20 20 60 60]/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>/Length 26>>
stream
1 0 0 rg
20 20 40 40 re
f

endstream
endobj
5 0 obj
<</Type/ExtGState/CA 0.5/ca 0.5>>
endobj
6 0 obj
<</Type/XObject/Subtype/Form/BBox[20 20 60 60]/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>/Length 21>>
stream
0 g
20 20 40 40 re
f

endstream
endobj
7 0 obj
<</Length 43>>
stream
1 0 0 -1 0 100 cm
/X0 Do
q
/G0 gs
/X1 Do
Q

endstream
endobj
3 0 obj
<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/TrimBox[10 10 190 90]/BleedBox[5 5 195 95]/Resources<</ExtGState<</G0 5 0 R>>/XObject<</X0 4 0 R/X1 6 0 R>>>>/Contents 7 0 R>>
endobj
2 0 obj
<</Type/Pages/Kids[3 0 R]/Count 1>>
endobj
8 0 obj
<</Title(Brochure)/Author(Ann)/Creator(Vantrel Design)/Producer(Vantrel Design)/CreationDate(D:20260305140709+00'00')/ModDate(D:20260305140709+00'00')>>
endobj
9 0 obj
<</Type/Metadata/Subtype/XML/Length 1046>>
stream
<?xpacket begin="@BOM@" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/">
<dc:format>application/pdf</dc:format>
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Brochure</rdf:li></rdf:Alt></dc:title>
<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>
<xmp:CreatorTool>Vantrel Design</xmp:CreatorTool>
<xmp:CreateDate>2026-03-05T14:07:09+00:00</xmp:CreateDate>
<xmp:ModifyDate>2026-03-05T14:07:09+00:00</xmp:ModifyDate>
<xmp:MetadataDate>2026-03-05T14:07:09+00:00</xmp:MetadataDate>
<pdf:Producer>Vantrel Design</pdf:Producer>
<xmpMM:DocumentID>@UUID@</xmpMM:DocumentID>
<xmpMM:InstanceID>@UUID@</xmpMM:InstanceID>
</rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>
endstream
endobj
1 0 obj
<</Type/Catalog/Pages 2 0 R/Metadata 9 0 R>>
endobj
xref
0 10
0000000000 65535 f@CRLF@0000002022 00000 n@CRLF@0000000681 00000 n@CRLF@0000000491 00000 n@CRLF@0000000015 00000 n@CRLF@0000000189 00000 n@CRLF@0000000238 00000 n@CRLF@0000000400 00000 n@CRLF@0000000732 00000 n@CRLF@0000000900 00000 n@CRLF@trailer
<</Size 10/Root 1 0 R/Info 8 0 R/ID[<@ID@><@ID@>]>>
startxref
2082
%%EOF
)";

void document_test_replace(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
}

TEST(PdfDocument, GoldenBytes) {
  const std::string file = as_text(document_test_file(document_test_metadata()));
  const std::size_t id_at = file.rfind("/ID[<");
  ASSERT_NE(id_at, std::string::npos);
  const std::string id = file.substr(id_at + 5, 32);
  // The identifier is XXH3-128 of everything before the XMP.
  const XXH128_hash_t h = XXH3_128bits(file.data(), file.find("\n9 0 obj"));
  char hex[40];
  std::snprintf(hex, sizeof hex, "%016llX%016llX", static_cast<unsigned long long>(h.high64),
                static_cast<unsigned long long>(h.low64));
  EXPECT_EQ(id, hex);
  std::string uuid = "uuid:";
  for (std::size_t i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) uuid.push_back('-');
    uuid.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(id[i]))));
  }
  std::string golden = std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3") + kDocumentTestGolden;
  document_test_replace(golden, "@CRLF@", "\r\n");
  document_test_replace(golden, "@BOM@", "\xEF\xBB\xBF");
  document_test_replace(golden, "@ID@", id);
  document_test_replace(golden, "@UUID@", uuid);
  EXPECT_EQ(file, golden);

  // Every object is framed LF "N 0 obj" LF ... LF "endobj" and the table points at its number.
  const auto offsets = xref_offsets(file);
  ASSERT_EQ(offsets.size(), 10u);
  for (std::uint32_t n = 1; n < offsets.size(); ++n) {
    ASSERT_EQ(file[offsets[n] - 1], '\n') << n;
    EXPECT_EQ(file.substr(offsets[n], std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << n;
  }
  // The catalog, page tree, page, information and XMP follow every stream but the XMP's own.
  const std::size_t last_stream = file.rfind("endstream", offsets[3]);
  for (std::uint32_t n : {1u, 2u, 3u, 8u, 9u}) EXPECT_GT(offsets[n], last_stream) << n;
  for (const char* key : {"/Group", "/PageMode", "/PageLayout", "/OpenAction", "/AcroForm"}) {
    EXPECT_EQ(object_text(file, 1).find(key), std::string::npos) << key;
    EXPECT_EQ(object_text(file, 3).find(key), std::string::npos) << key;
  }
}

TEST(PdfDocument, SameInputAndTimeGiveTheSameBytes) {
  const Metadata meta = document_test_metadata();
  EXPECT_EQ(document_test_file(meta), document_test_file(meta));
  Metadata later = meta;
  later.date->second = 10;
  const std::string a = as_text(document_test_file(meta));
  const std::string b = as_text(document_test_file(later));
  ASSERT_NE(a, b);
  // The identifier follows the content.
  EXPECT_NE(a.substr(a.rfind("/ID[")), b.substr(b.rfind("/ID[")));
}

TEST(PdfDocument, FlatKidsListEveryPage) {
  const std::string file = as_text(document_test_file(document_test_metadata(), 3));
  // Every page draws the same, each with forms of its own under the same names, and the later pages
  // share the first page's content stream, so the third page's number comes one object sooner.
  EXPECT_EQ(object_text(file, 2), "<</Type/Pages/Kids[3 0 R 8 0 R 11 0 R]/Count 3>>");
}

// The threads of this process.
std::size_t process_threads() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                std::filesystem::directory_iterator()));
}

// Page streams of every size: a dozen short ones (more than are kept queued, and handed to a
// deflating thread only in batches, so the drawing thread deflates those no thread took by their
// turn), then in turn none (written plain), short ones and long ones the deflating threads take (on
// one core, the drawing thread too).
// Each page keeps its own content, in page order, as the file written plain has it.
TEST(PdfDocument, PageStreamsOfEverySizeKeepTheirPages) {
  // The threads deflating when the last page has ended, beside those there before.
  std::size_t deflating = 0;
  const auto write = [&deflating](bool compress, std::size_t drawing = 1) {
    Settings settings;
    settings.compress = compress;
    Document doc(settings);
    doc.set_drawing_threads(drawing);
    const std::size_t threads_before = process_threads();
    for (int i = 0; i < 52; ++i) {
      Page page = doc.start_page({600, 600, Rect{0, 0, 600, 600}, Rect{0, 0, 600, 600}});
      const int squares = i < 12 ? 8 + i : i % 4 == 0 ? 0 : std::array{0, 8, 60, 600}[static_cast<std::size_t>(i % 4)] + i;
      for (int k = 0; k < squares; ++k) {
        const float x = static_cast<float>((k * 7 + i) % 580), y = static_cast<float>((k * 13) % 580);
        const auto shade = static_cast<std::uint8_t>((k + i) % 256);
        page.surface().fill_path(*Path::from_rect({x, y, x + 10, y + 10}), Fill{Color{Rgb{shade, 0, 0}}});
      }
    }
    deflating = process_threads() - threads_before;
    auto bytes = std::move(doc).finish();
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? *bytes : std::vector<std::uint8_t>{};
  };
  const std::vector<std::uint8_t> plain = write(false), packed = write(true);
  const std::size_t cores = parallel::usable_cores();
  // Threads start as streams wait, so fewer may do than the cores allow.
  EXPECT_LE(deflating, std::min<std::size_t>(cores - 1, 3)) << "threads beside the one drawing";
  if (cores > 1) {
    EXPECT_GE(deflating, 1u);
  }
  // Where as many threads draw as there are cores, none deflates beside them: the drawing thread
  // deflates every stream itself, and the file is the same.
  EXPECT_TRUE(write(true, cores) == packed);
  EXPECT_EQ(deflating, 0u);
  if (cores > 2) {
    EXPECT_TRUE(write(true, 2) == packed);
    EXPECT_LE(deflating, std::min<std::size_t>(cores - 2, 3));
    EXPECT_GE(deflating, 1u);
  }
  // On one core no deflating thread starts and the drawing thread deflates every stream itself:
  // the same file.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const std::vector<std::uint8_t> alone = write(true);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_TRUE(alone == packed);
  EXPECT_EQ(deflating, 0u);
  const auto contents = [](const std::vector<std::uint8_t>& file, std::size_t& deflated) {
    auto q = readback::open_qpdf(file);
    std::vector<std::string> out;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*q).getAllPages()) {
      QPDFObjectHandle stream = page.getObjectHandle().getKey("/Contents");
      if (stream.getDict().hasKey("/Filter")) ++deflated;
      const auto data = stream.getStreamData(qpdf_dl_generalized);
      out.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    return out;
  };
  std::size_t none = 0, deflated = 0;
  const std::vector<std::string> want = contents(plain, none), got = contents(packed, deflated);
  ASSERT_EQ(got.size(), 52u);
  EXPECT_EQ(got, want);
  EXPECT_EQ(none, 0u);
  // The pages without squares stay plain; the others are deflated, here or on a thread.
  const auto sized = [&](std::size_t from, std::size_t to) {
    return std::count_if(want.begin(), want.end(), [&](const std::string& c) { return c.size() >= from && c.size() < to; });
  };
  EXPECT_EQ(deflated, 42u);
  EXPECT_EQ(sized(0, 128), 10);
  EXPECT_EQ(sized(128, 4096), 32);
  EXPECT_EQ(sized(4096, SIZE_MAX), 10);
}

TEST(PdfDocument, TextsAreEscapedInEveryPlace) {
  Metadata m = document_test_metadata();
  m.title = "A <b> & \"c\"\n4 0 obj endobj (x)";
  m.authors = {"Ann", "Bo\x01" "b", "R\xC3\xB6" "d"};
  m.producer = "bad \xFF\xFE";
  const std::string file = as_text(document_test_file(m));
  // No document text puts a line that reads as an object header, or "endobj", into the file.
  for (std::uint32_t n = 1; n < 9; ++n) {
    EXPECT_EQ(object_text(file, n).find("\n4 0 obj"), std::string::npos);
  }
  const std::string info = object_text(file, 8);
  EXPECT_NE(info.find("/Title<FEFF00410020003C0062003E"), std::string::npos) << info;
  EXPECT_EQ(info.find("endobj"), std::string::npos) << info;
  EXPECT_NE(info.find("/Author<FEFF0041006E006E002C00200042006F0062002C0020005200F60064>"), std::string::npos) << info;
  const std::string xmp = object_text(file, 9);
  EXPECT_NE(xmp.find(">A &lt;b&gt; &amp; &quot;c&quot;&#10;4 0 obj endob&#106; (x)<"), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("<rdf:li>Ann, Bob, R\xC3\xB6" "d</rdf:li>"), std::string::npos);
  EXPECT_NE(xmp.find("<pdf:Producer>bad \xEF\xBF\xBD\xEF\xBF\xBD</pdf:Producer>"), std::string::npos);
}

TEST(PdfDocument, Dates) {
  struct Case {
    std::int64_t seconds;
    DateTime date;
  };
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {1772719629, {2026, 3, 5, 14, 7, 9}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {253402300799, {9999, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTime::from_unix(c.seconds), c.date) << c.seconds;
  EXPECT_FALSE(DateTime::from_unix(253402300800));
  EXPECT_FALSE(DateTime::from_unix(INT64_MIN));
  EXPECT_FALSE((DateTime{2025, 2, 29}).valid());
  EXPECT_TRUE((DateTime{2024, 2, 29}).valid());
}

TEST(PdfDocument, FinishingReportsMisuse) {
  {  // A push left open: the file would still balance, but the caller has a bug.
    Document doc;
    {
      Page page = doc.start_page({.width = 100, .height = 100});
      page.surface().push_isolated();
      page.surface().push_transform(Transform::translate(1, 1));
    }
    auto bytes = std::move(doc).finish();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "a drawing level was pushed and never popped");
  }
  {
    Document doc;
    Page page = doc.start_page({.width = 100, .height = 100});
    page.surface().pop();
    page.finish();
    auto bytes = std::move(doc).finish();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "a drawing level was popped that was never pushed");
  }
  {
    Document doc;
    Page page = doc.start_page({.width = 100, .height = 100});
    auto bytes = std::move(doc).finish();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "a page was still open when the document was finished");
  }
  {
    Document doc;
    doc.start_page({.width = std::numeric_limits<float>::quiet_NaN(), .height = 100});
    auto bytes = std::move(doc).finish();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, "a page size must be finite and above 0");
  }
}

}  // namespace
}  // namespace qv::pdf
