// "file.printBooklet" on a five-page document whose pages say their number in DejaVu Sans: the
// written PDF read back with pdfinfo and pdftotext for its sheet sizes and the pages on each sheet.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "geom/shapes.hpp"
#include "layered_pdf_fixture.hpp"
#include "pdf_read_fixture.hpp"

namespace qv::bookletstest {
namespace {

namespace fs = std::filesystem;

class BookletTest : public filetest::FileTest {
 protected:
  bool open_numbered(std::size_t pages) {
    const std::optional<std::uint32_t> scope = pdftest::dejavu_scope();
    if (!scope) return false;
    Document doc = test::pages_document(pages, false);
    doc.font_scope = *scope;
    doc.swatches = swatch::default_swatches();
    for (std::size_t i = 0; i < pages; ++i) {
      const std::uint64_t id = 1000 + i;
      Item frame(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72, 400, 200}));
      frame.content = TextFrame{StoryId{id + 1000}, TextFrameOptions{}};
      make_mut(doc.spreads[i]).items.push_back(share(std::move(frame)));
      Story story = Story::with_text(StoryId{id + 1000}, "P" + std::to_string(i + 1), pdftest::in_dejavu());
      story.frames.edit().push_back(ItemId{id});
      doc.stories.insert_or_assign(StoryId{id + 1000}, share(std::move(story)));
    }
    doc.next_id = 5000;
    session_.add_document(DocState(std::move(doc), std::nullopt));
    return true;
  }
  // The words of each sheet of the written booklet, left to right.
  std::vector<std::string> sheets(const fs::path& pdf, std::size_t count) {
    std::vector<std::string> out;
    for (const std::string& sheet_text : pdftest::page_texts(pdf, count, true)) {
      const std::string text = pdftest::squeezed(sheet_text);
      out.push_back(std::string(text.substr(text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '))));
      while (!out.back().empty() && out.back().back() == ' ') out.back().pop_back();
    }
    return out;
  }
};

TEST_F(BookletTest, ImposesPagesInBookletOrder) {
  if (!open_numbered(5)) GTEST_SKIP() << "no DejaVu Sans";
  const struct {
    const char* args;
    std::vector<std::string> sheets;
    const char* size;
  } cases[] = {
      // Eight slots for five pages: 8|1, 2|7, 6|3, 4|5 with 6 to 8 blank.
      {R"("type": true)", {"P1", "P2", "P3", "P4 P5"}, "1224 x 792 pts"},
      {R"("type": "saddleStitch", "spaceBetween": 36)", {"P1", "P2", "P3", "P4 P5"}, "1260 x 792 pts"},
      {R"("type": "twoUp", "spaceBetween": "36")", {"P1 P2", "P3 P4", "P5"}, "1224 x 792 pts"},
      {R"("type": "twoUpConsecutive", "spaceBetween": 12.5)", {"P1 P2", "P3 P4", "P5"}, "1236.5 x 792 pts"},
  };
  for (const auto& c : cases) {
    const fs::path out = dir_ / "booklet.pdf";
    const json::Value r = value("file.printBooklet", "{\"path\": " + quoted(out) + ", " + c.args + "}");
    ASSERT_TRUE(r.find("sheets")) << c.args;
    EXPECT_EQ(r.find("sheets")->as_u64(), c.sheets.size()) << c.args;
    EXPECT_EQ(r.find("bytes")->as_u64(), fs::file_size(out));
    ASSERT_TRUE(r.find("warnings") && r.find("warnings")->if_array());
    const std::string check = filetest::shell("qpdf --check '" + out.string() + "'");
    EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
    const std::string info = filetest::shell("pdfinfo -f 1 -l 9 '" + out.string() + "'");
    EXPECT_NE(info.find("Pages:           " + std::to_string(c.sheets.size()) + "\n"), std::string::npos) << info;
    for (std::size_t s = 1; s <= c.sheets.size(); ++s) {
      EXPECT_NE(info.find("Page    " + std::to_string(s) + " size:  " + c.size), std::string::npos) << c.args << "\n" << info;
    }
    EXPECT_EQ(sheets(out, c.sheets.size()), c.sheets) << c.args;
  }
}

// What the PDF writer cannot draw is an image on the sheets, as in the document's PDF, and counted in
// its words: a frame with a drop shadow (the writer's own would be hard-edged), a placed PDF with a
// layer hidden (the writer would print the layer).
TEST_F(BookletTest, SoftEffectsAndHiddenLayersAreDrawnAsImagesAndSaidSo) {
  const struct {
    const char* name;
    std::function<void(Document&)> add;
    const char* warning;
  } cases[] = {
      {"a drop shadow",
       [](Document& doc) {
         Item shadowed(ItemId{900}, LayerId{1}, Shape::rectangle, shapes::rectangle({100, 100, 300, 300}));
         shadowed.fill = Fill::with_swatch("Black");
         shadowed.effects.drop_shadow.on = true;
         shadowed.effects.drop_shadow.distance = 10;
         make_mut(doc.spreads[1]).items.push_back(share(std::move(shadowed)));
       },
       "1 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout groups exported as images"},
      {"a hidden layer",
       [](Document& doc) {
         layeredtest::add_layered_pdf(doc);
         make_mut(doc.spreads[1]).items.push_back(
             share(layeredtest::placed_with_notes_hidden(900, LayerId{1}, {36, 36, 336, 186})));
       },
       "1 placed PDF(s) with hidden layers exported as images"},
  };
  for (const auto& c : cases) {
    Document doc = test::pages_document(2, false);
    doc.swatches = swatch::default_swatches();
    c.add(doc);
    doc.next_id = 5000;
    session_.add_document(DocState(std::move(doc), std::nullopt));
    const fs::path out = dir_ / "imaged.pdf";
    const json::Value r = value("file.printBooklet", "{\"path\": " + quoted(out) + ", \"type\": \"twoUp\"}");
    ASSERT_TRUE(r.find("warnings")) << c.name;
    EXPECT_EQ(json::to_compact(*r.find("warnings")).value_or("?"), std::string("[\"") + c.warning + "\"]") << c.name;
    // One image, on the one sheet.
    const pdftest::ImagePages images = pdftest::image_pages(out);
    EXPECT_EQ(images.pages, std::vector<std::string>{"1"}) << c.name << "\n" << images.list;
    EXPECT_TRUE(session_.active_doc()->history.undo.empty()) << c.name;
  }
}

TEST_F(BookletTest, ArgumentsAndResults) {
  Session empty;
  EXPECT_EQ(empty.execute("file.printBooklet", test::js("{}")).error().message(),
            "command `file.printBooklet` is not available right now: no document open");
  session_.add_document(DocState(test::pages_document(0, false), std::nullopt));
  EXPECT_EQ(run("file.printBooklet", "{}"), "nothing to export (no pages selected)");
  session_.add_document(DocState(test::pages_document(2), std::nullopt));
  EXPECT_EQ(run("file.printBooklet", R"({"type": "TwoUp"})"),
            "invalid parameters for `file.printBooklet`: unknown type `TwoUp` (saddleStitch, twoUpConsecutive)");
  // No string path: Base64, and nothing written; a negative space is passed on to the writer.
  const json::Value inline_pdf = value("file.printBooklet", R"({"path": 7, "spaceBetween": -20})");
  ASSERT_TRUE(inline_pdf.find("base64"));
  EXPECT_FALSE(inline_pdf.find("path"));
  EXPECT_EQ(inline_pdf.find("sheets")->as_u64(), 2u);  // two pages make up one folded sheet of four slots, printed as two spreads
  EXPECT_EQ(base64::decode_lenient(*inline_pdf.find("base64")->as_string()).size(), inline_pdf.find("bytes")->as_u64());
  EXPECT_TRUE(session_.active_doc()->history.undo.empty());
  const fs::path bad_path = dir_ / "missing" / "b.pdf";
  EXPECT_TRUE(run("file.printBooklet", "{\"path\": " + quoted(bad_path) + "}").starts_with(bad_path.string() + ": ")) ;
}

}  // namespace
}  // namespace qv::bookletstest
