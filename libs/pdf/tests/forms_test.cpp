// Form fields and media: the update's objects byte for byte on a hand-made file, the field
// dictionaries by kind, check box appearances, the three forms of /Annots, text strings, the
// collectors' rectangles, and exported files read back by qpdf and PDF.js; hostile sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "doc/asset.hpp"
#include "pdf/forms.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

namespace forms_test {

using namespace export_test;
using forms::Field;
using forms::Media;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string text_of(const std::optional<std::vector<std::uint8_t>>& b) {
  return b ? std::string(reinterpret_cast<const char*>(b->data()), b->size()) : std::string("<none>");
}

// A file of the writer's shape with /Size 20 and a complete cross-reference table: catalog 1, page
// tree 2, page 3 with /Annots[4 0 R], page 5 with /Annots 9 0 R (array object 9 holding 6 0 R), page 7
// without annotations; every other number a null object.
std::string size20_file() {
  // Slot 0 is never written, since object 0 exists only as the head of the free list. Objects 8
  // and 10 to 19 stay null, which keeps the highest number at 19, so the first number an update
  // can take is 20.
  std::vector<std::string> body(20, "null");
  body[1] = "<</Type/Catalog/Pages 2 0 R>>";
  body[2] = "<</Type/Pages/Kids[3 0 R 5 0 R 7 0 R]/Count 3>>";
  body[3] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots[4 0 R]>>";
  body[4] = "<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/Border[0 0 0]>>";
  body[5] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots 9 0 R>>";
  body[6] = "<</Type/Annot/Subtype/Link/Rect[0 0 10 10]/Border[0 0 0]>>";
  body[7] = "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>";
  body[9] = "[6 0 R]";
  std::string f = "%PDF-1.7\n";
  // Offsets are noted while the text grows, just before each "N 0 obj", because the
  // cross-reference table has to give the exact byte where each object begins.
  std::vector<std::size_t> at(20, 0);
  for (std::size_t n = 1; n < 20; ++n) {
    at[n] = f.size();
    f += std::to_string(n) + " 0 obj\n" + body[n] + "\nendobj\n";
  }
  const std::size_t xref = f.size();
  // Each cross-reference entry is exactly 20 bytes: ten digits of offset, a space, five digits of
  // generation, a space, one letter and a two-byte line end. That is why these lines end in \r\n
  // while the rest of the file uses \n.
  f += "xref\n0 20\n0000000000 65535 f\r\n";
  char line[32];
  for (std::size_t n = 1; n < 20; ++n) {
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", at[n]);
    f += line;
  }
  // startxref holds the offset of the word "xref", taken before the table was appended; an edit
  // that changes the length of anything before it would make this number wrong.
  f += "trailer\n<</Size 20/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return f;
}

std::string qpdf_check(const std::vector<std::uint8_t>& bytes) { return qpdf_problems(bytes); }

Field field(std::size_t sheet, qv::Rect rect, FormField f) { return Field{sheet, rect, std::move(f)}; }

// Everything but name and value keeps the FormField defaults; tests that need another kind or font
// size set it afterwards.
FormField text_field(std::string name, std::string value = {}) {
  FormField f;
  f.name = std::move(name);
  f.value = std::move(value);
  return f;
}

Media video(std::size_t sheet, std::string bytes, MediaOptions options = {}) {
  // The bytes copied whole: taken from the string one at a time, the hundred megabytes of the hostile
  // sizes' video were most of that case's own time under the sanitizers.
  auto data = std::make_shared<std::vector<std::uint8_t>>(bytes.size());
  // An empty vector may return a null data pointer, and memcpy must not be given null even for
  // zero bytes.
  if (!bytes.empty()) std::memcpy(data->data(), bytes.data(), bytes.size());
  // The rectangle, name and MIME type are fixed, and the expected Screen, Filespec and Rendition
  // texts in the tests repeat them; changing one here means changing those strings too.
  return Media{sheet, {10, 20, 110, 80}, "clip.mp4", "video/mp4", std::move(data), options};
}

// The text of the newest object `n` (after its last "N 0 obj" line), up to its endobj.
std::string newest(const std::string& file, std::uint64_t n) {
  // The leading newline keeps object 3 from matching inside "23 0 obj". Searching from the end
  // finds the latest definition, because an incremental update appends its objects after the old
  // ones.
  const std::string head = "\n" + std::to_string(n) + " 0 obj\n";
  const std::size_t at = file.rfind(head);
  if (at == std::string::npos) return "<absent>";
  const std::size_t start = at + head.size();
  // For a stream object the result includes the "stream" and "endstream" lines, so tests can
  // compare dictionary and data together.
  return file.substr(start, file.find("\nendobj", start) - start);
}

}  // namespace forms_test

