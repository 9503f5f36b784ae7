// Graphic cells: "table.placeGraphic" fitting and filling an image into a cell's content box,
// merged cells, ranges, the asset it makes or finds again, its refusals, and "table.textCell" taking
// the images away; each change saves, passes the model's check and undoes to the document before.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "creation_fixture.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/file/commands.hpp"
#include "images/png_write.hpp"

namespace qv::graphic_cell_tests {
namespace {

using test::creation::doc_of;
using test::creation::run;
using test::creation::session_on;
using test::creation::sound_and_saves;

// A grey PNG of `w` × `h` pixels.
std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h) {
  // Every byte is 128, alpha included, so the pixels are half transparent. The bytes depend only
  // on `w` and `h`, which lets the asset test send the same file twice.
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 128);
  return images::encode_png(rgba, w, h).value();
}

// `more` is pasted in unescaped before the closing brace, so it must be empty or start with a
// comma and hold whole JSON members, such as `, "row": 0`.
std::string base64_params(std::uint32_t w, std::uint32_t h, std::string_view more = "") {
  return R"({"base64": ")" + cmd::file::base64_encode(png(w, h)) + R"(", "name": "cell.png")" +
         std::string(more) + "}";
}

// The text command tests' document with table 7 after story 1's text: 2 body rows of 3 columns, every
// column 108 pt wide and every row 108 pt high, so a cell's content box is 100 × 100 pt inside its
// 4 pt insets. Cell (0, 1) is merged over rows 0–1 and columns 1–2; cell (1, 0) holds the text "kept".
// Cells of the whole table are selected.
std::unique_ptr<Session> cells_session() {
  Document doc = test::text_document();
  // The width of 324 pt is the three columns of 108 pt set below.
  Table t = Table::new_(7, 2, 3, 0, 0, 324);
  for (Row& r : t.rows) r.height = 108;
  for (Column& c : t.columns) c.width = 108;
  // Cells lie row by row, three to a row, and slots under a merge keep their entry: index 1 is
  // cell (0, 1) and index 3 is cell (1, 0), merge or not.
  t.cells[1].row_span = 2;
  t.cells[1].col_span = 2;
  t.cells[3].text.mut().replace(0, t.cells[3].text->text.size(), "kept");
  Story& one = *doc.story_mut(StoryId{1});
  one.insert_table(one.text.size(), std::move(t));
  // Checking the hand-built document here keeps a mistake in the fixture from looking like the
  // fault of a command.
  EXPECT_TRUE(doc.check());
  auto s = session_on(std::move(doc));
  // The range's ends are inclusive, so 0, 0 to 1, 2 is the whole 2 × 3 table. Commands run without
  // `row` or `col` fall back on this selection.
  s->active_doc()->selection.cells = TableSel{StoryId{1}, 7, CellRange{0, 0, 1, 2}};
  return s;
}

// Reads the session's document of the moment. Call it again after a command or an undo, which can
// put another document in place; `at` throws if table 7 is gone.
const Table& table_of(const Session& s) { return *doc_of(s).story(StoryId{1})->tables.at(7); }
// The factor 3 is the fixture's column count, so this works for that table only.
const Cell& cell_of(const Session& s, std::size_t row, std::size_t col) { return table_of(s).cells[row * 3 + col]; }

