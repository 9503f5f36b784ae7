// The sample magazine exported to PDF with the compiled-in fonts, as qpdf, pdfinfo and pdftotext
// read the file: a sound file of four pages whose text is the sample's, folios included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/session.hpp"
#include "file_fixture.hpp"

namespace qv {
namespace {

TEST(SamplePdf, ExportsFourSoundPagesWithTheirText) {
  const std::filesystem::path dir = filetest::scratch() / "sample-pdf";
  std::filesystem::create_directories(dir);
  const std::filesystem::path pdf = dir / "sample.pdf";
  Session session;
  const auto opened = session.execute("file.newSample", json::Value(json::Object()));
  ASSERT_TRUE(opened) << opened.error().message();
  json::Object args;
  args.insert_or_assign("path", json::Value(pdf.string()));
  const auto exported = session.execute("file.exportPdf", json::Value(std::move(args)));
  ASSERT_TRUE(exported) << exported.error().message();

  const std::string check = filetest::shell("qpdf --check '" + pdf.string() + "'");
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  const std::string info = filetest::shell("pdfinfo '" + pdf.string() + "'");
  EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Quarterly \u2014 Spring Issue\n"), std::string::npos) << info;

  // What each page says: the cover has no folio, pages 2 and 4 the left one, page 3 the right one.
  struct Page {
    int number;
    std::vector<std::string> has, lacks;
  };
  const Page pages[] = {
      {1, {"The Quiet", "Art of Layout", "Grids, type and color"}, {"QUARTERLY", "SPRING ISSUE \u00B7 1"}},
      {2,
       {"Notes on the Grid", "Every page begins as", "Evening light over layered hills",
        "2 \u00B7 QUARTERLY"},
       {"SPRING ISSUE"}},
      {3, {"The best layouts disappear.", "SPRING ISSUE \u00B7 3"}, {"QUARTERLY"}},
      {4,
       {"Coming next", "Color, Ink & Paper", "SWATCH", "Backgrounds, heads", "C=100 M=0 Y=0 K=0",
        "4 \u00B7 QUARTERLY"},
       {"SPRING ISSUE"}},
  };
  for (const Page& p : pages) {
    const std::string n = std::to_string(p.number);
    // Runs of white space read as one space: pdftotext spaces words by where they stand.
    std::string text;
    for (const char c :
         filetest::shell("pdftotext -layout -f " + n + " -l " + n + " '" + pdf.string() + "' -")) {
      const bool space = c == ' ' || c == '\n';
      if (!space || (!text.empty() && text.back() != ' ')) text += space ? ' ' : c;
    }
    for (const std::string& words : p.has)
      EXPECT_NE(text.find(words), std::string::npos) << n << ": " << words << "\n" << text;
    for (const std::string& words : p.lacks)
      EXPECT_EQ(text.find(words), std::string::npos) << n << ": " << words;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace qv