using namespace forms_test;

TEST(PdfForms, UpdateNumbersObjectsAfterTheSizeAndRewritesPagesAndCatalog) {
  // The numbers expected below run in one sequence from 20: the video takes 20 (embedded file), 21
  // (file specification), 22 (rendition) and 23 (screen annotation), then comes the font as 24 and
  // the text field's widget as 25. Sheet 0 is page object 3 and sheet 1 is page object 5.
  const std::string file = size20_file();
  const auto out = forms::add_fields(bytes_of(file), {field(0, {10, 20, 60, 40}, text_field("name", "v"))},
                                     {video(1, "VIDEO")});
  ASSERT_TRUE(out);
  const std::string t = text_of(out);
  // The original bytes must come through untouched as a prefix. This is an ASSERT because cutting
  // off the update below relies on that length.
  ASSERT_EQ(t.substr(0, file.size()), file);
  // Absence checks look only at the appended part, since the original file already contains
  // objects 1, 5 and 7.
  const std::string update = t.substr(file.size());
  // The slash of the MIME type is written #2F, as a bare slash would start a second name. Length 5
  // is the byte count of VIDEO.
  EXPECT_EQ(newest(t, 20), "<</Type/EmbeddedFile/Subtype/video#2Fmp4/Length 5>>\nstream\nVIDEO\nendstream");
  EXPECT_EQ(newest(t, 21), "<</Type/Filespec/F(clip.mp4)/UF(clip.mp4)/EF<</F 20 0 R>>>>");
  // With default options the controls are off (/C false) and the clip plays once (/RC 1).
  EXPECT_EQ(newest(t, 22),
            "<</Type/Rendition/S/MR/N(clip.mp4)/C<</Type/MediaClip/S/MCD/N(clip.mp4)/CT(video/mp4)/D 21 0 R"
            "/P<</TF(TEMPACCESS)>>>>/P<</BE<</C false/RC 1>>>>>>");
  // /AN points back at the annotation's own number, 23, so the number has to be known before the
  // dictionary is written. /P is page object 5 although that page itself isn't rewritten.
  EXPECT_EQ(newest(t, 23),
            "<</Type/Annot/Subtype/Screen/Rect[10.00 20.00 110.00 80.00]/P 5 0 R/F 4/T(clip.mp4)"
            "/A<</S/Rendition/OP 0/AN 23 0 R/R 22 0 R>>>>");
  EXPECT_EQ(newest(t, 24), "<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>");
  // A font size of 0.0 asks the reader to fit the text to the field. The default /DV repeats the
  // value, so resetting the form brings back "v".
  EXPECT_EQ(newest(t, 25),
            "<</Type/Annot/Subtype/Widget/T(name)/Rect[10.00 20.00 60.00 40.00]/F 4/P 3 0 R"
            "/MK<</BC[0.45 0.45 0.45]/BG[1 1 1]>>/DA(/Helv 0.0 Tf 0 g)/FT/Tx/Ff 0/V(v)/DV(v)>>");
  // The direct array gains the widget; the page with an indirect array keeps its dictionary, and the
  // array object is written again with the screen annotation in it.
  EXPECT_EQ(newest(t, 3), "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots[4 0 R 25 0 R]>>");
  // Page 5 refers to its annotations through object 9, so rewriting object 9 is enough and the
  // page must not appear in the update.
  EXPECT_EQ(update.find("\n5 0 obj"), std::string::npos);
  EXPECT_EQ(newest(t, 9), "[6 0 R 23 0 R]");
  EXPECT_EQ(update.find("\n7 0 obj"), std::string::npos);
  EXPECT_EQ(newest(t, 1),
            "<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[25 0 R]/NeedAppearances true/DA(/Helv 0 Tf 0 g)"
            "/DR<</Font<</Helv 24 0 R>>>>>>>>");
  // /Size is one more than the highest number used, 25. /Prev links to the earlier cross-reference
  // table, through which the unchanged objects are still found.
  EXPECT_NE(update.find("trailer\n<</Size 26/Root 1 0 R/Prev "), std::string::npos) << update;
  // One subsection per object, in number order.
  const std::size_t xref = update.rfind("\nxref\n");
  std::string order;
  // Each subsection header has the form "N 1", while entries end in "n\r\n", so searching for "
  // 1\n" stops only at headers. The text from the previous newline up to the match is the object
  // number.
  for (std::size_t at = update.find(" 1\n", xref); at != std::string::npos; at = update.find(" 1\n", at + 1)) {
    order += update.substr(update.rfind('\n', at) + 1, at - update.rfind('\n', at) - 1) + ",";
  }
  EXPECT_EQ(order, "1,3,9,20,21,22,23,24,25,");
  EXPECT_EQ(qpdf_check(*out), "");
}

