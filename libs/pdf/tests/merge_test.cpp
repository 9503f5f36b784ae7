// Joining chapters: page order and sizes as poppler reads them, every chapter's fonts and text kept,
// each chapter's objects copied once, and the all-or-nothing failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/merge.hpp"
#include "pdf/tests/export_util.hpp"

namespace qv::pdf {
namespace {

namespace merge_test {

using namespace export_test;

// A chapter of `pages` pages of width × height, page i holding the text "{name}{i}" (from 1), exported
// with compressed content as the book command does.
std::shared_ptr<const std::vector<std::uint8_t>> chapter(const std::string& name, std::size_t pages, double width,
                                                          double height) {
  // The parentheses matter: they make `pages` entries of 1, where braces would make a two-element
  // list. The loop below then addresses each entry through SpreadRef::doc(i), counting from 0,
  // while the text counts from 1.
  qv::Document doc = doc_with(std::vector<std::size_t>(pages, 1), width, height);
  for (std::size_t i = 0; i < pages; ++i) {
    EXPECT_TRUE(doc.add_text_frame(SpreadRef::doc(i), {5, 5, 90, 30}, kLayer, name + std::to_string(i + 1), ParaFormat{}));
  }
  PdfOptions options = plain_options();
  options.compress_streams = true;
  compose::cache::Cache cache;
  auto bytes = export_pdf(doc, cache, options);
  EXPECT_TRUE(bytes);
  // A failed export is recorded by the non-fatal check above, since ASSERT macros cannot be used
  // in a function that returns a value. The caller then gets an empty vector rather than a null
  // pointer.
  return std::make_shared<const std::vector<std::uint8_t>>(bytes ? std::move(*bytes) : std::vector<std::uint8_t>{});
}

// The page count is taken on trust and not compared with the file, which lets a test ask for more
// pages than a chapter has, or for none.
MergeInput input(std::shared_ptr<const std::vector<std::uint8_t>> pdf, std::size_t pages, float w, float h) {
  return {std::move(pdf), std::vector<std::pair<float, float>>(pages, {w, h})};
}

// `page` counts from 1, and giving it as both first and last page limits the output to that page.
// Whitespace is dropped so that comparisons don't depend on how pdftotext breaks lines. The cast
// is needed because std::isspace is undefined for negative char values.
std::string page_text(const std::filesystem::path& pdf, int page) {
  std::string t = test::run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + pdf.string() + " -");
  std::string out;
  for (const char c : t) {
    if (!std::isspace(static_cast<unsigned char>(c)) && c != '\f') out += c;
  }
  return out;
}

}  // namespace merge_test

using namespace merge_test;

TEST(PdfMerge, ChaptersInOrderWithTheirSizesTextAndFonts) {
  const auto a = chapter("Alpha", 3, 200, 300), b = chapter("Beta", 5, 150, 100);
  const auto out = merge_pdfs({input(a, 3, 200, 300), input(b, 5, 150, 100)}, std::string("The Book"));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(qpdf_problems(*out), "");
  const auto path = written_pdf(*out, "merged");
  const std::string info = test::run("pdfinfo -f 1 -l 8 " + path.string());
  EXPECT_EQ(info_field(info, "Pages"), "8");
  EXPECT_EQ(info_field(info, "Title"), "The Book");
  EXPECT_EQ(info_field(info, "Creator"), "Vantrel Design");
  for (int p = 1; p <= 8; ++p) {
    const bool first = p <= 3;
    char key[32];
    // pdfinfo pads the page number to four columns, so page 1 has the key "Page    1 size".
    std::snprintf(key, sizeof key, "Page %4d size", p);
    EXPECT_EQ(info_field(info, key), first ? "200 x 300 pts" : "150 x 100 pts") << p;
    // Merged page 4 is the second chapter's first page, so it must read "Beta1", and page 8 must
    // read "Beta5".
    EXPECT_EQ(page_text(path, p), (first ? "Alpha" + std::to_string(p) : "Beta" + std::to_string(p - 3))) << p;
  }
  // Each chapter's font, copied once for all its pages.
  const std::string fonts = test::run("pdffonts " + path.string());
  for (const auto& [file, label] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
    const std::string theirs = test::run("pdffonts " + written_pdf(*file, std::string("chapter_") + label).string());
    // Skips the heading and the dashed rule to the start of the first font row, whose text up to
    // the first space is the font name.
    const std::size_t line = theirs.find('\n', theirs.find("----")) + 1;
    const std::string name = theirs.substr(line, theirs.find(' ', line) - line);
    EXPECT_FALSE(name.empty()) << theirs;
    EXPECT_NE(fonts.find(name), std::string::npos) << name << "\n" << fonts;
  }
  EXPECT_EQ(count_of(fonts, "\n"), 4u) << fonts;  // two heading lines and one line per chapter
  const std::string text = expanded_text(*out);
  // Two font programs for eight pages: a copy made per page would raise this count even if the
  // names still matched.
  EXPECT_EQ(count_of(text, "/FontFile"), 2u);
}

TEST(PdfMerge, SizesAndPartialChapters) {
  const auto a = chapter("A", 3, 100, 100);
  // (0, 0) gives a 1 × 1 page; a list shorter than the file takes only its pages; an empty list
  // takes none, but its file must still open.
  const auto out = merge_pdfs({{a, {{0, 0}, {100, 100}}}, {a, {}}}, std::nullopt);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(qpdf_problems(*out), "");
  const auto path = written_pdf(*out, "merged_sizes");
  const std::string info = test::run("pdfinfo -f 1 -l 2 " + path.string());
  EXPECT_EQ(info_field(info, "Pages"), "2");
  EXPECT_EQ(info_field(info, "Page    1 size"), "1 x 1 pts");
  EXPECT_EQ(info_field(info, "Page    2 size"), "100 x 100 pts");
  // With std::nullopt as title, no Title field may appear in the output.
  EXPECT_EQ(info_field(info, "Title"), "<absent>");
  // Sizes pair with chapter pages by index, so the 1 × 1 page uses up "A1" and the next one is
  // "A2". "A3" has no size and is left out.
  EXPECT_EQ(page_text(path, 2), "A2");
}

TEST(PdfMerge, FailuresGiveNoFile) {
  const auto a = chapter("A", 2, 100, 100);
  // Not empty, so it reaches the parse error rather than the "file is empty" one.
  auto corrupt = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'P', 'D', 'F'});
  struct Case {
    const char* what;
    std::vector<MergeInput> inputs;
    std::string message;
  } cases[] = {
      {"no chapters", {}, "nothing to export (no pages selected)"},
      {"no pages", {input(a, 0, 1, 1), input(a, 0, 1, 1)}, "nothing to export (no pages selected)"},
      {"a size not a number", {{a, {{NAN, 10}}}}, "nothing to export (no pages selected)"},
      {"a corrupt chapter", {input(a, 2, 100, 100), input(corrupt, 1, 100, 100)},
       "PDF writer error: the file cannot be read as a PDF"},
      {"a corrupt chapter without pages", {input(a, 2, 100, 100), input(corrupt, 0, 100, 100)},
       "PDF writer error: the file cannot be read as a PDF"},
      {"a missing file", {input(nullptr, 1, 100, 100)}, "PDF writer error: the file is empty"},
      {"a page past the file's end", {input(a, 3, 100, 100)}, "PDF writer error: chapter 1, page 3: the page cannot be read"},
  };
  for (const Case& c : cases) {
    const auto out = merge_pdfs(c.inputs, std::nullopt);
    // Fatal, because error() must not be read from a successful result. A wrong message below is
    // non-fatal, so the remaining cases still run.
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().message(), c.message) << c.what;
  }
}

TEST(PdfMerge, HundredChaptersOfThreeHundredPages) {
  const auto a = chapter("C", 300, 100, 100);
  // The copies share one buffer through the shared_ptr, so the hundred inputs hold a single
  // chapter's bytes in memory.
  std::vector<MergeInput> inputs(100, input(a, 300, 100, 100));
  const auto out = merge_pdfs(inputs, std::nullopt);
  ASSERT_TRUE(out) << out.error().message();
  const auto path = written_pdf(*out, "merged_big");
  EXPECT_EQ(info_field(test::run("pdfinfo " + path.string()), "Pages"), "30000");
  // 99 full chapters end at page 29700, so page 29999 is page 299 of the hundredth.
  EXPECT_EQ(page_text(path, 29999), "C299");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace qv::pdf
