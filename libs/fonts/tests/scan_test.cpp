#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "font_fixtures.hpp"
#include "fonts/fontdb.hpp"
#include "fonts/shape.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;
namespace fs = std::filesystem;

TEST(SystemScan, FoldersComeFromFontconfig) {
  const std::vector<std::string> folders = system_font_folders();
  EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts"), folders.end());
}

TEST(SystemScan, CataloguesFontFilesInFoldersAndSubfolders) {
  const TempFolder root;
  root.copy(kDejaVu + "DejaVuSans.ttf", "a/DejaVuSans.ttf");
  root.copy(kDejaVu + "DejaVuSerif.ttf", "a/deeper/DejaVuSerif.TTF");
  root.write("a/broken.otf", {'O', 'T', 'T', 'O', 0, 1, 2, 3});
  root.write("a/readme.txt", {'h', 'i'});
  root.write("a/empty.ttf", {});
  ASSERT_EQ(::mkfifo((root.path() / "a/pipe.ttf").c_str(), 0600), 0);  // would block a plain open or read
  fs::create_directory_symlink(root.path() / "a", root.path() / "a/deeper/loop");  // walked once
  fs::create_symlink(root.path() / "a/DejaVuSans.ttf", root.path() / "a/same.ttf");  // the same file

  FontDb db(FontDb::Options{.compiled_in = false});
  const std::uint64_t before = db.generation();
  const std::vector<std::string> folders = {root.str(), root.str() + "/missing"};
  const ScanReport report = db.scan_folders(folders);
  EXPECT_EQ(report.files, 2u);
  EXPECT_EQ(report.faces, 2u);
  EXPECT_EQ(report.skipped, (std::vector<std::string>{
                                (root.path() / "a/broken.otf").string() + ": not a font file, or a damaged one",
                                (root.path() / "a/empty.ttf").string() + ": the file is empty",
                                (root.path() / "a/pipe.ttf").string() + ": the file is not a regular file"}));
  EXPECT_GT(db.generation(), before);

  const ScopedFonts fonts = db.scoped(0);
  const FaceRef sans = fonts.exact_face("DejaVu Sans", "Book");
  ASSERT_TRUE(sans);
  EXPECT_EQ(sans->source().kind, SourceKind::Installed);
  EXPECT_EQ(sans->source().path, (root.path() / "a/DejaVuSans.ttf").string());
  EXPECT_TRUE(fonts.has_exact_family("DejaVu Serif"));
  EXPECT_EQ(sans->traits(), (Traits{400, false}));
  // The catalogue answers coverage from what the scan recorded; the face reads its file when asked
  // for more, and then agrees with a face read at once.
  EXPECT_TRUE(sans->covers(U'\u2800'));
  EXPECT_FALSE(sans->covers(U'漢'));
  const FaceRef direct = load_faces(FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans.ttf")), {})->at(0);
  EXPECT_EQ(sans->units_per_em(), direct->units_per_em());
  EXPECT_EQ(sans->glyph_for(U'A'), direct->glyph_for(U'A'));
  EXPECT_EQ(sans->outline(sans->glyph_for(U'A')), direct->outline(direct->glyph_for(U'A')));
  EXPECT_EQ(sans->bytes().size(), direct->bytes().size());
}

// The coverage the scan records is each face's character map: every mapped character and nothing
// next to a run of them. The named instances of a variable face and the faces of a collection each
// get theirs.
TEST(SystemScan, CataloguedCoverageIsEachFacesCharacterMap) {
  const TempFolder root;
  const std::vector<std::string> files = {kDejaVu + "DejaVuSans.ttf", kSourceSansVariable, kNotoCjkRegular};
  for (const std::string& file : files) root.copy(file, fs::path(file).filename().string());
  FontDb db(FontDb::Options{.compiled_in = false});
  const std::vector<std::string> folders = {root.str()};
  ASSERT_EQ(db.scan_folders(folders).files, files.size());

  const ScopedFonts fonts = db.scoped(0);
  std::size_t faces = 0;
  for (const std::string& file : files) {
    const auto direct = load_faces(FontBytes::from_vector(read_file(file)), {});
    ASSERT_TRUE(direct) << file;
    for (const FaceRef& face : *direct) {
      const std::string name = face->family() + " " + face->style();
      const FaceRef catalogued = fonts.exact_face(face->family(), face->style());
      ASSERT_TRUE(catalogued) << name;
      const auto chars = face->chars();
      ASSERT_FALSE(chars.empty()) << name;
      std::vector<char32_t> wrong;
      for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].first;
        if (!catalogued->covers(c)) wrong.push_back(c);
        const bool run_starts = i == 0 || chars[i - 1].first + 1 != c;
        const bool run_ends = i + 1 == chars.size() || chars[i + 1].first != c + 1;
        if (run_starts && c > 0 && catalogued->covers(c - 1)) wrong.push_back(c - 1);
        if (run_ends && catalogued->covers(c + 1)) wrong.push_back(c + 1);
      }
      EXPECT_TRUE(wrong.empty()) << name << ": " << wrong.size() << " characters wrong, the first U+" << std::hex
                                 << std::uint32_t(wrong.empty() ? 0 : wrong.front());
      ++faces;
    }
  }
  EXPECT_GE(faces, 1u + 7u + 2u);  // DejaVu Sans, the seven named instances, a collection's faces
}

