#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "font_fixtures.hpp"
#include "fonts/detail/scan_cache.hpp"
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

// Another program may cut a font file short, and write it again, while scans look at it: each scan
// reads the face or skips the file as damaged, and goes on (a mapped file cut short faulted the
// scan at its missing pages).
TEST(SystemScan, AFileCutShortMeanwhileIsReadOrSkipped) {
  const TempFolder root;
  root.copy(kDejaVu + "DejaVuSans.ttf", "cut.ttf");
  const std::vector<std::uint8_t> whole = read_file(kDejaVu + "DejaVuSans.ttf");
  const std::string path = (root.path() / "cut.ttf").string();
  std::atomic<bool> stop{false};
  std::thread cutter([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    while (fd >= 0 && !stop.load()) {
      (void)::pwrite(fd, whole.data(), whole.size(), 0);
      (void)::ftruncate(fd, 1024);
    }
    if (fd >= 0) ::close(fd);
  });
  std::vector<ScanReport> reports;
  for (int i = 0; i < 100; ++i) {
    FontDb db(FontDb::Options{.compiled_in = false});
    reports.push_back(db.scan_folders(std::vector<std::string>{root.str()}));
  }
  stop = true;
  cutter.join();
  for (const ScanReport& r : reports) {
    EXPECT_LE(r.files, 1u);
    EXPECT_LE(r.faces + r.skipped.size(), 1u);
  }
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

// What a scan put in a database, face by face in catalogue order: what lookups, fallback and the
// family lists answer from.
struct ScannedFace {
  std::string family, style, path;
  std::uint32_t index;
  Traits traits;
  bool covers_a, covers_braille, covers_han;
  friend bool operator==(const ScannedFace&, const ScannedFace&) = default;
};

std::vector<ScannedFace> scanned_faces(const FontDb& db) {
  std::vector<ScannedFace> out;
  for (const FamilyInfo& family : db.scoped(0).family_infos()) {
    for (const std::string& style : db.scoped(0).styles(family.family)) {
      const FaceRef f = db.scoped(0).exact_face(family.family, style);
      out.push_back({f->family(), f->style(), f->source().path, f->index(), f->traits(), f->covers(U'A'),
                     f->covers(U'\u2800'), f->covers(U'漢')});
    }
  }
  return out;
}

std::vector<std::uint8_t> file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cache of the scan gives the catalogue a scan without it gives, reading only the files it does not
// know as they are now; one that is damaged or of other limits is ignored and made anew.
TEST(SystemScan, TheCacheGivesTheSameCatalogueAndReadsOnlyChangedFiles) {
  const TempFolder root;
  root.copy(kDejaVu + "DejaVuSans.ttf", "fonts/DejaVuSans.ttf");
  root.copy(kSourceSansVariable, "fonts/sub/variable.ttf");
  root.copy(kNotoCjkRegular, "fonts/cjk.ttc");
  root.write("fonts/broken.otf", {'O', 'T', 'T', 'O', 0, 1, 2, 3});
  const std::vector<std::string> folders = {(root.path() / "fonts").string()};
  const std::string cache = (root.path() / "cache/deeper/font-scan.cache").string();

  FontDb plain(FontDb::Options{.compiled_in = false});
  const ScanReport expected = plain.scan_folders(folders);
  const std::vector<ScannedFace> faces = scanned_faces(plain);
  ASSERT_EQ(expected.files, 3u);

  const auto scan = [&](const ScanLimits& limits = {}) {
    auto db = std::make_unique<FontDb>(FontDb::Options{.compiled_in = false});
    const ScanReport report = db->scan_folders(folders, limits, cache);
    EXPECT_EQ(report.files, expected.files);
    EXPECT_EQ(report.faces, expected.faces);
    EXPECT_EQ(report.skipped, expected.skipped);
    EXPECT_EQ(scanned_faces(*db), faces);
    return std::pair(report.cached, std::move(db));
  };
  EXPECT_EQ(scan().first, 0u);  // no cache yet: it is made, with its folders
  EXPECT_EQ(scan().first, 4u);  // every file, the broken one too, from the cache
  {
    // A face known from the cache reads its file when it is used, as a scanned one does.
    auto [cached, db] = scan();
    const FaceRef sans = db->scoped(0).exact_face("DejaVu Sans", "Book");
    const FaceRef direct = load_faces(FontBytes::from_vector(read_file(kDejaVu + "DejaVuSans.ttf")), {})->at(0);
    EXPECT_EQ(sans->glyph_for(U'A'), direct->glyph_for(U'A'));
    EXPECT_EQ(sans->outline(sans->glyph_for(U'A')), direct->outline(direct->glyph_for(U'A')));
  }

  // A file with another modification time is read again, and the cache follows it.
  const fs::path sans = root.path() / "fonts/DejaVuSans.ttf";
  fs::last_write_time(sans, fs::last_write_time(sans) - std::chrono::hours(1));
  EXPECT_EQ(scan().first, 3u);
  EXPECT_EQ(scan().first, 4u);

  // Limits that may change what a file gives: the cache is not used, and is made for them.
  ScanLimits larger_files;
  larger_files.max_file_bytes *= 2;
  EXPECT_EQ(scan(larger_files).first, 0u);
  EXPECT_EQ(scan(larger_files).first, 4u);
  EXPECT_EQ(scan().first, 0u);

  // A damaged cache is ignored whole and written anew.
  const std::vector<std::uint8_t> whole = file_bytes(cache);
  ASSERT_GT(whole.size(), 100u);
  struct Damage {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> flipped = whole;
  flipped[whole.size() / 2] ^= 0x20;
  const Damage damages[] = {
      {"cut short", std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))},
      {"one byte changed", flipped},
      {"empty", {}},
      {"not a cache", {'h', 'e', 'l', 'l', 'o'}},
  };
  for (const Damage& d : damages) {
    root.write("cache/deeper/font-scan.cache", d.bytes);
    EXPECT_EQ(scan().first, 0u) << d.name;
    EXPECT_EQ(file_bytes(cache), whole) << d.name;
  }

  // A file gone since the cache was made is left out of it: every other file is taken from the
  // cache, which is written again without the one gone.
  fs::remove(root.path() / "fonts/broken.otf");
  FontDb after(FontDb::Options{.compiled_in = false});
  EXPECT_EQ(after.scan_folders(folders, {}, cache).cached, 3u);
  EXPECT_LT(file_bytes(cache).size(), whole.size());
}