TEST(PdfForms, PageWithoutAnnotsGetsAnArrayAndMediaOnlyLeavesTheCatalog) {
  const std::string file = size20_file();
  MediaOptions o;
  // Looping shows up below as /RC 0, a repeat count without end, where the default is /RC 1.
  o.loop = true;
  o.play_on_page_load = true;
  o.controls = true;
  Media m = video(2, "abc", o);
  m.mime = "video/x>>(y)";  // a MIME text that would end dictionaries written as it is
  const auto out = forms::add_fields(bytes_of(file), {}, {m});
  ASSERT_TRUE(out);
  const std::string t = text_of(out);
  EXPECT_EQ(newest(t, 7), "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots[23 0 R]>>");
  // Slash, angle brackets and parentheses all become # escapes, so the whole MIME text stays a
  // single name and the dictionary still closes where it should.
  EXPECT_NE(newest(t, 20).find("/Subtype/video#2Fx#3E#3E#28y#29/Length 3>>"), std::string::npos) << newest(t, 20);
  EXPECT_NE(newest(t, 22).find("/P<</BE<</C true/RC 0>>>>"), std::string::npos);
  // Playing on page load adds an /AA entry whose /PO (page open) action repeats the ordinary /A
  // action; both name annotation 23 and rendition 22.
  EXPECT_NE(newest(t, 23).find("/A<</S/Rendition/OP 0/AN 23 0 R/R 22 0 R>>/AA<</PO<</S/Rendition/OP 0/AN 23 0 R/R 22 0 R>>>>"),
            std::string::npos)
      << newest(t, 23);
  const std::string update = t.substr(file.size());
  // Without fields there is no need for the form font or an AcroForm, so the catalog isn't
  // rewritten and the numbers stop at 23, which gives /Size 24.
  EXPECT_EQ(update.find("/Helvetica"), std::string::npos);
  EXPECT_EQ(update.find("/AcroForm"), std::string::npos);
  EXPECT_EQ(update.find("\n1 0 obj"), std::string::npos);
  EXPECT_NE(update.find("/Size 24/"), std::string::npos);
  EXPECT_EQ(qpdf_check(*out), "");
}