TEST(TableGraphicCells, FitFillAndTheCellOwningTheFirstSlot) {
  struct Case {
    const char* name;
    std::string params;
    std::size_t row, col;  // the cell that receives the picture
    Affine xf;
    Fitting fitting;
  };
  // The offsets count from the content box's corner, not the cell's. A 200 × 100 image in a 100 ×
  // 100 box fits at min(0.5, 1) = 0.5, is 50 high and moves down (100 − 50) / 2 = 25; to fill it
  // takes max(0.5, 1) = 1 and moves by (100 − 200) / 2 = −50 across. In the merged cell, 104 × 52
  // doubles to 208 × 104, leaving 52 above.
  const std::vector<Case> cases = {
      {"proportional: the whole image in the box, centred", base64_params(200, 100, R"(, "row": 0, "col": 0)"), 0, 0,
       {0.5, 0, 0, 0.5, 0, 25}, Fitting::fitProportionally},
      {"fill: the box covered, centred", base64_params(200, 100, R"(, "row": 0, "col": 0, "fit": "fill")"), 0, 0,
       {1, 0, 0, 1, -50, 0}, Fitting::fillProportionally},
      {"another case of fill is proportional", base64_params(200, 100, R"(, "row": 0, "col": 0, "fit": "Fill")"), 0, 0,
       {0.5, 0, 0, 0.5, 0, 25}, Fitting::fitProportionally},
      {"a range fills only its first cell", base64_params(100, 100, R"(, "rows": [1, 1], "cols": [0, 2])"), 1, 0,
       {1, 0, 0, 1, 0, 0}, Fitting::fitProportionally},
      {"the whole selected table: its first cell", base64_params(50, 50), 0, 0, {2, 0, 0, 2, 0, 0},
       Fitting::fitProportionally},
      // The merged cell's box is 216 × 216 pt, 208 × 208 inside its insets.
      {"a slot under a merged cell fills the merged cell", base64_params(104, 52, R"(, "row": 1, "col": 2)"), 0, 1,
       {2, 0, 0, 2, 0, 52}, Fitting::fitProportionally},
  };
  for (const Case& c : cases) {
    // A new session for each case, so the count of pictures below starts from none.
    auto s = cells_session();
    const DocPtr before = s->active_doc()->document;
    const std::string result = run(*s, "table.placeGraphic", c.params);
    const Cell& cell = cell_of(*s, c.row, c.col);
    ASSERT_TRUE(cell.graphic) << c.name << ": " << result;
    // The answer names the cell that got the picture, not the slot asked for: slot (1, 2) is
    // answered with row 0, column 1.
    EXPECT_EQ(result, "{\"asset\":" + std::to_string(cell.graphic->asset.value) + ",\"col\":" + std::to_string(c.col) +
                          ",\"row\":" + std::to_string(c.row) + "}")
        << c.name;
    EXPECT_TRUE(test::creation::near_affine(cell.graphic->xf, c.xf)) << c.name;
    EXPECT_EQ(cell.graphic->auto_fit, c.fitting) << c.name;
    EXPECT_EQ(cell.graphic->fit_align, 4) << c.name;
    EXPECT_EQ(cell.graphic->crop, Sides{}) << c.name;
    // Counting over the whole table catches a picture also put into a second cell of the range or
    // into a slot under the merge.
    std::size_t pictures = 0;
    for (const Cell& other : table_of(*s).cells) pictures += other.graphic ? 1 : 0;
    EXPECT_EQ(pictures, 1u) << c.name;
    EXPECT_TRUE(sound_and_saves(doc_of(*s))) << c.name;
    // A single undo must take back both the picture and the asset made for it.
    ASSERT_TRUE(s->execute("edit.undo", test::js("{}"))) << c.name;
    EXPECT_EQ(s->active_doc()->document, before) << c.name;
  }
}

TEST(TableGraphicCells, InsetsWiderThanTheBoxLeaveOnePoint) {
  auto s = cells_session();
  // Insets of 60 on both sides take 120 from a cell 108 wide, which would leave −12 without the
  // lower limit of 1.
  ASSERT_EQ(run(*s, "table.setCell", R"({"row": 0, "col": 0, "insets": 60})"), "null");
  // `run` gives back the error text when a command is refused, so finding "asset" tells success
  // from refusal.
  ASSERT_NE(run(*s, "table.placeGraphic", base64_params(10, 20, R"(, "row": 0, "col": 0)")).find("asset"),
            std::string::npos);
  // A 1 × 1 pt box: s = min(1/10, 1/20), the image centred in it.
  EXPECT_TRUE(test::creation::near_affine(cell_of(*s, 0, 0).graphic->xf, {0.05, 0, 0, 0.05, 0.25, 0}));
}

