/*
 * Builds small documents in memory, exports them as reflowable EPUB, fixed-layout EPUB and a
 * single HTML page, and checks what comes out. The fixtures grow from one small document, and
 * their story, item and asset ids must stay apart, since stories and assets are stored by id and a
 * second one with the same id replaces the first. Checks run from exact bytes against golden
 * files, through searches for expected markup in single members, to outside programs that judge
 * the result: zipinfo, unzip, xmllint, epubcheck and Chromium. Tests that need Chromium or
 * epubcheck skip themselves when it is not installed. Intermediate files go to the test's
 * temporary folder, and some steps read back what an earlier step left there.
 */
#include "epub/export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/base64.hpp"
#include "base/tests/std_regex.hpp"
#include "doc/limits.hpp"
#include "test/source_dir.hpp"

#include "epub/tests/epub_test_util.hpp"
#include "images/png_write.hpp"
#include "images/raster.hpp"

namespace qv::epub {
namespace {

using namespace qv::epub::test;

// A PNG picture of w × h pixels of one colour.
std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h, std::uint8_t r = 200) {
  // Widening w first makes the product a size_t; w * h * 4 in 32 bits could wrap. Filling with 255
  // makes every pixel opaque white to start with.
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  // Steps from pixel to pixel and sets the red byte alone, so the default colour is (200, 255,
  // 255) and another r gives a picture with different bytes.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = r;
  return images::encode_png(rgba, w, h).value();
}

// The small fixture of the golden files: a heading, a paragraph, a picture.
Document small_doc() {
  Document doc = doc_with({1});
  // The ampersand and the quotes have to be escaped wherever the title is written, so the golden
  // files cover that too.
  doc.title = "Tom & \"Jerry\"";
  styles::Styles& st = doc.styles_mut();
  st.paragraph.push_back({.name = "Heading"});
  // Keys of export_tags are "p:" and the name of a paragraph style, or "c:" and the name of a
  // character style; the value is the tag and a class, here none.
  st.export_tags["p:Heading"] = {"h1", ""};
  // One line feed gives two paragraphs, and the first is restyled below. add_story puts story 10
  // in a frame with item id 11, so a fixture built on this one must keep clear of items 11 and 20,
  // story 10 and asset 5.
  Story s = make_story(10, "Chapter <1>\nIt's a story.");
  s.paras[0].style = "Heading";
  add_story(doc, s, {10, 10, 190, 100});
  add_asset(doc, 5, "dot.png", "image/png", png_of(1, 1));
  Item img = graphic_item(20, {10, 120, 50, 160}, 5);
  img.alt_text = "A dot";
  add_items(doc, {img});
  return doc;
}

// The golden files of a package: every member but the pictures, under tests/golden/<set>/ by member
// name with "/" as "_". QV_UPDATE_GOLDEN=1 in the environment writes them instead (review the diff).
void expect_golden(const std::string& set, const std::vector<std::pair<std::string, std::string>>& files) {
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "libs/epub/tests/golden" / set;
  // Only the presence of the variable counts: QV_UPDATE_GOLDEN=0 switches updating on as well.
  const bool update = std::getenv("QV_UPDATE_GOLDEN") != nullptr;
  if (update) std::filesystem::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    std::string file = name;
    // OEBPS/content.opf becomes OEBPS_content.opf, which keeps each set in one flat folder.
    std::replace(file.begin(), file.end(), '/', '_');
    // In update mode nothing is compared, so a run that writes the files says nothing about
    // whether they are right.
    if (update) {
      qv::test::write_file(dir / file, bytes);
      continue;
    }
    EXPECT_EQ(bytes, text_of(qv::test::read_file(dir / file))) << set << "/" << file;
  }
}

// A story long enough that its content document (about 400 KB) is deflated in blocks on several
// threads, which a small document never is.
Document long_doc() {
  Document doc = small_doc();
  std::string text;
  // The two-byte é, the ampersand and the angle brackets put multi-byte text and escaping all
  // through the long stream. 4000 line feeds and the closing sentence make 4001 paragraphs.
  for (int i = 0; i < 4000; ++i) text += "Paragraph " + std::to_string(i) + " of a long story, with caf\xC3\xA9 & <marks> in it.\n";
  text += "The end.";
  add_story(doc, make_story(60, text), {10, 200, 190, 400});
  return doc;
}