TEST(SystemScan, AFileGoneSinceTheScanGivesAFaceWithoutData) {
  const TempFolder root;
  root.copy(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
  FontDb db(FontDb::Options{.compiled_in = false});
  const std::vector<std::string> folders = {root.str()};
  ASSERT_EQ(db.scan_folders(folders).faces, 1u);
  const FaceRef face = db.scoped(0).exact_face("DejaVu Sans", "");
  ASSERT_TRUE(face);
  fs::remove(root.path() / "DejaVuSans.ttf");
  EXPECT_EQ(face->family(), "DejaVu Sans");
  EXPECT_TRUE(face->covers(U'A'));  // as catalogued
  EXPECT_EQ(face->glyph_for(U'A'), 0u);
  EXPECT_EQ(face->advance(0), 500);
  EXPECT_TRUE(face->bytes().empty());
}

TEST(SystemScan, ACataloguedFaceOpensOnceForManyThreads) {
  const TempFolder root;
  root.copy(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
  FontDb db(FontDb::Options{.compiled_in = false});
  const std::vector<std::string> folders = {root.str()};
  ASSERT_EQ(db.scan_folders(folders).faces, 1u);
  const FaceRef face = db.scoped(0).exact_face("DejaVu Sans", "");
  ASSERT_TRUE(face);
  // Every thread's first call may be the one that reads the file and makes the shaping fonts.
  std::vector<std::vector<ShapedGlyph>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = shape_with_context(*face, "Waffle", {}, {}); });
  }
  for (std::thread& t : threads) t.join();
  const FaceRef direct = load_faces(FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans.ttf")), {})->at(0);
  const std::vector<ShapedGlyph> want = shape_with_context(*direct, "Waffle", {}, {});
  for (const auto& g : got) EXPECT_EQ(g, want);
}

TEST(SystemScan, LimitsBoundTheWalk) {
  const TempFolder root;
  root.copy(kDejaVu + "DejaVuSans.ttf", "1.ttf");
  root.copy(kDejaVu + "DejaVuSerif.ttf", "2.ttf");
  root.copy(kDejaVu + "DejaVuSansMono.ttf", "deep/er/3.ttf");
  root.copy(kDejaVu + "DejaVuSansMono.ttf", "deep/er/est/4.ttf");  // below the depth limit: never listed
  FontDb db(FontDb::Options{.compiled_in = false});
  ScanLimits limits;
  limits.max_files = 1;
  limits.max_depth = 2;
  limits.max_file_bytes = fs::file_size(kDejaVu + "DejaVuSerif.ttf") + 1;
  const std::vector<std::string> folders = {root.str()};
  const ScanReport report = db.scan_folders(folders, limits);
  EXPECT_EQ(report.files, 1u);
  ASSERT_EQ(report.skipped.size(), 2u);
  EXPECT_EQ(report.skipped[0], (root.path() / "1.ttf").string() + ": the file is larger than " +
                                   std::to_string(limits.max_file_bytes) + " bytes");
  EXPECT_EQ(report.skipped[1], (root.path() / "deep/er/3.ttf").string() + ": the font folders hold more than 1 font files");
}

TEST(SystemScan, BackgroundScanReturnsAtOnceAndStopsWithTheDatabase) {
  // A database that goes away while its scan may still run: the destructor stops and waits for it.
  auto db = std::make_unique<FontDb>(FontDb::Options{.compiled_in = false});
  db->scan_in_background();
  db->scan_in_background();  // a second call does nothing
  db.reset();
  SUCCEED();
}

}  // namespace
}  // namespace qv::fonts