TEST(PdfForms, FieldDictionariesByKind) {
  auto make = [](FieldKind kind, bool required, bool multiline, std::vector<std::string> options, std::string value) {
    FormField f = text_field("f", std::move(value));
    f.kind = kind;
    // The field flags add up in /Ff: required is 2, multiline 4096 and a combo box 131072. A
    // required multiline text field therefore expects 4098, and a required combo box 131074.
    f.required = required;
    f.multiline = multiline;
    // Each option goes through the same text encoding as a value: "one" stays a literal string,
    // while "z" with an accented e becomes UTF-16 in hex.
    f.options = std::move(options);
    f.font_size = 12;
    return f;
  };
  struct Case {
    const char* what;
    FormField field;
    // For check boxes both an empty value and "Off" expect the Off state, and "x" expects On. The
    // signature's tail has neither flags nor value, although its case sets required and passes
    // "s".
    const char* tail;  // the dictionary after the common part
  } cases[] = {
      {"required multiline text", make(FieldKind::textField, true, true, {}, "a(b)"), "/FT/Tx/Ff 4098/V(a\\(b\\))/DV(a\\(b\\))>>"},
      {"required combo box", make(FieldKind::comboBox, true, false, {"one", "z\xC3\xA9"}, "one"),
       "/FT/Ch/Ff 131074/Opt[(one) <FEFF007A00E9>]/V(one)>>"},
      {"list box", make(FieldKind::listBox, false, false, {"x"}, ""), "/FT/Ch/Ff 0/Opt[(x)]/V()>>"},
      {"empty check box", make(FieldKind::checkBox, false, false, {}, ""),
       "/FT/Btn/Ff 0/V/Off/AS/Off/AP<</N<</On 21 0 R/Off 22 0 R>>>>>>"},
      {"check box Off", make(FieldKind::checkBox, true, false, {}, "Off"),
       "/FT/Btn/Ff 2/V/Off/AS/Off/AP<</N<</On 21 0 R/Off 22 0 R>>>>>>"},
      {"check box x", make(FieldKind::checkBox, false, false, {}, "x"),
       "/FT/Btn/Ff 0/V/On/AS/On/AP<</N<</On 21 0 R/Off 22 0 R>>>>>>"},
      {"signature", make(FieldKind::signature, true, false, {}, "s"), "/FT/Sig>>"},
  };
  for (const Case& c : cases) {
    const auto out = forms::add_fields(bytes_of(size20_file()), {field(2, {0, 0, 20, 10}, c.field)}, {});
    ASSERT_TRUE(out) << c.what;
    const std::string t = text_of(out);
    // With no media the font is object 20. A check box then uses 21 and 22 for its On and Off
    // appearances and gets widget 23; the other kinds get their widget at 21 directly.
    const std::uint64_t num = c.field.kind == FieldKind::checkBox ? 23 : 21;
    const std::string dict = newest(t, num);
    const std::string common = "<</Type/Annot/Subtype/Widget/T(f)/Rect[0.00 0.00 20.00 10.00]/F 4/P 7 0 R"
                               "/MK<</BC[0.45 0.45 0.45]/BG[1 1 1]>>/DA(/Helv 12.0 Tf 0 g)";
    EXPECT_EQ(dict, common + c.tail) << c.what;
    EXPECT_EQ(qpdf_check(*out), "") << c.what;
  }
}

TEST(PdfForms, CheckBoxAppearances) {
  FormField f = text_field("c", "yes");
  f.kind = FieldKind::checkBox;
  const auto out = forms::add_fields(bytes_of(size20_file()),
                                     {field(0, {0, 0, 20, 10}, f), field(0, {100, 50, 105, 55}, f)}, {});
  ASSERT_TRUE(out);
  const std::string t = text_of(out);
  // The border is stroked one unit wide along its centre line, so it is inset by 0.5 on each side
  // to stay within the box: 20 by 10 gives a 19 by 9 rectangle.
  const std::string off = "0.45 G 1 w 0.5 0.5 19.00 9.00 re S";
  EXPECT_EQ(newest(t, 22), "<</Type/XObject/Subtype/Form/BBox[0 0 20.00 10.00]/Length " + std::to_string(off.size()) +
                               ">>\nstream\n" + off + "\nendstream");
  // The On state is the Off border followed by the tick. The tick's points scale with the box:
  // 4.40 is 0.22 of the width 20, and 5.20 is 0.52 of the height 10. Its pen is 1.20, or 0.12 of
  // the shorter side.
  EXPECT_NE(newest(t, 21).find(off + " 0 g 1.20 w 1 J 1 j 4.40 5.20 m 8.40 2.80 l 15.60 7.60 l S"), std::string::npos)
      << newest(t, 21);
  // The second box's objects follow the first's widget: 24 and 25, its widget 26.
  EXPECT_NE(newest(t, 24).find("0.45 G 1 w 0.5 0.5 4.00 4.00 re S 0 g 0.80 w "), std::string::npos) << newest(t, 24);
  // Only the widgets 23 and 26 are listed as annotations; the appearance streams 21, 22, 24 and 25
  // are reached through each widget's /AP.
  EXPECT_EQ(newest(t, 3), "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]/Annots[4 0 R 23 0 R 26 0 R]>>");
  EXPECT_NE(newest(t, 1).find("/Fields[23 0 R 26 0 R]"), std::string::npos);
  EXPECT_EQ(qpdf_check(*out), "");
}

