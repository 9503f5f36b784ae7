// The PDF/X-4 check: the quick tests on a file's bytes, and the colour scan over hand-made files
// that draw device RGB in every way the scan follows.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

// Runs the PDF/X-4 check over plain text and over small generated files, and compares the whole
// list of findings, in order and word for word. The first test uses bytes that are not a PDF,
// which separates the byte searches from the colour scan. The others build objects with mini::Pdf,
// wrap them in pages with mini::with_pages and scan the result for device RGB. Random files then
// compare two ways of walking forms, and hostile ones press on depth, loops and inflated size. The
// macro must be defined before the first qpdf header.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include "pdf/detail/pdfx_scan.hpp"
#include "pdf/pdfx.hpp"
#include "pdf/tests/mini_pdf.hpp"

namespace qv::pdf {
namespace {

// Ends the colour findings that pdfx_check_finding puts together, so a change of wording in the
// check has to be made here too.
constexpr std::string_view kCheckTail = ": under a CMYK output intent RGB needs an ICC profile";
// The finding for a file that could not be opened. It tells an unread file from one that was
// scanned and has no device RGB.
constexpr std::string_view kUnread = "the file couldn't be read to check its colour spaces";

std::vector<std::uint8_t> pdfx_check_bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(PdfPdfxCheck, SubstringTestsInTheirOrder) {
  // Holds what the byte searches look for, with two pages and two trim boxes. The pages end in a
  // slash and in an angle bracket, two spellings that both count as a page. Adding one more page
  // without a box is enough to cause the trim box finding.
  const std::string good =
      "%PDF-1.6\n/S/GTS_PDFX /DestOutputProfile /GTS_PDFXVersion(PDF/X-4) pdfxid:GTS_PDFXVersion>PDF/X-4< "
      "/Type/Page/TrimBox /Type/Page>/TrimBox";
  struct Case {
    std::string name;
    std::string file;
    std::vector<std::string> findings;  // before the colour scan's
  };
  // Removes the first match only. The needle must occur in the text, since erase throws when given
  // the position of a failed find.
  const auto without = [&](std::string_view needle) {
    std::string f = good;
    f.erase(f.find(needle), needle.size());
    return f;
  };
  // The version cases swap the first 8 bytes, the whole %PDF-1.6. In the case without an intent,
  // /GTS_PDFXVersion is still there and must not pass for /S/GTS_PDFX. The 7-byte file gets no
  // trim box finding because it has no page at all.
  const std::vector<Case> cases = {
      {"all present", good, {}},
      {"1.7", "%PDF-1.7" + good.substr(8), {"the PDF version must be 1.6 or lower"}},
      {"1.4", "%PDF-1.4" + good.substr(8), {}},
      {"7 bytes", "%PDF-1.", {"the PDF version must be 1.6 or lower", "no PDF/X output intent",
                              "the output intent has no destination profile",
                              "the document information doesn't name PDF/X-4",
                              "the XMP metadata doesn't name PDF/X-4"}},
      {"no intent", without("/S/GTS_PDFX"), {"no PDF/X output intent"}},
      {"no profile", without("/DestOutputProfile"), {"the output intent has no destination profile"}},
      {"no info", without("/GTS_PDFXVersion(PDF/X-4)"), {"the document information doesn't name PDF/X-4"}},
      {"no xmp", without("pdfxid:GTS_PDFXVersion>PDF/X-4<"), {"the XMP metadata doesn't name PDF/X-4"}},
      {"interpolation", good + "/Interpolate true", {"an image asks for interpolation"}},
      {"encrypted", good + "/Encrypt 9 0 R", {"the file is encrypted"}},
      {"a page without trim box", good + "/Type/Page/MediaBox[]", {"every page needs a trim box"}},
      // Pages written with a space are not counted.
      {"spaced pages", good + "/Type /Page/MediaBox[]", {}},
      {"only spaced pages", "%PDF-1.6 /S/GTS_PDFX /DestOutputProfile /GTS_PDFXVersion(PDF/X-4) "
                            "pdfxid:GTS_PDFXVersion>PDF/X-4< /Type /Page /Type /Page", {}},
      {"type 3", good + "/Subtype/Type3", {"Type 3 fonts aren't allowed"}},
      {"everything wrong", "%PDF-1.7 /Interpolate true/Encrypt /Type/Page>/Subtype/Type3",
       {"the PDF version must be 1.6 or lower", "no PDF/X output intent", "the output intent has no destination profile",
        "the document information doesn't name PDF/X-4", "the XMP metadata doesn't name PDF/X-4",
        "an image asks for interpolation", "the file is encrypted", "every page needs a trim box",
        "Type 3 fonts aren't allowed"}},
  };
  for (const Case& c : cases) {
    // The checks don't stop at the first fault: what the byte searches find comes first, in a
    // fixed order, and the scan's own finding goes last.
    std::vector<std::string> want = c.findings;
    want.emplace_back(kUnread);  // none of them is a PDF
    EXPECT_EQ(pdfx::check_pdfx4(pdfx_check_bytes(c.file)), want) << c.name;
  }
}

// An ICC-based RGB space the files' DefaultRGB and ICC cases name.
std::uint32_t pdfx_check_icc(mini::Pdf& pdf) { return pdf.add(mini::stream("/N 3", "icc")); }

// The caller supplies the plural and the space as part of the pages: " 3" gives "on page 3", and
// "s 2, 5" gives "on pages 2, 5".
std::string pdfx_check_finding(std::string_view hit, std::string_view pages) {
  return std::string(hit) + " on page" + std::string(pages) + std::string(kCheckTail);
}

TEST(PdfPdfxCheck, ColourScanFindsDeviceRgbAndListsItsPages) {
  struct Case {
    std::string name;
    mini::Pdf objects;
    // The first text is the page's content stream, the second is extra entries for the page's
    // dictionary, such as its resources.
    std::vector<std::pair<std::string, std::string>> pages;
    std::vector<std::string> findings;
    // The number of colour components of the output intent. With 3 the intent is itself RGB, and
    // the same fill that is reported under 4 gives no finding.
    int components = 4;
  };
  std::vector<Case> cases;
  {
    // Twelve pages have a hit, but the message lists ten and ends in an ellipsis.
    Case c{"rg on pages 1 to 12", {}, {}, {pdfx_check_finding("RGB fills or strokes", "s 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \u2026")}};
    for (int i = 0; i < 12; ++i) c.pages.emplace_back("1 0 0 rg 0 0 5 5 re f", "");
    cases.push_back(c);
  }
  // The stroking operator RG counts like rg, while grey and CMYK operators do not. Page numbers in
  // findings count from 1.
  cases.push_back({"rg on page 3 alone", {}, {{"0 g", ""}, {"", ""}, {"0 0 1 RG", ""}, {"0 0 0 1 k", ""}},
                   {pdfx_check_finding("RGB fills or strokes", " 3")}});
  {
    Case c{"an image twice on a page, on pages 2 and 5", {}, {}, {}};
    const std::uint32_t im = c.objects.add(mini::stream("/Type/XObject/Subtype/Image/Width 2/Height 3"
                                                        "/ColorSpace/DeviceRGB/BitsPerComponent 8", "abcdefghijklmnopqr"));
    const std::string res = "/Resources<</XObject<</Im " + std::to_string(im) + " 0 R>>>>";
    // Page 2 draws the image twice and is listed once. Page 3 has it among its resources without
    // drawing it and is not listed, so being named is not being used.
    c.pages = {{"", ""}, {"/Im Do /Im Do", res}, {"", res}, {"", ""}, {"/Im Do", res}};
    c.findings = {pdfx_check_finding("an RGB image (object " + std::to_string(im) + ", 2 \u00d7 3 px)", "s 2, 5")};
    cases.push_back(c);
  }
  {
    Case c{"DefaultRGB on the page", {}, {}, {}};
    const std::uint32_t icc = pdfx_check_icc(c.objects);
    const std::uint32_t im = c.objects.add(mini::stream("/Subtype/Image/Width 1/Height 1/ColorSpace/DeviceRGB", "abc"));
    const std::string res = "/Resources<</ColorSpace<</DefaultRGB[/ICCBased " + std::to_string(icc) +
                            " 0 R]/CS0/DeviceRGB>>/XObject<</Im " + std::to_string(im) +
                            " 0 R>>/Shading<</Sh<</ShadingType 2/ColorSpace/DeviceRGB>>>>>>";
    // Uses device RGB as a fill, a stroke, a named space, an image, a shading, an inline image and
    // a group. DefaultRGB in the page's resources puts an ICC-based space in its place for them,
    // so no finding is expected.
    c.pages = {{"1 0 0 rg 1 0 0 RG /DeviceRGB cs /CS0 CS /Im Do /Sh sh BI /CS/RGB/W 1/H 1/BPC 8 ID abc EI",
                res + "/Group<</S/Transparency/CS/DeviceRGB>>"}};
    cases.push_back(c);
  }
  {
    Case c{"forms judged by their own resources with the page's behind them", {}, {}, {}};
    const std::uint32_t icc = pdfx_check_icc(c.objects);
    const std::string default_rgb = "/ColorSpace<</DefaultRGB[/ICCBased " + std::to_string(icc) + " 0 R]>>";
    const std::uint32_t safe = c.objects.add(
        mini::stream("/Subtype/Form/BBox[0 0 1 1]/Resources<<" + default_rgb + ">>", "1 0 0 rg"));
    const std::uint32_t bare = c.objects.add(mini::stream("/Subtype/Form/BBox[0 0 1 1]/Resources<<>>", "1 0 0 rg"));
    const std::string forms =
        "/XObject<</Safe " + std::to_string(safe) + " 0 R/Bare " + std::to_string(bare) + " 0 R>>";
    // Safe brings its own DefaultRGB and is fine on any of these pages. Bare has none and depends
    // on the page drawing it: page 2 supplies one, page 3 does not. The outcome for a form
    // therefore belongs to the form and its surroundings together, not to the form alone.
    c.pages = {{"/Safe Do", "/Resources<<" + forms + ">>"},
               {"/Bare Do", "/Resources<<" + forms + default_rgb + ">>"},
               {"/Safe Do /Bare Do", "/Resources<<" + forms + ">>"}};
    c.findings = {pdfx_check_finding("RGB fills or strokes", " 3")};
    cases.push_back(c);
  }
  cases.push_back({"an intent of 3 components", {}, {{"1 0 0 rg", ""}}, {}, 3});
  {
    Case c{"indexed over device RGB counts, ICC-based does not", {}, {}, {}};
    const std::uint32_t icc = pdfx_check_icc(c.objects);
    // Selecting a space is enough to count, even with no colour set after it. Indexed is judged by
    // its base space, so page 2 is a hit, while the ICC-based, CMYK and CalRGB spaces are not.
    c.pages = {{"/Icc cs", "/Resources<</ColorSpace<</Icc[/ICCBased " + std::to_string(icc) + " 0 R]>>>>"},
               {"/Ix CS", "/Resources<</ColorSpace<</Ix[/Indexed/DeviceRGB 1<000000FFFFFF>]>>>>"},
               {"/DeviceCMYK cs /CalRGB cs 1 0 0 sc", ""}};
    c.findings = {pdfx_check_finding("RGB fills or strokes", " 2")};
    cases.push_back(c);
  }
  {
    Case c{"inline images, shadings, patterns, soft masks and groups", {}, {}, {}};
    // A coloured tiling pattern with its own content stream. The RGB fill inside it is charged to
    // the page that selects the pattern, here page 3.
    const std::uint32_t tile = c.objects.add(
        mini::stream("/PatternType 1/PaintType 1/TilingType 1/BBox[0 0 1 1]/XStep 1/YStep 1/Resources<<>>", "1 0 0 rg"));
    // The mask paints in grey and only its group names RGB, so the finding must be about the group
    // and not about fills.
    const std::uint32_t mask = c.objects.add(
        mini::stream("/Subtype/Form/BBox[0 0 1 1]/Group<</S/Transparency/CS/DeviceRGB>>", "0 g"));
    const std::string sh = "<</ShadingType 2/ColorSpace/DeviceRGB/Coords[0 0 1 1]>>";
    // Page 1 has a grey inline image beside the RGB one, and only the latter counts. Page 2
    // reaches the same shading through a pattern and through sh, yet appears once. Page 5 names
    // its space through the page's resources, so the scan has to look the name up.
    c.pages = {
        {"BI /CS /RGB /W 1 /H 1 /BPC 8 ID abc EI BI /W 1 /H 1 /CS /G /BPC 8 ID a EI", ""},
        {"/P0 scn /Sh sh", "/Resources<</Pattern<</P0<</PatternType 2/Shading " + sh + ">>>>/Shading<</Sh " + sh + ">>>>"},
        {"/T scn", "/Resources<</Pattern<</T " + std::to_string(tile) + " 0 R>>>>"},
        {"/M gs", "/Resources<</ExtGState<</M<</SMask<</S/Luminosity/G " + std::to_string(mask) + " 0 R>>>>>>>>"},
        {"BI /ColorSpace /Named /W 1 /H 1 /BPC 8 ID abc EI", "/Resources<</ColorSpace<</Named/DeviceRGB>>>>"},
    };
    c.findings = {pdfx_check_finding("an RGB inline image", "s 1, 5"), pdfx_check_finding("RGB gradients", " 2"),
                  pdfx_check_finding("RGB fills or strokes", " 3"),
                  pdfx_check_finding("a transparency group blending in RGB", " 4")};
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(pdfx::device_rgb(mini::with_pages(c.objects, c.pages, c.components)), c.findings) << c.name;
  }
  // Bytes with a header but no objects must give the unread finding. An empty list would look the
  // same as a file without RGB.
  EXPECT_EQ(pdfx::device_rgb(pdfx_check_bytes("%PDF-1.6 nothing else")), std::vector<std::string>{std::string(kUnread)});
}

// Forms drawing forms and images under random resources, a few drawn on many pages: a walk that
// reuses what a form gave on an earlier page finds, page by page, what walking each page whole does.
TEST(PdfPdfxCheck, ReusedFormWalksFindWhatPageWalksFind) {
  // The seed alone drives the generator and is printed on failure, so a failing file can be built
  // again by running that one seed.
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    mini::Pdf objects;
    const std::uint32_t icc = pdfx_check_icc(objects);
    const std::string default_rgb = "/DefaultRGB[/ICCBased " + std::to_string(icc) + " 0 R]";
    std::vector<std::uint32_t> images;
    for (int i = 0; i < 3; ++i) {
      images.push_back(objects.add(mini::stream("/Subtype/Image/Width " + std::to_string(i + 1) + "/Height 1/ColorSpace" +
                                                    (pick(3) == 0 ? "/DeviceGray" : "/DeviceRGB"), "abc")));
    }
    // Forms are numbered in order; form i may draw any form (itself and later ones too, so loops occur).
    const int forms = 6;
    // Works out the forms' numbers before they exist, so that their resources can name one
    // another. With four objects in place the first form is number 5. Nothing else may be added
    // until the forms are in, or the names would point at the wrong objects.
    const std::uint32_t first = static_cast<std::uint32_t>(objects.bodies.size()) + 1;
    std::string all;  // every form and image by name
    for (int i = 0; i < forms; ++i) all += "/F" + std::to_string(i) + " " + std::to_string(first + i) + " 0 R";
    for (std::size_t i = 0; i < images.size(); ++i) all += "/I" + std::to_string(i) + " " + std::to_string(images[i]) + " 0 R";
    // Writes zero to four operators. Two of the five choices draw a form, which makes nesting and
    // loops common.
    const auto random_content = [&] {
      std::string s;
      for (int n = pick(5); n > 0; --n) {
        switch (pick(5)) {
          case 0: s += "1 0 0 rg "; break;
          case 1: s += "/F" + std::to_string(pick(forms)) + " Do "; break;
          case 2: s += "/I" + std::to_string(pick(3)) + " Do "; break;
          case 3: s += "/DeviceRGB CS "; break;
          default: s += "/F" + std::to_string(pick(forms)) + " Do "; break;
        }
      }
      return s;
    };
    // A form without /Resources and one with an empty dictionary are different cases, so both are
    // made. Of the six choices, two give the names with a DefaultRGB and two give them without.
    const auto random_resources = [&] {
      switch (pick(6)) {
        case 0: return std::string();  // no /Resources: everything from the drawing context
        case 1: return std::string("/Resources<<>>");
        case 2:
        case 3: return "/Resources<</XObject<<" + all + ">>/ColorSpace<<" + default_rgb + ">>>>";
        default: return "/Resources<</XObject<<" + all + ">>>>";
      }
    };
    for (int i = 0; i < forms; ++i) {
      const std::string group = pick(4) == 0 ? "/Group<</S/Transparency/CS/DeviceRGB>>" : "";
      objects.add(mini::stream("/Subtype/Form/BBox[0 0 1 1]" + random_resources() + group, random_content()));
    }
    std::vector<std::pair<std::string, std::string>> pages;
    for (int p = 0; p < 8; ++p) {
      // About one page in three has a DefaultRGB, so the same form may be a hit on one page and
      // none on another. Reusing a form's result without regard to the page would show up here as
      // a difference.
      const bool rgb_default = pick(3) == 0;
      pages.emplace_back(random_content(), "/Resources<</XObject<<" + all + ">>" +
                                               (rgb_default ? "/ColorSpace<<" + default_rgb + ">>" : "") + ">>");
    }
    const std::vector<std::uint8_t> file = mini::with_pages(objects, pages);
    // The flag turns reuse on. The second call with false walks each page whole and serves as the
    // reference.
    const detail::RgbPages reused = detail::device_rgb_pages(file.data(), file.size(), true);
    const detail::RgbPages walked = detail::device_rgb_pages(file.data(), file.size(), false);
    // Without this, two empty results from a file that could not be read would compare equal and
    // prove nothing.
    ASSERT_TRUE(reused.readable) << "seed " << seed;
    EXPECT_EQ(reused.pages, walked.pages) << "seed " << seed;
  }
}

// `n` zero bytes deflated: a small stream that inflates past every cap.
std::string pdfx_check_bomb(std::size_t n) {
  std::string out;
  // The sink must be declared before the deflater, which holds a pointer to it, so that it is
  // destroyed after it.
  Pl_String sink("bomb", nullptr, out);
  Pl_Flate deflate("bomb", &sink, Pl_Flate::a_deflate);
  const std::string block(std::size_t{1} << 20, '\0');
  // Writes whole blocks of 1 MiB, so a size that is not a multiple of that is rounded up.
  for (std::size_t done = 0; done < n; done += block.size()) {
    deflate.write(reinterpret_cast<const unsigned char*>(block.data()), block.size());
  }
  // Flushes what the deflater still holds. Until then the compressed stream in the string is
  // incomplete.
  deflate.finish();
  return out;
}

TEST(PdfPdfxCheck, HostileFilesGiveFindingsOrNone) {
  // A chain of 17 forms, each drawing the next: the 16th's RGB fill is found, the 17th is not entered.
  mini::Pdf chain;
  // The number the first form will get, needed because each form but the last names the one after
  // it.
  const std::uint32_t first = static_cast<std::uint32_t>(chain.bodies.size()) + 1;
  for (std::uint32_t i = 0; i < 17; ++i) {
    const std::string next = "/Resources<</XObject<</N " + std::to_string(first + i + 1) +
                             " 0 R>>/Shading<</S<</ShadingType 2/ColorSpace/DeviceRGB>>>>>>";
    // Counted from 0, so 15 is the 16th form, which fills in RGB and draws on, and 16 is the 17th,
    // which paints an RGB shading.
    const std::string content = i == 15 ? "1 0 0 rg /N Do" : i == 16 ? "/S sh" : "/N Do";
    // The last form has no successor, so its /XObject entry is cut out and only the shading is
    // kept.
    chain.add(mini::stream("/Subtype/Form/BBox[0 0 1 1]" + (i < 16 ? next : next.substr(0, next.find("/XObject")) +
                                                                              next.substr(next.find("/Shading"))),
                           content));
  }
  // Had the 17th form been entered, a finding about RGB gradients would stand beside this one.
  EXPECT_EQ(pdfx::device_rgb(mini::with_pages(chain, {{"/F Do", "/Resources<</XObject<</F " + std::to_string(first) +
                                                                     " 0 R>>>>"}})),
            std::vector<std::string>{pdfx_check_finding("RGB fills or strokes", " 1")});

  // Forms drawing each other, a pattern drawing itself, a soft mask whose group draws its own state.
  mini::Pdf loops;
  // Numbers are reserved first because the bodies refer to each other and to themselves.
  const std::uint32_t a = loops.reserve(), b = loops.reserve(), p = loops.reserve(), m = loops.reserve();
  const std::string both = "/Resources<</XObject<</A " + std::to_string(a) + " 0 R/B " + std::to_string(b) + " 0 R>>>>";
  loops.set(a, mini::stream("/Subtype/Form/BBox[0 0 1 1]" + both, "/B Do /A Do"));
  // The RGB stroke comes after the loop back to A, so it is found only if the rest of B is still
  // read once the loop has been cut.
  loops.set(b, mini::stream("/Subtype/Form/BBox[0 0 1 1]" + both, "/A Do 0 1 0 RG"));
  loops.set(p, mini::stream("/PatternType 1/PaintType 1/BBox[0 0 1 1]/XStep 1/YStep 1/Resources<</Pattern<</P " +
                                std::to_string(p) + " 0 R>>>>", "/P scn /P SCN"));
  loops.set(m, mini::stream("/Subtype/Form/BBox[0 0 1 1]/Resources<</ExtGState<</G<</SMask<</G " + std::to_string(m) +
                                " 0 R>>>>>>>>", "/G gs"));
  // 80 MiB of zeros, which deflate to a small fraction of that.
  const std::string bomb = pdfx_check_bomb(std::size_t{80} << 20);
  // The stream is written out by hand, with its filter named and /Length giving the compressed
  // size.
  const std::uint32_t big = loops.add("<</Length " + std::to_string(bomb.size()) + "/Filter/FlateDecode>>\nstream\n" +
                                      bomb + "\nendstream");
  const std::uint32_t bomb_form = loops.add("<</Subtype/Form/BBox[0 0 1 1]/Length " + std::to_string(bomb.size()) +
                                            "/Filter/FlateDecode>>\nstream\n" + bomb + "\nendstream");
  const std::string res = "/Resources<</XObject<</A " + std::to_string(a) + " 0 R/Z " + std::to_string(bomb_form) +
                          " 0 R>>/Pattern<</P " + std::to_string(p) + " 0 R>>/ExtGState<</G<</SMask<</G " +
                          std::to_string(m) + " 0 R>>>>>>>>";
  // Page 1 meets the form loop, the pattern, the soft mask and the oversized form twice. The three
  // pages after it draw the oversized form first, so A's stroke is found only if the scan carries
  // on past it.
  std::vector<std::pair<std::string, std::string>> pages = {{"/A Do /P scn /G gs /Z Do /Z Do", res}};
  for (int i = 0; i < 3; ++i) pages.emplace_back("/Z Do /A Do", res);
  std::vector<std::uint8_t> file = mini::with_pages(loops, pages);
  // A page whose content is the bomb: passed over like content that does not decode.
  std::string text(file.begin(), file.end());
  const std::string contents = "/Contents ";
  // Searches from the end to reach the last /Contents, taken to be that of page 4. Its number is
  // then replaced with that of the oversized stream.
  const std::size_t at = text.rfind(contents);
  const std::size_t end = text.find(' ', at + contents.size());
  text.replace(at + contents.size(), end - at - contents.size(), std::to_string(big));
  file.assign(text.begin(), text.end());
  // Page 4 drops out of the list, because its content, which drew A, has been replaced. The other
  // three still report B's stroke.
  EXPECT_EQ(pdfx::device_rgb(file),
            std::vector<std::string>{pdfx_check_finding("RGB fills or strokes", "s 1, 2, 3")});

  // An xref loop: the section's /Prev is itself.
  const std::vector<std::uint8_t> plain = mini::with_pages(mini::Pdf{}, {{"1 0 0 rg", ""}});
  std::string looped(plain.begin(), plain.end());
  // The added 1 steps over the newline, giving the offset of the word xref itself.
  const std::size_t xref = looped.rfind("\nxref\n") + 1;
  // The entry goes into the trailer, behind the table, so the offset it names is not moved by the
  // insertion. The two calls that follow only have to return, and their results are not checked.
  looped.insert(looped.rfind(">>\nstartxref"), "/Prev " + std::to_string(xref));
  (void)pdfx::check_pdfx4(pdfx_check_bytes(looped));
  (void)pdfx::make_pdfx4(pdfx_check_bytes(looped), "T");

  // Every cut of a file with forms, patterns and an update: findings or none, never a crash.
  mini::Pdf small;
  const std::uint32_t f = small.reserve();
  // The form draws itself and then uses RGB in a fill and an inline image, so cuts can fall inside
  // a loop, a stream or image data.
  small.set(f, mini::stream("/Subtype/Form/BBox[0 0 1 1]/Resources<</XObject<</F " + std::to_string(f) + " 0 R>>>>",
                            "/F Do 1 0 0 rg BI /CS /RGB /W 1 /H 1 /BPC 8 ID abc EI"));
  const std::vector<std::uint8_t> whole =
      mini::with_pages(small, {{"/F Do /F Do", "/Resources<</XObject<</F " + std::to_string(f) + " 0 R>>>>"}});
  // Includes both ends: no bytes at all, and the whole file uncut.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<std::string> findings = pdfx::check_pdfx4(cut);
    EXPECT_FALSE(findings.empty()) << n;  // no cut has the identification
    (void)pdfx::make_pdfx4(cut, "T");
  }
}

}  // namespace
}  // namespace qv::pdf