TEST(TableGraphicCells, AssetsFromBytesAndFromFiles) {
  auto s = cells_session();
  const std::string first = run(*s, "table.placeGraphic", base64_params(30, 20, R"(, "row": 0, "col": 0)"));
  const std::string again = run(*s, "table.placeGraphic", base64_params(30, 20, R"(, "row": 1, "col": 0)"));
  // The text up to the first comma is the asset's member alone; the rows after it differ.
  EXPECT_EQ(first.substr(0, first.find(',')), again.substr(0, again.find(','))) << "the same file is one asset";
  const AssetId id = cell_of(*s, 0, 0).graphic->asset;
  EXPECT_EQ(cell_of(*s, 1, 0).graphic->asset, id);
  const Asset& asset = **doc_of(*s).assets.get(id);
  EXPECT_EQ(asset.name, "cell.png");
  EXPECT_EQ(asset.mime, "image/png");
  EXPECT_EQ(asset.link, std::nullopt);
  EXPECT_EQ(asset.pixels, (std::pair<std::uint32_t, std::uint32_t>{30, 20}));
  // The size is the image's own, 30 wide, though the cell shows it scaled by min(100/30, 100/20),
  // about 3.33.
  EXPECT_EQ(cell_of(*s, 0, 0).graphic->size.width, 30);
  EXPECT_EQ(cell_of(*s, 1, 0).text->text, "kept");

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qv_graphic_cells_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "photo.png";
  {
    const std::vector<std::uint8_t> bytes = png(40, 10);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // command reads it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Built as an object, not as JSON text, so the path needs no escaping.
  json::Object p;
  p.insert_or_assign("path", json::Value(file.string()));
  p.insert_or_assign("row", json::Value(std::uint64_t{0}));
  p.insert_or_assign("col", json::Value(std::uint64_t{1}));
  ASSERT_TRUE(s->execute("table.placeGraphic", json::Value(std::move(p))));
  const Asset& linked = **doc_of(*s).assets.get(cell_of(*s, 0, 1).graphic->asset);
  EXPECT_EQ(linked.name, "photo.png");
  // A picture placed by path keeps the full path as its link, while one placed from bytes has
  // none.
  EXPECT_EQ(linked.link, file.string());
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
  std::filesystem::remove_all(dir);
}

TEST(TableGraphicCells, TextCellDropsThePicturesOfTheRange) {
  auto s = cells_session();
  for (const char* at : {R"(, "row": 0, "col": 0)", R"(, "row": 1, "col": 0)", R"(, "row": 0, "col": 1)"}) {
    ASSERT_NE(run(*s, "table.placeGraphic", base64_params(8, 8, at)).find("asset"), std::string::npos) << at;
  }
  // Counted after the placements, to compare with the count once the pictures are gone.
  const std::size_t assets = doc_of(*s).assets.size();
  // Row 1 from column 1 reaches the merged cell, whose picture goes too; cell (0, 0) keeps its own.
  ASSERT_EQ(run(*s, "table.textCell", R"({"rows": [1, 1], "cols": [1, 2]})"), "null");
  EXPECT_TRUE(cell_of(*s, 0, 0).graphic);
  EXPECT_TRUE(cell_of(*s, 1, 0).graphic);
  EXPECT_FALSE(cell_of(*s, 0, 1).graphic);
  // Without a range the command takes the selected cells, here the whole table.
  ASSERT_EQ(run(*s, "table.textCell", "{}"), "null");
  for (const Cell& c : table_of(*s).cells) EXPECT_FALSE(c.graphic);
  EXPECT_EQ(cell_of(*s, 1, 0).text->text, "kept");
  EXPECT_EQ(doc_of(*s).assets.size(), assets) << "the assets stay";
  EXPECT_TRUE(sound_and_saves(doc_of(*s)));
}

TEST(TableGraphicCells, RefusalsChangeNothing) {
  // These bytes encode to valid base64, so the refusal comes from reading the image.
  const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  struct Case {
    const char* command;
    std::string params;
    std::string error;
  };
  // Rows run 0–1 and columns 0–2, so row 2 and column 3 are the first ones outside. The bad row
  // and the bad table come with a good PNG, so an asset added before the refusal would show as a
  // changed document.
  const std::vector<Case> cases = {
      {"table.placeGraphic", R"({"base64": ")" + cmd::file::base64_encode(text) + R"("})",
       "invalid parameters for `table.placeGraphic`: unsupported or corrupt image"},
      {"table.placeGraphic", "{}", "invalid parameters for `place`: missing `path` or `base64`"},
      {"table.placeGraphic", R"({"path": "/nonexistent/qv/cell.png"})",
       "/nonexistent/qv/cell.png: No such file or directory"},
      {"table.placeGraphic", base64_params(4, 4, R"(, "row": 2)"),
       "invalid parameters for `table.placeGraphic`: cell range out of bounds (2×3 table)"},
      {"table.placeGraphic", base64_params(4, 4, R"(, "table": 99)"),
       "invalid parameters for `table.placeGraphic`: no table 99"},
      {"table.textCell", R"({"col": 3})", "invalid parameters for `table.textCell`: cell range out of bounds (2×3 table)"},
  };
  for (const Case& c : cases) {
    auto s = cells_session();
    const DocPtr before = s->active_doc()->document;
    EXPECT_EQ(run(*s, c.command, c.params), c.error) << c.command << " " << c.error;
    EXPECT_EQ(s->active_doc()->document, before) << c.command << " " << c.error;
  }
  auto s = cells_session();
  // With neither text nor cells selected there is no table to act on, and the command is refused
  // as unavailable rather than for its parameters.
  s->active_doc()->selection = Selection{};
  EXPECT_EQ(run(*s, "table.textCell", "{}"),
            "command `table.textCell` is not available right now: place the insertion point in a table");
}

}  // namespace
}  // namespace qv::graphic_cell_tests