std::vector<FixedPage> two_pages() {
  // The first page has a fractional size and text with an ampersand, a line break and the
  // private-use character U+E00A; the second has no text at all, so both ends of the text handling
  // are seen.
  return {{png_of(2, 2), "Line & one\nline two\xEE\x80\x8A", 595.3, 841.9}, {png_of(2, 2, 10), "", 300, 400}};
}

TEST(ExportEpub, GoldenFilesOfASmallDocument) {
  const Document doc = small_doc();
  const std::vector<std::uint8_t> cover = png_of(4, 6);
  auto epub = export_epub(doc, EpubOptions{.language = "en-GB", .author = "A & B", .cover = cover});
  ASSERT_TRUE(epub) << epub.error();
  std::vector<std::pair<std::string, std::string>> docs;
  std::vector<std::string> names;
  for (auto& [n, b] : members(*epub)) {
    names.push_back(n);
    // Pictures stay out of the golden files and are compared by their bytes below.
    if (!n.ends_with(".png")) docs.emplace_back(n, b);
  }
  // The order is part of what is expected: mimetype has to come first in an EPUB, and the cover's
  // picture and page are written last although the cover is read first.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml",
                                             "OEBPS/style.css", "OEBPS/content.xhtml", "OEBPS/images/5.png",
                                             "OEBPS/images/cover.png", "OEBPS/cover.xhtml"}));
  EXPECT_EQ(member(*epub, "OEBPS/images/cover.png"), text_of(cover));
  EXPECT_EQ(member(*epub, "OEBPS/images/5.png"), text_of(png_of(1, 1)));
  expect_golden("reflowable", docs);

  const std::vector<FixedPage> pages = two_pages();
  auto fixed = export_fixed_epub(doc, pages, EpubOptions{.language = "fr", .cover = cover});
  ASSERT_TRUE(fixed) << fixed.error();
  // Both lists are used again for the second package; without clearing them the reflowable members
  // would be compared as part of the fixed set.
  docs.clear();
  names.clear();
  for (auto& [n, b] : members(*fixed)) {
    names.push_back(n);
    if (!n.ends_with(".png")) docs.emplace_back(n, b);
  }
  // The settings' cover is not written: the first page is the cover.
  EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml",
                                             "OEBPS/page1.xhtml", "OEBPS/pages/p1.png", "OEBPS/page2.xhtml",
                                             "OEBPS/pages/p2.png"}));
  EXPECT_EQ(member(*fixed, "OEBPS/pages/p2.png"), text_of(pages[1].png));
  expect_golden("fixed", docs);

  expect_golden("html", {{"page.html", export_html(doc, {})}});
}

TEST(ExportEpub, TwoExportsAreByteIdentical) {
  const Document doc = small_doc();
  const EpubOptions options{.language = "en", .cover = png_of(3, 3)};
  EXPECT_EQ(export_epub(doc, options), export_epub(doc, options));
  const Document long_story = long_doc();
  // The long story matters here because its content document is deflated on several threads: the
  // bytes must not depend on which thread finishes first.
  EXPECT_EQ(export_epub(long_story, options), export_epub(long_story, options));
  EXPECT_EQ(export_fixed_epub(doc, two_pages(), options), export_fixed_epub(doc, two_pages(), options));
  EXPECT_EQ(export_html(doc, {}), export_html(doc, {}));
}