// The cache's own reader: what it wrote reads back equal, and entries that break what the catalogue
// relies on are refused even under a good digest.
TEST(SystemScan, ScanCacheRefusesEntriesTheCatalogueCannotUse) {
  detail::CatalogRecord face;
  face.family = "Family";
  face.style = "Bold Italic";
  face.second_name = "Second";
  face.path = "/fonts/a.ttf";
  face.index = 2;
  face.ft_index = (3L << 16) | 2;
  face.coords = {{0x77676874, 650.5f}};
  face.traits = Traits{700, true};
  face.coverage = {{0x20, 0x7e}, {0xa0, 0x17f}, {0x4e00, 0x9fff}};
  const detail::ScanCache good = {
      {"/fonts/a.ttf", {.size = 1234, .mtime_ns = -5, .error = std::nullopt, .faces = {face}}},
      {"/fonts/b.otf", {.size = 8, .mtime_ns = 1700000000123456789, .error = "not a font file", .faces = {}}},
  };
  EXPECT_EQ(detail::read_scan_cache(detail::write_scan_cache(good, 7), 7), good);
  EXPECT_EQ(detail::read_scan_cache(detail::write_scan_cache(good, 7), 8), std::nullopt);  // other limits

  struct Case {
    const char* name;
    void (*spoil)(detail::CatalogRecord&);
  };
  const Case cases[] = {
      {"ranges out of order", [](detail::CatalogRecord& r) { std::swap(r.coverage[0], r.coverage[1]); }},
      {"ranges overlap", [](detail::CatalogRecord& r) { r.coverage[1].first = 0x7e; }},
      {"a range backwards", [](detail::CatalogRecord& r) { r.coverage[0] = {0x7e, 0x20}; }},
      {"past the last character", [](detail::CatalogRecord& r) { r.coverage[2].second = 0x110000; }},
      {"a weight that is no number", [](detail::CatalogRecord& r) { r.traits.weight = std::nanf(""); }},
      {"an endless coordinate", [](detail::CatalogRecord& r) { r.coords[0].value = INFINITY; }},
  };
  for (const Case& c : cases) {
    detail::ScanCache bad = good;
    c.spoil(bad.begin()->second.faces[0]);
    EXPECT_EQ(detail::read_scan_cache(detail::write_scan_cache(bad, 7), 7), std::nullopt) << c.name;
  }
}

TEST(SystemScan, BackgroundScanReturnsAtOnceAndStopsWithTheDatabase) {
  const TempFolder cache_home;
  const char* before = std::getenv("XDG_CACHE_HOME");
  const std::string saved = before ? before : "";
  ::setenv("XDG_CACHE_HOME", cache_home.str().c_str(), 1);
  const std::optional<std::string> cache = system_scan_cache_file();
  ASSERT_TRUE(cache);
  EXPECT_EQ(*cache, (cache_home.path() / "Vantrel Design/font-scan.cache").string());

  // A database that goes away while its scan may still run: the destructor stops and waits for it.
  auto db = std::make_unique<FontDb>(FontDb::Options{.compiled_in = false});
  db->scan_in_background();
  db->scan_in_background();  // a second call does nothing
  db.reset();
  // A scan stopped early, however early, leaves no cache of part of the fonts: there is none, or one
  // that knows every file.
  const bool written = fs::exists(*cache);
  const std::vector<std::string> folders = system_font_folders();
  const auto cached = [&] { return FontDb(FontDb::Options{.compiled_in = false}).scan_folders(folders, {}, cache).cached; };
  const std::size_t first = cached();
  const std::size_t all = cached();
  EXPECT_GT(all, 0u);
  if (written) {
    EXPECT_EQ(first, all);
  }

  if (before) {
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
}

}  // namespace
}  // namespace qv::fonts