TEST(PdfForms, TextStrings) {
  struct Case {
    // ASCII text expects a literal string with parentheses and backslashes escaped. Text with
    // anything else expects big-endian UTF-16 in hex after the FEFF mark, with a surrogate pair
    // for characters above U+FFFF, as in D83D DE00.
    std::string in, out;
  } cases[] = {
      {"plain", "(plain)"},
      {"a(b)c\\", "(a\\(b\\)c\\\\)"},
      {"", "()"},
      {"Gr\xC3\xB6\xC3\x9F" "e", "<FEFF0047007200F600DF0065>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"a\xFF", "<FEFF0061FFFD>"},  // a broken byte is U+FFFD, never half a code unit
  };
  for (const Case& c : cases) EXPECT_EQ(forms::pdf_string(c.in), c.out) << c.in;
}

TEST(PdfForms, FilesItCannotEditGiveNoResult) {
  const std::string good = size20_file();
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string f = good;
    // Only the first match is changed. For "/MediaBox[0 0 200 100]>>" that is page object 7,
    // because on the other two pages /Annots follows the media box.
    const std::size_t at = f.find(from);
    // A check that returns early can't be used in a lambda that returns a string, so this one only
    // records the failure; the replace below would then throw on the missing position.
    EXPECT_NE(at, std::string::npos) << from;
    f.replace(at, from.size(), to);
    return f;
  };
  struct Case {
    const char* what;
    std::string file;
    // The sheets that receive a field, chosen so that the update has to go through the damaged
    // object. The last case needs two: sheet 0 rewrites object 3 as a page, while sheet 1 reaches
    // the same object as its annotation array.
    std::vector<std::size_t> sheets;
  } cases[] = {
      // Every edit keeps the length, so the startxref offset stays right and only the named fault counts.
      {"no trailer", good.substr(0, good.find("trailer")), {0}},
      {"indirect /Annots array missing", replaced("9 0 obj\n[6 0 R]", "8 0 obj\n[6 0 R]"), {1}},
      {"indirect /Annots not an array", replaced("[6 0 R]", "<<>>   "), {1}},
      {"page without >>", replaced("/MediaBox[0 0 200 100]>>", "/MediaBox[0 0 200 100]  "), {2}},
      {"/Annots neither array nor reference", replaced("/Annots[4 0 R]", "/Annots/X4 0 R"), {0}},
      {"catalog missing", replaced("1 0 obj\n<</Type/Catalog", "8 0 obj\n<</Type/Catalog"), {0}},
      {"page missing", replaced("7 0 obj\n<</Type/Page", "8 0 obj\n<</Type/Page"), {2}},
      {"array object is a page that gains widgets", replaced("/Annots 9 0 R", "/Annots 3 0 R"), {0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Field> fields;
    for (const std::size_t s : c.sheets) fields.push_back(field(s, {1, 1, 5, 5}, text_field("x")));
    EXPECT_EQ(text_of(forms::add_fields(bytes_of(c.file), fields, {})), "<none>") << c.what;
  }
  // Records past the last page are left out; nothing to add leaves the file as it is.
  EXPECT_EQ(text_of(forms::add_fields(bytes_of(good), {}, {})), good);
  // The file has sheets 0 to 2, so 3 is the first index past the end. The call still returns a
  // file, just without a widget or screen annotation.
  const auto past = forms::add_fields(bytes_of(good), {field(3, {1, 1, 5, 5}, text_field("x"))}, {video(9, "v")});
  ASSERT_TRUE(past);
  EXPECT_EQ(text_of(past).find("/Widget"), std::string::npos);
  EXPECT_EQ(text_of(past).find("/Screen"), std::string::npos);
}

TEST(PdfForms, CollectorsTakeRectanglesOnTheSheet) {
  // The first spread has one page and the second has two, which makes three sheets numbered 0 to 2
  // across the spreads.
  qv::Document doc = doc_with({1, 2}, 100, 80);
  doc.settings.bleed = {5, 5, 5, 5};
  auto with_field = [](Item item, std::string name) {
    item.form_field = text_field(std::move(name));
    return item;
  };
  Item hidden = with_field(rect_item(14, {10, 10, 20, 20}), "hidden");
  hidden.hidden = true;
  Item nan = with_field(rect_item(15, {10, 10, 20, 20}), "nan");
  // A transform with NaN gives no usable rectangle, so this item must be missing from the result,
  // like the directly hidden one.
  nan.xf = Affine{NAN, 0, 0, 1, 0, 0};
  Item grouped = with_field(rect_item(17, {0, 0, 10, 10}), "member");
  Item group = group_item(16, {grouped});
  // The member's own rectangle is 0 to 10 both ways; the group moves it to 30 to 40 by 40 to 50,
  // so the collector has to apply the parent's transform as well.
  group.xf = Affine::translate(30, 40);
  group.hidden = true;  // a hidden group's members still count
  add_items(doc, {with_field(rect_item(10, {10, 10, 30, 20}), "inside"), with_field(rect_item(11, {-20, 60, 20, 100}), "half"),
                  with_field(rect_item(12, {-50, -50, -10, -10}), "off"), hidden, nan, group});
  // On the second spread the right page's sheet clips the item crossing the spine.
  add_items(doc, {with_field(rect_item(20, {90, 10, 110, 20}), "spine")}, 1);

  PdfOptions options = plain_options();
  // Including the bleed makes each sheet 5 units larger on every side, so positions are measured
  // from the bleed corner instead of the page corner.
  options.bleed = true;
  const auto sheets = pdf::sheets(doc, options);
  ASSERT_TRUE(sheets);
  // Rectangles come out clipped to the sheet and with y pointing up. "inside" is 10 to 30 by 10 to
  // 20, so x becomes 15 to 35 and y becomes 85 - 20 = 65 to 85 - 10 = 75. "half" is first cut to
  // -5 to 20 by 60 to 85, which gives 0 to 25 both ways. "spine" appears twice, because the left
  // sheet reaches x 105 and the right one starts at 95.
  const std::vector<Field> fields = forms::collect(doc, *sheets);
  std::vector<std::string> got;
  for (const Field& f : fields) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%zu %s [%g %g %g %g]", f.sheet, f.field.name.c_str(), f.rect.x0, f.rect.y0, f.rect.x1,
                  f.rect.y1);
    got.emplace_back(buf);
  }
  // Sheet media: page 0 is (-5, -5)-(105, 85); topmost first, a group before its members.
  EXPECT_EQ(got, (std::vector<std::string>{"0 member [35 35 45 45]", "0 half [0 0 25 25]", "0 inside [15 65 35 75]",
                                           "1 spine [95 65 110 75]", "2 spine [0 65 15 75]"}));

  // Media: a graphic frame whose asset has bytes; an empty asset or a missing one gives nothing.
  Asset clip;
  clip.id = AssetId{50};
  clip.name = "clip.mp4";
  clip.mime = "video/mp4";
  clip.bytes = share(std::vector<std::uint8_t>{1, 2, 3});
  doc.assets.insert_or_assign(clip.id, share(clip));
  Asset empty = clip;
  empty.id = AssetId{51};
  empty.bytes = share(std::vector<std::uint8_t>{});
  doc.assets.insert_or_assign(empty.id, share(empty));
  // Builds a frame holding the given asset; 50 has bytes, 51 is empty and 52 is never added to the
  // document.
  auto media_item = [](std::uint64_t id, std::uint64_t asset) {
    Item item = rect_item(id, {10, 10, 50, 40});
    item.content = Graphic{AssetId{asset}, {40, 30}, Affine::identity()};
    item.media = MediaOptions{.loop = true};
    return item;
  };
  Item no_media = media_item(33, 50);
  // This frame shows the good asset but has no media options, so it counts as an ordinary picture
  // and isn't collected.
  no_media.media.reset();
  add_items(doc, {media_item(30, 50), media_item(31, 51), media_item(32, 52), no_media});
  const std::vector<Media> media = forms::collect_media(doc, *sheets);
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].sheet, 0u);
  EXPECT_EQ(media[0].name, "clip.mp4");
  // Comparing pointers proves that the collector shares the asset's buffer instead of copying what
  // may be a very large video.
  EXPECT_EQ(media[0].bytes.get(), doc.assets.get(AssetId{50})->get()->bytes.get());
  EXPECT_TRUE(media[0].options.loop);
  EXPECT_EQ(media[0].rect, (qv::Rect{15, 45, 55, 75}));
}

}  // namespace
}  // namespace qv::pdf