TEST(ExportEpub, ZipinfoSeesTheMimetypeFirstStoredAndUndated) {
  Document doc = small_doc();
  // The asset's name has no extension, so the .mp4 that the loop below looks for in the member's
  // name has to come from elsewhere than this name.
  add_asset(doc, 6, "clip", "video/mp4", bytes_of("....ftypisom and so on"));
  add_items(doc, {graphic_item(30, {10, 200, 50, 240}, 6)});
  auto epub = export_epub(doc, EpubOptions{.language = "en"});
  ASSERT_TRUE(epub);
  const auto file = qv::test::temp_dir() / "zipinfo.epub";
  qv::test::write_file(file, *epub);
  const std::string info = qv::test::run("zipinfo -v '" + file.string() + "'");
  // Each member's block in order: its name and what zipinfo tells of it.
  std::vector<std::pair<std::string, std::string>> blocks;
  // Each block runs from one heading to the next; searching from at + 1 steps past the current
  // heading. After the last one next is npos, which takes the rest of the text and then ends the
  // loop.
  for (std::size_t at = info.find("Central directory entry #"); at != std::string::npos;) {
    const std::size_t next = info.find("Central directory entry #", at + 1);
    std::string block = info.substr(at, next == std::string::npos ? std::string::npos : next - at);
    // zipinfo pads its columns; one space between words is enough to compare.
    block.erase(std::unique(block.begin(), block.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                block.end());
    // The name stands on the first indented line after the row of dashes under the heading. With
    // runs of spaces squeezed to one, "\n " is two characters, hence the + 2; this has to come
    // after the squeezing.
    const std::size_t name = block.find("\n ", block.find("---")) + 2;
    blocks.emplace_back(block.substr(name, block.find('\n', name) - name), block);
    at = next;
  }
  // Stops here with zipinfo's output when the blocks were not found, since blocks[0] is read next.
  ASSERT_GE(blocks.size(), 7u) << info;
  EXPECT_EQ(blocks[0].first, "mimetype");
  for (const auto& [name, block] : blocks) {
    // PNG and MP4 data is compressed already, so it is expected stored. The mimetype member must
    // be stored for another reason: readers recognise an EPUB by finding its text plain at the
    // start of the file.
    const bool stored = name == "mimetype" || name.ends_with(".png") || name.ends_with(".mp4");
    EXPECT_NE(block.find(stored ? "compression method: none (stored)"
                                : "compression method: deflated"),
              std::string::npos)
        << name << block;
    // The first day a ZIP date can express stands in for the clock; a real time would make two
    // exports of one document differ.
    EXPECT_NE(block.find("1980 Jan 1 00:00:00"), std::string::npos) << name << block;
    // An extra field would stand between the mimetype's name and its text and push the text away
    // from its fixed place.
    EXPECT_NE(block.find("length of extra field: 0 bytes"), std::string::npos) << name;
  }
  // application/epub+zip is 20 characters, so even a line feed after it would fail this.
  EXPECT_NE(blocks[0].second.find("uncompressed size: 20 bytes"), std::string::npos)
      << blocks[0].second;
  EXPECT_EQ(member(*epub, "mimetype"), "application/epub+zip");
}

TEST(ExportEpub, NamesLanguageAndContents) {
  Document doc = doc_with({1});
  // A title with no letter or digit, and no identifier in the options: the identifier below is
  // then expected to end in "basic".
  doc.title = "!!!";
  // A story without a first-paragraph title: the contents point at the content document.
  add_story(doc, make_story(10, "  \nbody"), {10, 10, 100, 100});
  // Language tags are joined by hyphens, so en_GB is not one. The export is expected to write
  // "und", the code for an undetermined language, in the package and on the content page rather
  // than pass the bad tag on.
  auto epub = export_epub(doc, EpubOptions{.language = "en_GB"});
  ASSERT_TRUE(epub);
  const std::string opf = member(*epub, "OEBPS/content.opf");
  EXPECT_NE(opf.find("<dc:identifier id=\"bookid\">urn:quorvel:basic</dc:identifier>"), std::string::npos);
  EXPECT_NE(opf.find("xml:lang=\"und\""), std::string::npos);
  EXPECT_NE(opf.find("<dc:language>und</dc:language>\n"), std::string::npos);
  // With no author set the element is left out altogether, not written empty.
  EXPECT_EQ(opf.find("dc:creator"), std::string::npos);
  EXPECT_NE(member(*epub, "OEBPS/content.xhtml").find("xml:lang=\"und\" lang=\"und\""), std::string::npos);
  // The first paragraph is only spaces and gives no entry, so the contents fall back to one link
  // named after the document.
  EXPECT_NE(member(*epub, "OEBPS/nav.xhtml").find("<ol><li><a href=\"content.xhtml\">!!!</a></li></ol>"),
            std::string::npos);
  // Settings' title and identifier; a quote in the cover's alt text.
  auto named = export_epub(doc, EpubOptions{.language = "de", .title = "Say \"A&B\"", .identifier = "isbn:1",
                                            .cover = png_of(1, 1)});
  ASSERT_TRUE(named);
  EXPECT_NE(member(*named, "OEBPS/content.opf").find("<dc:identifier id=\"bookid\">isbn:1</dc:identifier>"),
            std::string::npos);
  EXPECT_NE(member(*named, "OEBPS/cover.xhtml").find("alt=\"Say &quot;A&amp;B&quot;\""), std::string::npos);
  // In reading order the cover comes first, though its page is the last member of the archive.
  EXPECT_NE(member(*named, "OEBPS/content.opf").find("<spine>\n<itemref idref=\"cover\"/>\n<itemref idref=\"content\"/>\n"),
            std::string::npos);
}

TEST(ExportFixedEpub, PageSizesAndEmptyLists) {
  const Document doc = doc_with({1});
  // With no pages there is no page size to take, yet the package must still come out, with a size
  // of 612x792, the contents page alone in the manifest and an empty spine.
  auto empty = export_fixed_epub(doc, {}, EpubOptions{.language = "en"});
  ASSERT_TRUE(empty);
  const std::string opf = member(*empty, "OEBPS/content.opf");
  EXPECT_NE(opf.find("content=\"612x792\""), std::string::npos);
  EXPECT_NE(opf.find("<manifest>\n<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                     "properties=\"nav\"/>\n</manifest>\n<spine>\n</spine>\n"),
            std::string::npos)
      << opf;
  EXPECT_NE(member(*empty, "OEBPS/nav.xhtml").find("<h1>Pages</h1><ol></ol>"), std::string::npos);
  // Sizes that do not fit a whole positive pixel count: below one, far above 32 bits, not a
  // number, and negative.
  const std::vector<FixedPage> pages = {{png_of(1, 1), "", 0.5, 1e12}, {png_of(1, 1), "", std::nan(""), -3}};
  auto small = export_fixed_epub(doc, pages, EpubOptions{.language = "en"});
  ASSERT_TRUE(small);
  // In the package 0.5 becomes 0 and 1e12 is held at 4294967295, the largest 32-bit number. The
  // pages themselves go no lower than 1, so the same 0.5 reads width=1 there, and so do NaN and -3
  // on the second page.
  EXPECT_NE(member(*small, "OEBPS/content.opf").find("content=\"0x4294967295\""), std::string::npos);
  EXPECT_NE(member(*small, "OEBPS/page1.xhtml").find("content=\"width=1, height=4294967295\""), std::string::npos);
  EXPECT_NE(member(*small, "OEBPS/page2.xhtml").find("content=\"width=1, height=1\""), std::string::npos);
}

TEST(ExportHtml, TitleLanguageAndEmbeddedMedia) {
  Document doc = doc_with({1});
  doc.title = "";
  EXPECT_EQ(export_html(doc, {}).find("<body>\n</body>\n</html>\n") != std::string::npos, true);
  EXPECT_NE(export_html(doc, {}).find("<title></title>"), std::string::npos);
  // As in the packages, text that is no language tag becomes "und".
  EXPECT_NE(export_html(doc, {.language = "not a tag"}).find("<html lang=\"und\">"), std::string::npos);
  EXPECT_NE(export_html(doc, {.title = "T<", .language = "pt-BR"}).find("<html lang=\"pt-BR\">\n<head>\n"
                                                                          "<meta charset=\"utf-8\">"),
            std::string::npos);
  EXPECT_NE(export_html(doc, {.title = "T<"}).find("<title>T&lt;</title>"), std::string::npos);
  // One byte is the shortest input that needs full base64 padding: 0x41 is 010000 01, padded with
  // zeros to 010000 010000, which is Q twice and then two equals signs.
  add_asset(doc, 5, "one byte", "audio/mpeg", {0x41});
  add_asset(doc, 6, "dot", "image/png", png_of(1, 1));
  // Two frames show asset 6. A data URL cannot be shared between elements, so the picture must
  // stand in the page twice; the second search below starts one past the first hit to prove it.
  // With no alternative text on the items, the asset's name is used.
  add_items(doc, {graphic_item(20, {0, 0, 10, 10}, 5), graphic_item(21, {0, 20, 10, 30}, 6),
                  graphic_item(22, {0, 40, 10, 50}, 6)});
  const std::string page = export_html(doc, {});
  EXPECT_NE(page.find("<audio src=\"data:audio/mpeg;base64,QQ==\">one byte</audio>"), std::string::npos) << page;
  const std::string dot = "<img src=\"data:image/png;base64," + base64::encode(png_of(1, 1)) + "\" alt=\"dot\"/>";
  const std::size_t first = page.find(dot);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(page.find(dot, first + 1), std::string::npos);
}

TEST(ExportHtml, ChromiumShowsAConvertedPictureFromItsDataUrl) {
  if (qv::test::run("command -v chromium").empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
  Document doc = doc_with({1});
  const auto tiff = qv::test::temp_dir() / "red.tiff";
  // Chromium does not draw TIFF, so red appears in the screenshot only if the export turned the
  // picture into a format that it shows.
  qv::test::run("convert -size 300x200 xc:'#ff0000' tiff:'" + tiff.string() + "'");
  add_asset(doc, 5, "red", "image/tiff", qv::test::read_file(tiff));
  add_items(doc, {graphic_item(20, {0, 0, 100, 100}, 5)});
  const auto page = qv::test::temp_dir() / "red.html";
  qv::test::write_file(page, export_html(doc, {}));
  const auto shot = qv::test::temp_dir() / "red.png";
  qv::test::run(chromium("--window-size=800,600 --screenshot='" + shot.string() + "' '" + page.string() + "'"));
  const auto px = images::decode_rgba(qv::test::read_file(shot));
  ASSERT_TRUE(px) << "no screenshot";
  // The picture has 60,000 pixels and the check asks for more than 54,000, which leaves room for
  // its edges. The frame in the document is only 100 by 100, so a picture drawn at the frame's
  // size would give 10,000 at most and fail.
  std::size_t red = 0;
  for (std::size_t i = 0; i < px->pixels.size(); i += 4)
    red += px->pixels[i] > 240 && px->pixels[i + 1] < 16 && px->pixels[i + 2] < 16;
  // The picture is shown at its own size (300 × 200), within the page's 40em column.
  EXPECT_GT(red, 300u * 200 * 9 / 10) << red;
}

// Body text with a run set larger, a run in another font and a character style in a monospaced font,
// as a Word file brings them: each reaches the reader's CSS, not only the page.
Document fonts_doc() {
  Document doc = small_doc();
  styles::Styles& st = doc.styles_mut();
  styles::CharacterStyle code{.name = "Code Word"};
  code.chars.edit().font_family = "Liberation Mono";
  st.character.push_back(code);
  // Empty text still gives one paragraph, which is kept, and one run of length zero, which is
  // cleared so that the runs added below start at the first byte.
  Story s = make_story(70, "");
  s.chars.clear();
  // Adds text and its run together, with the length in bytes, so the runs always cover the text
  // exactly.
  const auto run = [&](std::string_view text, CharFormat f) {
    s.text += text;
    s.chars.push_back(CharRun{f, text.size()});
  };
  CharFormat large, sans, both;
  large.over.edit().size = 16.0;
  sans.over.edit().font_family = "DejaVu Sans";
  both.style = "Code Word";
  // Sets a size over a character style that gives only a font; the export has to write both the
  // class and the inline size.
  both.over.edit().size = 9.0;
  run("Body and ", CharFormat{});
  run("large type", large);
  run(", a ", CharFormat{});
  run("sans word", sans);
  run(" and ", CharFormat{});
  run("TIDE_TABLE", CharFormat{.style = "Code Word"});
  run(" or ", CharFormat{});
  run("small code", both);
  run(".", CharFormat{});
  add_story(doc, s, {10, 170, 190, 260});
  return doc;
}

TEST(ExportEpub, RunSizesAndFontsReachTheCss) {
  const Document doc = fonts_doc();
  const auto epub = export_epub(doc, EpubOptions{.language = "en"});
  ASSERT_TRUE(epub) << epub.error();
  const std::string css = member(*epub, "OEBPS/style.css");
  const std::string page = export_html(doc, {.language = "en"});
  // The rule must stand the same in the package's style sheet and in the HTML page, which carries
  // its styles within itself.
  for (const std::string& sheet : {css, page})
    EXPECT_NE(sheet.find("\nspan.code-word { font-family: \"Liberation Mono\", serif; }\n"), std::string::npos) << sheet;
  // The run's own size and font stand inline over the paragraph's (and its style's) rule, in rem of
  // the base size as the sheet's sizes are.
  const std::string xhtml = member(*epub, "OEBPS/content.xhtml");
  for (const std::string& body : {xhtml, page}) {
    // The expected sizes follow from a base of 12: 16 / 12 is 1.333 and 9 / 12 is 0.750.
    EXPECT_NE(body.find("<span style=\"font-size: 1.333rem;\">large type</span>"), std::string::npos) << body;
    EXPECT_NE(body.find("<span style=\"font-family: &quot;DejaVu Sans&quot;, serif;\">sans word</span>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<span class=\"code-word\">TIDE_TABLE</span>"), std::string::npos) << body;
    EXPECT_NE(body.find("<span class=\"code-word\" style=\"font-size: 0.750rem;\">small code</span>"),
              std::string::npos)
        << body;
  }
}

// A document with every export tag, video, audio and converted pictures: what epubcheck sees.
Document rich_doc() {
  Document doc = small_doc();
  styles::Styles& st = doc.styles_mut();
  const char* para_tags[] = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "pre", "div", "aside", "blockquote", "figcaption"};
  const char* char_tags[] = {"b", "i", "q", "em", "sup", "sub", "span", "code", "mark", "cite", "small", "strong"};
  std::string text;
  Story s = make_story(100, "");
  s.paras.clear();
  s.chars.clear();
  // Every paragraph tag is combined with every character tag, 13 by 12, so a character tag that is
  // not allowed in some block shows up.
  for (const char* t : para_tags) {
    const std::string name = std::string("P ") + t;
    st.paragraph.push_back({.name = name});
    st.export_tags["p:" + name] = {t, ""};
    for (const char* c : char_tags) {
      const std::string cname = std::string("C ") + c;
      // The character styles are made during the first paragraph's pass; the later passes find
      // them and must not add them again.
      if (st.char_style(cname) == nullptr) {
        st.character.push_back({.name = cname});
        st.export_tags["c:" + cname] = {c, std::string("k-") + c};
      }
      const std::string piece = std::string(c) + " & ";
      s.text += piece;
      s.chars.push_back(CharRun{CharFormat{.style = cname}, piece.size()});
    }
    s.text += '\n';
    // The line feed belongs to the paragraph's last run. Without the extra byte the run lengths
    // would fall one further behind the text with each paragraph.
    s.chars.back().len += 1;
    s.paras.push_back(ParaFormat{.style = name});
  }
  // The text so far ends in a line feed, which opens one more paragraph; "end" fills it, with a
  // run and a format of its own, making 14 paragraphs for 13 line feeds.
  s.text += "end";
  s.chars.push_back(CharRun{CharFormat{}, 3});
  s.paras.push_back(ParaFormat{});
  add_story(doc, s, {10, 400, 100, 450});
  add_asset(doc, 40, "clip.mp4", "video/mp4", bytes_of("\0\0\0\x18" "ftypmp42"));
  add_asset(doc, 41, "song.mp3", "audio/mpeg", bytes_of("ID3\x03\0\0\0\0\0\0"));
  // The lambda makes the file and returns its path, so the picture exists by the time read_file
  // opens it.
  add_asset(doc, 42, "poster.bmp", "image/bmp", qv::test::read_file([] {
              const auto f = qv::test::temp_dir() / "poster.bmp";
              qv::test::run("convert -size 4x3 xc:green bmp:'" + f.string() + "'");
              return f;
            }()));
  // The bytes are JPEG but the type says PNG, so the type alone would mislead the export.
  add_asset(doc, 43, "jpeg labelled png", "image/png", qv::test::read_file([] {
              const auto f = qv::test::temp_dir() / "mislabelled.jpg";
              qv::test::run("convert -size 4x3 xc:blue jpeg:'" + f.string() + "'");
              return f;
            }()));
  Item video = graphic_item(50, {10, 500, 50, 540}, 40);
  // Asset 42 serves twice, as this video's poster and as the picture of item 53, and as a BMP it
  // has to be converted for both.
  video.media = MediaOptions{.controls = true, .poster = AssetId{42}};
  Item audio = graphic_item(51, {10, 550, 50, 590}, 41);
  audio.media = MediaOptions{.controls = true};
  add_items(doc, {video, audio, graphic_item(52, {10, 600, 50, 640}, 43), graphic_item(53, {10, 650, 50, 690}, 42)});
  return doc;
}

// The tags of the body, start and end, in order.
std::vector<std::string> body_tags(const std::string& page) {
  // Both marks must be in the page, since the positions are used unchecked; the test makes sure of
  // it for Chromium's output first.
  const std::size_t from = page.find("<body"), to = page.rfind("</body>");
  std::vector<std::string> out;
  // Matches a tag only as far as its name, so differences in how attributes and empty elements are
  // written do not count: <img alt="a"/> and <img alt="a"> both give "<img". Escaped text holds no
  // bare "<" and is not taken for a tag.
  static const qv::test::Regex tag("</?[a-zA-Z][a-zA-Z0-9]*");
  const std::string body = page.substr(from, to - from);
  for (const qv::test::Match& m : qv::test::regex_matches(body, tag))
    out.push_back(m.str());
  return out;
}

TEST(ExportHtml, ChromiumParsesThePageAsWritten) {
  if (qv::test::run("command -v chromium").empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup)";
  const std::string page = export_html(rich_doc(), {.language = "en"});
  const auto file = qv::test::temp_dir() / "page.html";
  qv::test::write_file(file, page);
  // Headless Chromium's document after parsing: an element HTML does not allow where it stands (a
  // list item outside a list, a block inside a paragraph) would have been moved or closed early.
  const std::string dom = qv::test::run(chromium("--dump-dom '" + file.string() + "'"));
  ASSERT_NE(dom.find("</body>"), std::string::npos) << dom;
  EXPECT_EQ(body_tags(dom), body_tags(page));
  // A paragraph tagged li or figcaption is not allowed on its own, so the export has to supply the
  // list or the figure around it.
  EXPECT_NE(dom.find("<ul><li class=\"p-li\">"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<figure><figcaption class=\"p-figcaption\">"), std::string::npos) << dom;
}

TEST(ExportEpub, EpubcheckAndXmllintPassEveryPackage) {
  if (!std::filesystem::exists(kEpubcheckJar)) GTEST_SKIP() << "epubcheck is not installed (scripts/setup)";
  const Document small = small_doc();
  const Document rich = rich_doc();
  const Document long_story = long_doc();
  const Document fonts = fonts_doc();
  const std::vector<FixedPage> one = {{png_of(20, 30), "Only page & text", 200, 300}};
  std::vector<FixedPage> three = two_pages();
  three.push_back({png_of(5, 5), "three\n3", 200, 200});
  // Later lines pick cases by position, 2 for the tags and media and 4 for the long story, so a
  // new case belongs at the end.
  const struct {
    std::string name;
    std::expected<std::vector<std::uint8_t>, std::string> epub;
  } cases[] = {
      {"reflowable", export_epub(small, EpubOptions{.language = "en"})},
      {"reflowable_cover", export_epub(small, EpubOptions{.language = "en-US", .author = "Me", .cover = png_of(8, 8)})},
      {"every_tag_and_media", export_epub(rich, EpubOptions{.language = "en"})},
      {"run_fonts", export_epub(fonts, EpubOptions{.language = "en"})},
      {"long_story", export_epub(long_story, EpubOptions{.language = "en"})},
      {"fixed_one", export_fixed_epub(small, one, EpubOptions{.language = "en"})},
      {"fixed_three", export_fixed_epub(small, three, EpubOptions{.language = "zh-Hant-TW"})},
  };
  std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>> packages;
  for (const auto& c : cases) {
    ASSERT_TRUE(c.epub) << c.name << ": " << c.epub.error();
    EXPECT_EQ(lint_members(*c.epub), "") << c.name;
    // Points into cases, which therefore has to outlive packages. The assertion above comes first
    // because a failed export has no value to point at.
    packages.emplace_back(c.name, &*c.epub);
  }
  const std::vector<std::string> reports = epubcheck_each(packages, qv::test::temp_dir(), qv::test::run);
  for (std::size_t i = 0; i < packages.size(); ++i) EXPECT_EQ(reports[i], "") << packages[i].first;
  // The converted pictures went in as PNG.
  const std::string opf = member(*cases[2].epub, "OEBPS/content.opf");
  // The long story's content document, deflated in blocks, is one stream Info-ZIP inflates too.
  EXPECT_GT(member(*cases[4].epub, "OEBPS/content.xhtml").size(), 300'000u);
  // Reads the file that epubcheck_each wrote under the case's name, so it has to run after that
  // call.
  const std::string tested = qv::test::run("unzip -t '" + (qv::test::temp_dir() / "long_story.epub").string() + "'");
  EXPECT_NE(tested.find("No errors detected in compressed data"), std::string::npos) << tested;
  EXPECT_NE(opf.find("href=\"images/42.png\" media-type=\"image/png\""), std::string::npos) << opf;
  EXPECT_NE(opf.find("href=\"images/43.png\" media-type=\"image/png\""), std::string::npos) << opf;
}

TEST(ExportEpub, HostileDocumentsStayWellFormed) {
  Document doc = doc_with({1});
  std::string controls;
  // Bytes 1 to 31. XML 1.0 allows just tab, line feed and carriage return among them, and not even
  // as character references are the rest permitted.
  for (int c = 1; c < 0x20; ++c) controls += static_cast<char>(c);
  // Adds U+FFFE, which XML forbids although its UTF-8 is sound, and a lone 0xFF, which is not
  // UTF-8 at all.
  doc.title = controls + "\xEF\xBF\xBE&\xFF";
  styles::Styles& st = doc.styles_mut();
  st.paragraph.push_back({.name = controls});
  st.paragraph.push_back({.name = std::string(10000, '-')});
  st.character.push_back({.name = controls + "<"});
  st.export_tags["p:" + controls] = {"li", controls + " \xEE\x80\x80"};
  st.export_tags["c:" + controls + "<"] = {"q", controls};
  // controls holds a line feed itself, so the text has three and make_story gives four paragraphs.
  // The first ends in the middle of controls, and the second takes the rest of it.
  Story s = make_story(10, controls + "\n\xEF\xBF\xBE\xEE\x80\x8A\xEE\x84\x85stray\xEE\x80\x89\n" + std::string(10000, '-'));
  s.paras[0].style = controls;
  s.paras[1].style = std::string(10000, '-');
  // The runs add up to 7 bytes more than the text, so the export must stop at the end of the text
  // and not trust their lengths.
  s.chars = {CharRun{CharFormat{.style = controls + "<"}, 7}, CharRun{CharFormat{}, s.text.size()}};
  add_story(doc, s, {0, 0, 100, 100});
  // Ten thousand articles that name items the document does not have; only the last is marked for
  // export, so one with nothing to show is also met.
  for (int i = 0; i < 10000; ++i)
    doc.articles.push_back(Article{.name = "a", .items = {ItemId{900000u + i}}, .export_ = i == 9999});
  doc.articles.push_back(Article{.name = "real", .items = {ItemId{11}, ItemId{20}, ItemId{21}}, .export_ = true});
  add_asset(doc, 5, "empty", "image/png", {});
  add_asset(doc, 6, "garbage" + controls, "image/png", bytes_of("garbage, not a picture"));
  add_items(doc, {graphic_item(20, {0, 0, 1, 1}, 5), graphic_item(21, {0, 0, 1, 1}, 6)});
  // Groups nested to the walk's limit and past it, as an article member.
  add_asset(doc, 7, "dot", "image/png", png_of(1, 1));
  Item deep = graphic_item(30, {0, 0, 1, 1}, 7);
  // Wraps the picture from the inside out: group 3000 is the innermost and 3000 + MAX_NESTING + 1
  // the outermost.
  for (int depth = 0; depth < limits::MAX_NESTING + 2; ++depth) deep = group_of(3000 + depth, {std::move(deep)});
  add_items(doc, {std::move(deep)});
  // Relies on "real" being the last article added. It gets the outermost group, from which the
  // picture lies too deep, and then group 3001, which is only two groups away from it.
  doc.articles.back().items.push_back(ItemId{3000 + limits::MAX_NESTING + 1});
  doc.articles.back().items.push_back(ItemId{3000 + 1});
  auto epub = export_epub(doc, EpubOptions{.language = controls, .author = controls, .identifier = controls});
  ASSERT_TRUE(epub) << epub.error();
  EXPECT_EQ(lint_members(*epub), "");
  EXPECT_EQ(member(*epub, "OEBPS/content.opf").find("garbage"), std::string::npos);
  // Reached through the inner group only: the walk from the outermost stops at the limit.
  EXPECT_NE(member(*epub, "OEBPS/content.xhtml").find("images/7.png"), std::string::npos);
  EXPECT_EQ(lint_members(*epub), "");
  auto fixed = export_fixed_epub(doc, {{png_of(1, 1), controls + "\n\xEF\xBF\xBF<&", 10, 10}},
                                 EpubOptions{.language = "en", .author = controls});
  ASSERT_TRUE(fixed);
  EXPECT_EQ(lint_members(*fixed), "");
}

}  // namespace
}  // namespace qv::epub
