#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "font_fixtures.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

using namespace qv::fonts::testing;
namespace fs = std::filesystem;

// A fresh folder for each test, removed afterwards.
class DocumentFontsTest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) { folder_.write(name, bytes); }
  void copy(const std::string& from, const std::string& name) { folder_.copy(from, name); }

  TempFolder folder_;
  const fs::path& dir_ = folder_.path();
};

TEST_F(DocumentFontsTest, OneGoodAndOneBrokenFont) {
  copy(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
  write("broken.otf", {'O', 'T', 'T', 'O', 0, 1, 2, 3});
  write("notes.txt", {'h', 'i'});        // not a font file: not looked at
  copy(kDejaVu + "DejaVuSerif.ttf", ".hidden.ttf");  // hidden: not looked at

  FontDb& db = FontDb::global();
  const DocumentFonts r = db.load_document_fonts(dir_.string());
  EXPECT_EQ(r.faces, 1u);
  EXPECT_EQ(r.skipped, (std::vector<std::string>{"broken.otf: not a font file, or a damaged one"}));
  ASSERT_NE(r.scope, 0u);

  const ScopedFonts doc = db.scoped(r.scope);
  EXPECT_TRUE(doc.has_exact_family("DejaVu Sans"));
  EXPECT_FALSE(doc.has_exact_family("DejaVu Serif"));
  EXPECT_TRUE(doc.has_exact_family("Source Serif 4"));  // the compiled-in faces stay in view
  const FaceRef f = doc.face("DejaVu Sans", "Book");
  EXPECT_EQ(f->family(), "DejaVu Sans");
  EXPECT_EQ(f->source().kind, SourceKind::Document);
  EXPECT_EQ(source_label(f->source().kind), "document");
  EXPECT_EQ(f->source().path, (dir_ / "DejaVuSans.ttf").string());
  // Other documents do not see it.
  EXPECT_FALSE(db.scoped(0).has_exact_family("DejaVu Sans"));
  db.close_scope(r.scope);
}

TEST_F(DocumentFontsTest, EmptyMissingAndUnreadableFolders) {
  struct Case {
    const char* name;
    std::string folder;
  };
  const Case cases[] = {
      {"empty", dir_.string()},
      {"missing", (dir_ / "nope").string()},
      {"a file, not a folder", kDejaVu + "DejaVuSans.ttf"},
      {"empty path", ""},
  };
  for (const Case& c : cases) {
    const DocumentFonts r = FontDb::global().load_document_fonts(c.folder);
    EXPECT_EQ(r.faces, 0u) << c.name;
    EXPECT_EQ(r.scope, 0u) << c.name;
    EXPECT_TRUE(r.skipped.empty()) << c.name;
  }
}

TEST_F(DocumentFontsTest, EveryFailureIsOneSkippedText) {
  copy(kDejaVu + "DejaVuSans.ttf", "a-good.ttf");
  copy(kDejaVu + "DejaVuSans-Bold.ttf", "b-too-big.ttf");
  write("c-empty.ttf", {});
  ASSERT_EQ(::mkfifo((dir_ / "d-fifo.ttf").c_str(), 0600), 0);  // would block a plain read for ever
  fs::create_directory(dir_ / "e-folder.ttc");
  fs::create_symlink("/dev/zero", dir_ / "g-device.otf");  // would never end
  copy(kDejaVu + "DejaVuSerif.ttf", "h-one-too-many.ttf");

  DocumentFontLimits limits;
  limits.max_file_bytes = std::size_t(20) << 20;
  limits.max_files = 6;
  // DejaVu Sans Bold is larger than DejaVu Sans: a folder budget that only the first file fits in.
  limits.max_folder_bytes = fs::file_size(dir_ / "a-good.ttf") + 1000;
  const std::string budget = std::to_string(limits.max_folder_bytes) + " bytes";
  const DocumentFonts r = FontDb::global().load_document_fonts(dir_.string(), limits);
  EXPECT_EQ(r.faces, 1u);
  EXPECT_NE(r.scope, 0u);
  EXPECT_EQ(r.skipped, (std::vector<std::string>{
                           "b-too-big.ttf: the folder's fonts would pass " + budget,
                           "c-empty.ttf: the file is empty",
                           "d-fifo.ttf: the file is not a regular file",
                           "e-folder.ttc: the file is not a regular file",
                           "g-device.otf: the file is not a regular file",
                           "h-one-too-many.ttf: the folder holds more than 6 font files",
                       }));
  FontDb::global().close_scope(r.scope);

  // Caps on one file: its size, and its faces.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  copy(kNotoCjkRegular, "collection.ttc");
  DocumentFontLimits small;
  small.max_file_bytes = std::size_t(1) << 20;
  EXPECT_EQ(FontDb::global().load_document_fonts(dir_.string(), small).skipped,
            (std::vector<std::string>{"collection.ttc: the file is larger than 1 MiB"}));
  DocumentFontLimits few;
  few.faces.max_faces = 4;
  EXPECT_EQ(FontDb::global().load_document_fonts(dir_.string(), few).skipped,
            (std::vector<std::string>{"collection.ttc: the file holds more than 4 faces"}));
}

TEST_F(DocumentFontsTest, ClosingAScopeKeepsHeldFaces) {
  copy(kDejaVu + "DejaVuSans.ttf", "DejaVuSans.ttf");
  FontDb& db = FontDb::global();
  const DocumentFonts r = db.load_document_fonts(dir_.string());
  ASSERT_NE(r.scope, 0u);
  auto scope = std::make_shared<const FontScope>(r.scope);
  auto second_holder = scope;

  FaceRef held = db.scoped(r.scope).face("DejaVu Sans", "Book");
  const auto outline = db.outline(*held, held->glyph_for(U'Q'));
  const FaceRef varied = db.scoped(r.scope).face("DejaVu Sans", "Book {wght:700}");  // no axes: the same face
  EXPECT_EQ(varied, held);

  scope.reset();
  EXPECT_TRUE(db.scoped(r.scope).has_exact_family("DejaVu Sans"));  // one holder is left
  second_holder.reset();
  // Closed: the document's view no longer finds the family ...
  EXPECT_FALSE(db.scoped(r.scope).has_exact_family("DejaVu Sans"));
  EXPECT_EQ(db.scoped(r.scope).face("DejaVu Sans", "Book"), db.fallback_face());
  // ... but the face held by a placed glyph still reads, and the cache still answers for it.
  EXPECT_EQ(held->family(), "DejaVu Sans");
  EXPECT_EQ(held->outline(held->glyph_for(U'Q')), *outline);
  EXPECT_EQ(db.outline(*held, held->glyph_for(U'Q')).get(), outline.get());

  // Loading again makes a new scope with new faces: neither number is reused.
  const DocumentFonts again = db.load_document_fonts(dir_.string());
  EXPECT_NE(again.scope, r.scope);
  EXPECT_NE(db.scoped(again.scope).face("DejaVu Sans", "Book")->id(), held->id());
  db.close_scope(again.scope);
}

}  // namespace
}  // namespace qv::fonts