namespace qv::pdf {
namespace {

using namespace forms_test;

// Only text ended by a newline counts as a line, so a last line without one is dropped; empty
// lines are kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    out.push_back(text.substr(at, end - at));
  }
  return out;
}

TEST(PdfForms, ExportedFieldsAndMediaReadBackByQpdfAndPdfJs) {
  qv::Document doc = doc_with({1, 1}, 200, 150);
  auto with_field = [](std::uint64_t id, qv::Rect r, FieldKind kind, std::string name, std::string value,
                       std::vector<std::string> options = {}) {
    Item item = rect_item(id, r);
    FormField f = text_field(std::move(name), std::move(value));
    f.kind = kind;
    f.options = std::move(options);
    item.form_field = f;
    return item;
  };
  // Item 9 carries no field; it is only the area that the hyperlink below is attached to.
  add_items(doc, {rect_item(9, {150, 10, 190, 30}), with_field(10, {10, 10, 90, 30}, FieldKind::textField, "Name", "Ann"),
                  with_field(11, {10, 40, 30, 50}, FieldKind::checkBox, "Agree", "x"),
                  with_field(12, {40, 40, 60, 50}, FieldKind::checkBox, "Decline", ""),
                  with_field(13, {10, 60, 90, 75}, FieldKind::comboBox, "Size", "M", {"S", "M"}),
                  with_field(14, {10, 80, 90, 110}, FieldKind::listBox, "Colour", "Red", {"Red", "Blue"})});
  doc.hyperlinks = {Hyperlink{.id = 1, .name = "site", .source = ItemPlace{ItemId{9}},
                              .dest = HyperlinkDest::Url{"https://example.org/"}}};
  std::vector<std::uint8_t> clip(5000);
  // Multiplying by 7 runs through all 256 byte values in each block of 256, line ends included,
  // and i / 256 shifts each block against the one before. Text conversion, lost bytes or swapped
  // blocks would therefore show up in the comparison.
  for (std::size_t i = 0; i < clip.size(); ++i) clip[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  Asset asset;
  asset.id = AssetId{50};
  asset.name = "clip.mp4";
  asset.mime = "video/mp4";
  asset.bytes = share(clip);
  doc.assets.insert_or_assign(asset.id, share(asset));
  Item movie = rect_item(20, {20, 20, 180, 120});
  movie.content = Graphic{AssetId{50}, {160, 100}, Affine::identity()};
  movie.media = MediaOptions{.play_on_page_load = true, .loop = false, .controls = true};
  add_items(doc, {movie}, 1);

  PdfOptions options = plain_options();
  options.media = true;
  const Exported out = run_export(doc, options);
  ASSERT_FALSE(out.report.bytes.empty()) << out.text;
  EXPECT_TRUE(out.report.warnings.empty()) << ::testing::PrintToString(out.report.warnings);
  const auto path = test::temp_dir() / "forms_exported.pdf";
  test::write_file(path, out.report.bytes);

  const std::string json = test::run("qpdf --json --json-key=acroform --json-key=pages " + path.string());
  EXPECT_NE(json.find("\"hasacroform\": true"), std::string::npos) << json.substr(0, 3000);
  EXPECT_NE(json.find("\"needappearances\": true"), std::string::npos) << json.substr(0, 3000);
  // The first query gives qpdf's own summary of the form; this one shows the raw objects, so the
  // entries are also checked as they were written.
  const std::string objects = test::run("qpdf --json --json-key=qpdf " + path.string());
  EXPECT_NE(objects.find("\"/NeedAppearances\": true"), std::string::npos);
  EXPECT_NE(objects.find("\"/Fields\": ["), std::string::npos);

  // PDF.js sees the link and the five widgets on page 1, in the order they were added, and the
  // screen annotation on page 2.
  const std::string said = test::run("node " QV_PDFJS_FORMS_SCRIPT " " QV_NPM_DIR "/pdfjs-dist " + path.string());
  // Fields are listed topmost first, so the last item added, Colour, leads and Name ends the list.
  // The y values are flipped on the 150 high page: the link's 10 to 30 becomes 120 to 140. Both
  // check boxes report "On" as their checked state and differ only in value.
  EXPECT_EQ(lines_of(said), (std::vector<std::string>{
                                "p0 Link [150.00 120.00 190.00 140.00]",
                                "p0 Widget Ch Colour value:Red options:Red|Blue",
                                "p0 Widget Ch Size value:M options:S|M",
                                "p0 Widget Btn Decline value:Off options: check:On",
                                "p0 Widget Btn Agree value:On options: check:On",
                                "p0 Widget Tx Name value:Ann options:",
                                "p1 Screen [20.00 30.00 180.00 130.00]",
                            }))
      << said;

  // The embedded file's stream is the asset byte for byte.
  const std::string t = out.text;
  const std::size_t ef = t.find("/Type/EmbeddedFile");
  ASSERT_NE(ef, std::string::npos);
  // Steps back from the dictionary to the nearest " 0 obj" before it and then to the start of that
  // line, where the object number stands.
  const std::size_t head = t.rfind("\n", t.rfind(" 0 obj", ef)) + 1;
  const std::string num = t.substr(head, t.find(' ', head) - head);
  const auto raw = test::temp_dir() / "forms_raw.bin";
  const auto asset_file = test::temp_dir() / "forms_asset.bin";
  test::write_file(asset_file, clip);
  // The raw stream is taken without decoding, so it can equal the asset only if the export stored
  // the bytes unfiltered.
  test::run("qpdf --show-object=" + num + " --raw-stream-data " + path.string() + " > " + raw.string());
  // cmp prints nothing and succeeds only for identical files, so "same" appears only then.
  EXPECT_EQ(test::run("cmp " + raw.string() + " " + asset_file.string() + " && echo same"), "same\n");
}

}  // namespace
}  // namespace qv::pdf

namespace qv::pdf {
namespace {

using namespace forms_test;

TEST(PdfForms, HostileNamesCountsAndSizes) {
  // A 64 KiB name full of what literal strings escape, once ASCII and once with a non-ASCII letter.
  std::string ascii;
  while (ascii.size() < 65536) ascii += "a(b)c\\";
  // A single non-ASCII letter at the end switches the whole string to UTF-16 hex, four digits for
  // each character, so this name grows to roughly 262,000 digits in the file.
  const std::string wide = ascii + "\xC3\xA9";
  std::vector<Field> fields = {field(0, {1, 1, 50, 20}, text_field(ascii, ascii)),
                               field(0, {1, 30, 50, 50}, text_field(wide, wide))};
  // Ten thousand fields on one page.
  for (int i = 0; i < 10000; ++i) {
    // A grid of 100 by 100 that stays on the 200 by 100 page: the last field ends at 198 + 1.5 =
    // 199.5 and 99 + 0.8 = 99.8, so none is lost for lying outside.
    const double x = (i % 100) * 2, y = (i / 100) * 1;
    fields.push_back(field(2, {x, y, x + 1.5, y + 0.8}, text_field("f" + std::to_string(i))));
  }
  // A 100 MB video.
  std::string big(100u << 20, 'v');
  const auto out = forms::add_fields(bytes_of(size20_file()), fields, {video(1, big)});
  big.clear();
  ASSERT_TRUE(out);
  EXPECT_EQ(qpdf_check(*out), "");
  const std::string t = text_of(out);
  // The first new number is 20; the video takes four, the font one and the two long-named fields
  // one each, so the first widget on page 7 is 27.
  EXPECT_NE(newest(t, 7).find("/Annots[" + std::to_string(20 + 4 + 1 + 2) + " 0 R "), std::string::npos);
  // Ten thousand text fields use one object each, so the last is 27 + 9999 = 10026 and /Size is
  // 10027.
  EXPECT_NE(newest(t, 7).find(" 10026 0 R]"), std::string::npos);
  EXPECT_NE(t.find("/Size 10027/"), std::string::npos);
  // qpdf reads every widget back, the long names whole.
  const auto path = test::temp_dir() / "forms_hostile.pdf";
  test::write_file(path, *out);
  const std::string json = test::run("qpdf --json --json-key=acroform " + path.string() + " | grep -c '\"fullname\"'");
  // The two long-named fields plus the ten thousand small ones, counted as one "fullname" line
  // each.
  EXPECT_EQ(json, "10002\n");
  // The file holds the whole 100 MB video, so it is removed at once instead of being left in the
  // temporary directory.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qv::pdf
