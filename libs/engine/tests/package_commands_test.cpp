// Packaging and link copying through a session over the program's registry, on real files in a
// scratch folder: a document whose placed PNG and JPEG carry hostile link names and whose text is
// set in a font scanned from a folder as the system's fonts are, packaged, checked file by file and
// opened again from the package; the confined writer refusing links in and around the package.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/package/commands.hpp"
#include "file_fixture.hpp"
#include "color/swatch.hpp"
#include "fonts/fontdb.hpp"
#include "geom/shapes.hpp"
#include "images/jpeg.hpp"
#include "images/kinds.hpp"
#include "images/png_write.hpp"

namespace qv::packagetest {
namespace {

namespace fs = std::filesystem;
using cmd::package::OutputRoot;
using filetest::put;
using filetest::slurp;

// Tests that need this font skip when the file is missing, so a machine without it reports no
// failure.
constexpr const char* kSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Encodes a 6 by 4 picture of one sample value: three samples a pixel for JPEG, four for PNG,
// where `grey` fills the alpha too.
std::vector<std::uint8_t> picture(bool jpeg, std::uint8_t grey) {
  if (jpeg) return *images::encode_jpeg_rgb(std::vector<std::uint8_t>(6 * 4 * 3, grey), 6, 4, 90);
  return *images::encode_png(std::vector<std::uint8_t>(6 * 4 * 4, grey), 6, 4);
}

// Adds asset `id` and a graphic frame, item `100 + id`, that shows it. The grey is `40 * id`, so
// ids 1 to 6 give 40 to 240 and each picture has its own bytes; id 7 would wrap to 24.
void place(Document& doc, std::uint64_t id, std::string name, std::optional<std::string> link, bool jpeg) {
  std::vector<std::uint8_t> bytes = picture(jpeg, static_cast<std::uint8_t>(40 * id));
  Asset a;
  a.id = AssetId{id};
  a.name = std::move(name);
  // The type comes from the bytes, so it can disagree with the extension in `name` or `link`. It
  // has to be read before `bytes` is moved into the asset below.
  a.mime = std::string(images::mime(bytes));
  a.link = std::move(link);
  a.pixels = std::pair<std::uint32_t, std::uint32_t>{6, 4};
  a.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
  // Frames are 12 wide and start 20 apart, which leaves a gap of 8 between neighbours.
  const double x = 20.0 * static_cast<double>(id);
  make_mut(doc.spreads[0]).items.push_back(share(test::graphic_frame(100 + id, id, {x, 300, x + 12, 308}, {6, 4})));
}

// A text frame on page 1 whose story is set in `family` Book.
void add_text(Document& doc, std::uint64_t id, const std::string& family, const std::string& text) {
  // Ids must start at 200, since the subtraction is unsigned and a smaller id would wrap. Id 200
  // gives a frame from 72 to 120 down the page, id 201 one from 132 to 180.
  Item frame(ItemId{id}, LayerId{1}, Shape::rectangle, shapes::rectangle({72, 72 + 60.0 * static_cast<double>(id - 200), 400, 120 + 60.0 * static_cast<double>(id - 200)}));
  frame.content = TextFrame{StoryId{id + 100}, TextFrameOptions{}};
  make_mut(doc.spreads[0]).items.push_back(share(std::move(frame)));
  ParaFormat format;
  format.chars.edit().font_family = family;
  format.chars.edit().font_style = std::string("Book");
  Story story = Story::with_text(StoryId{id + 100}, text, format);
  // The frame names its story and the story lists its frame; both directions have to be set by
  // hand here.
  story.frames.edit().push_back(ItemId{id});
  doc.stories.insert_or_assign(StoryId{id + 100}, share(std::move(story)));
}

// Every file and link below `folder`, as paths relative to it.
std::set<std::string> tree(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    // `is_directory` follows links, so the second test is what keeps a link to a folder in the
    // set. Real folders are left out, which means an empty one goes unnoticed.
    if (!e.is_directory() || e.is_symlink()) out.insert(fs::relative(e.path(), folder).string());
  }
  return out;
}

// Adds to the file fixture a session that can write IDML, a font installed on demand and a short
// way to open a document.
class PackageTest : public filetest::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    // Packages include an IDML file unless the request says `"idml": false`, so the session needs
    // this backend before such a request runs.
    session_.idml = cmd::interchange::program_backend();
  }
  // DejaVu Serif copied into a folder of its own and catalogued as an installed font.
  bool install_serif() {
    // Returns false when the font can't be copied, which callers turn into a skip. The catalogue
    // is the global one, so the scan reaches beyond this test's session.
    const fs::path fonts = dir_ / "system fonts";
    fs::create_directories(fonts);
    std::error_code ec;
    // The error code form keeps a missing font from throwing.
    fs::copy_file(kSerif, fonts / "DejaVuSerif.ttf", ec);
    if (ec) return false;
    const std::string folder = fonts.string();
    fonts::FontDb::global().scan_folders(std::span<const std::string>(&folder, 1));
    return true;
  }
  // Takes the document by value, so a test that passes a copy can still compare its own `doc` with
  // what was written.
  void open(Document doc) { session_.add_document(DocState(std::move(doc), std::nullopt)); }
};

TEST(PackageNames, SafeComponentAndUniqueName) {
  using cmd::package::safe_component;
  // Names are cut at 200 bytes, not characters: 199 letters plus a two-byte é make 201 bytes, and
  // the é is dropped whole rather than split.
  const std::string letters(300, 'a');
  // Only the last component counts, with `/` and `\` both as separators. Device names get a
  // leading underscore whatever their case, width or extension, while `com10` and `lpt0` are
  // ordinary. Each forbidden character becomes one underscore, so the two-byte U+0085 gives one
  // and not two.
  const struct {
    std::string in;
    std::string out;
  } safe[] = {
      {"  report.pdf  ", "report.pdf"},
      {"a/b/", "b"},
      {"...", "asset"},
      {"..", "asset"},
      {"../../../etc/passwd", "passwd"},
      {"/abs/olute.png", "olute.png"},
      {"C:\\Users\\me\\..\\x.jpg", "x.jpg"},
      {"nul.txt", "_nul.txt"},
      {"CoM7", "_CoM7"},
      {"com10", "com10"},
      {"lpt0", "lpt0"},
      {"\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE.png", "_\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE.png"},  // full-width CON
      {"x:y", "x_y"},
      {"a\x01\x1f\x7f" "b", "a___b"},
      {"a\xC2\x85" "b", "a_b"},  // U+0085, a C1 control
      {"<>?*|\"", "______"},
      {"name. . .", "name"},
      {"\xE2\x80\x83spaced\xE3\x80\x80", "spaced"},  // em space and ideographic space
      {"bad\xFF", "bad\xEF\xBF\xBD"},
      {letters, letters.substr(0, 200)},
      {std::string(199, 'a') + "\xC3\xA9", std::string(199, 'a')},
      {"", "asset"},
  };
  // The second argument is the fallback used when nothing usable is left, as for `...` or an empty
  // name.
  for (const auto& c : safe) EXPECT_EQ(safe_component(c.in, "asset"), c.out) << c.in;

  // `unique_name` compares without regard to case, keeps the caller's spelling and adds its result
  // to `used`. That is why the same request gives 2 and then 3.
  std::vector<std::string> used = {"Photo.JPG"};
  EXPECT_EQ(cmd::package::unique_name("photo.jpg", used), "photo 2.jpg");
  EXPECT_EQ(cmd::package::unique_name("photo.jpg", used), "photo 3.jpg");
  used = {"readme", "\xC3\x89t\xC3\xA9"};  // "Été" composed
  EXPECT_EQ(cmd::package::unique_name("README", used), "README 2");
  // The comparison also treats composed and decomposed accents as equal, yet the returned name
  // keeps the bytes it was given.
  EXPECT_EQ(cmd::package::unique_name("E\xCC\x81T\xC3\x89", used), "E\xCC\x81T\xC3\x89 2");  // decomposed, capitals
  EXPECT_EQ(cmd::package::unique_name(".profile", used), ".profile");
  // A name that starts with its only dot has no stem, so the number lands in front of the dot.
  EXPECT_EQ(cmd::package::unique_name(".profile", used), " 2.profile");
  EXPECT_EQ(cmd::package::unique_name("a.b.jpg", used), "a.b.jpg");
  // The number goes before the last dot only, so `A.B` stays together as the stem.
  EXPECT_EQ(cmd::package::unique_name("A.B.jpg", used), "A.B 2.jpg");

  EXPECT_TRUE(cmd::package::package_output_path("out", "x", "pdf"));
  EXPECT_EQ(cmd::package::package_output_path("out", "../x", "pdf").error().message(),
            "invalid parameters for `file.package`: an output filename would be outside the selected directory");
  // A child must be a single component; a separator inside the name is refused even though the
  // path would stay below `out`.
  EXPECT_FALSE(OutputRoot::child("out", "a/b"));
}

// The package of a document with hostile link names and a hostile title, checked on disk and
// opened again from the package.
TEST_F(PackageTest, PackagesConfinedFilesAndOpensFromThePackage) {
  if (!install_serif()) GTEST_SKIP() << "no " << kSerif;
  Document doc = test::pages_document(1, false);
  doc.title = "../../Spring: Issue";
  doc.swatches = swatch::default_swatches();
  place(doc, 1, "evil.png", "../../../evil.png", false);
  // This link and the next differ only in case once their folders are dropped, so the second file
  // has to become `Photo 2.JPG`.
  place(doc, 2, "photo.jpg", "/elsewhere/photo.jpg", true);
  place(doc, 3, "Photo.JPG", "C:\\Users\\me\\Photo.JPG", true);
  place(doc, 4, "con.png", "/x/con.png", false);
  // With no link, the asset's own name is used; its two control characters become `__`.
  place(doc, 5, "\x01\x02", std::nullopt, false);
  // The link wins over the name `dots`, but its last component is `..`, which leaves nothing to
  // use, so the file is named `asset-6` after the asset's id.
  place(doc, 6, "dots", "/a/..", false);
  add_text(doc, 200, "DejaVu Serif", "Packaged text");
  add_text(doc, 201, "Nowhere Sans", "Missing font");
  // Kept above the ids given by hand, the highest being story 301.
  doc.next_id = 1000;
  open(doc);

  // What a hostile name could reach from the Links folder must stay as it is.
  const fs::path pkg = dir_ / "out" / "Spring Folder";
  // Only the parent is made here; the command has to create the package folder itself.
  fs::create_directories(dir_ / "out");
  // From `Links`, one step up is the package, two is `out` and three is `dir_`. The link
  // `../../../evil.png` would therefore land on this file, and one step fewer on the file written
  // next.
  put(dir_ / "evil.png", std::string("keep"));
  put(dir_ / "out" / "evil.png", std::string("keep"));

  // `idml` isn't given, so the default applies and the IDML file is expected as well.
  const json::Value r = value("file.package", "{\"dir\": " + quoted(pkg) + R"(, "pdf": true, "instructions": "  hand over  "})");
  const json::Array* files = r.find("files") ? r.find("files")->if_array() : nullptr;
  ASSERT_TRUE(files);
  std::vector<std::string> names;
  for (const json::Value& f : *files) names.push_back(fs::relative(std::string(*f.as_string()), pkg).string());
  // The order is part of the check: the document, the links by asset id, the fonts, the IDML, the
  // PDF and last the report.
  const std::vector<std::string> expected = {
      "Spring_ Issue.quorvel", "Links/evil.png", "Links/photo.jpg", "Links/Photo 2.JPG", "Links/_con.png",
      "Links/__",              "Links/asset-6",  "Document Fonts/DejaVuSerif.ttf", "Spring_ Issue.idml",
      "Spring_ Issue.pdf",     "Instructions.txt"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(tree(pkg), std::set<std::string>(expected.begin(), expected.end())) << "nothing else, no temporary file";
  EXPECT_EQ(*r.find("dir")->as_string(), pkg.string());
  EXPECT_EQ(filetest::shell("cat '" + (dir_ / "evil.png").string() + "' '" + (dir_ / "out" / "evil.png").string() + "'"), "keepkeep");
  // Lists the folder around the package, where a stray file or a leftover temporary folder would
  // show up.
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(dir_ / "out")) beside.insert(e.path().filename().string());
  EXPECT_EQ(beside, (std::set<std::string>{"evil.png", "Spring Folder"}));
  // Index 0 is the document, so asset `id` sits at `expected[id]`. As each picture has different
  // bytes, two files swapped by the renaming would fail here.
  for (std::uint64_t id = 1; id <= 6; ++id) {
    EXPECT_EQ(slurp(pkg / expected[id]), *(*doc.assets.get(AssetId{id}))->bytes) << expected[id];
  }
  EXPECT_EQ(slurp(pkg / "Document Fonts/DejaVuSerif.ttf"), slurp(kSerif));

  const std::string report(*r.find("report")->as_string());
  EXPECT_EQ(filetest::shell("cat '" + (pkg / "Instructions.txt").string() + "'"), report);
  // The report shows the title and the instructions exactly as given, spaces included; only the
  // file names are built from the cleaned title.
  EXPECT_TRUE(report.starts_with("Package report: ../../Spring: Issue\n\nInstructions\n  hand over  \n\nFonts\n")) << report;
  EXPECT_NE(report.find("\n  DejaVu Serif Book\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\n  Nowhere Sans Book — MISSING\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nLinks\n  evil.png ("), std::string::npos) << report;
  EXPECT_NE(report.find("\nPreflight: "), std::string::npos) << report;
  EXPECT_NE(filetest::shell("pdfinfo '" + (pkg / "Spring_ Issue.pdf").string() + "'").find("Pages:           1\n"),
            std::string::npos);
  EXPECT_NE(filetest::shell("unzip -l '" + (pkg / "Spring_ Issue.idml").string() + "'").find("designmap.xml"), std::string::npos);
  // The open document keeps its links.
  EXPECT_EQ(*(*session_.active_doc()->document->assets.get(AssetId{1}))->link, "../../../evil.png");

  // Packaging again replaces the files, keeping a read-only report read-only.
  fs::permissions(pkg / "Instructions.txt", fs::perms::owner_read | fs::perms::group_read);
  // `"no"` is a string and not a boolean, so it doesn't turn IDML off: the count drops by one, for
  // the PDF alone.
  const json::Value again = value("file.package", "{\"dir\": " + quoted(pkg) + R"(, "idml": "no"})");
  ASSERT_TRUE(again.find("files"));
  EXPECT_EQ(again.find("files")->if_array()->size(), expected.size() - 1) << "no PDF this time";
  EXPECT_EQ(fs::status(pkg / "Instructions.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read);
  // The PDF from the first run is still there, because packaging again doesn't clear files it no
  // longer writes.
  EXPECT_EQ(tree(pkg), std::set<std::string>(expected.begin(), expected.end()));

  // The packaged document opens with every link found in the package.
  ASSERT_EQ(run("file.open", "{\"path\": " + quoted(pkg / "Spring_ Issue.quorvel") + "}").find("error"), std::string::npos);
  const json::Value links = value("links.list", "{}");
  ASSERT_TRUE(links.if_array());
  ASSERT_EQ(links.if_array()->size(), 6u);
  for (const json::Value& row : *links.if_array()) {
    EXPECT_EQ(*row.find("status")->as_string(), "ok") << json::to_compact(row).value();
    // The trailing slash in the prefix keeps a sibling folder whose name merely begins with
    // `Links` from matching.
    EXPECT_TRUE(std::string(*row.find("path")->as_string()).starts_with((pkg / "Links/").string())) << json::to_compact(row).value();
  }
}

// The interface packages away from its thread: the detached run writes the folder from the document
// as it was; asked to stop, it takes away what it wrote and the folders it made.
TEST_F(PackageTest, ADetachedPackageWritesItsFolderAndAStoppedOneLeavesNone) {
  open(test::pages_document(1, false));
  const fs::path pkg = dir_ / "detached";
  EngineResult<DetachedCommand> whole = session_.detach("file.package", test::js("{\"dir\": " + quoted(pkg) + R"(, "idml": false})"));
  ASSERT_TRUE(whole) << whole.error().message();
  const EngineResult<json::Value> got = whole->run();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_TRUE(fs::is_regular_file(pkg / "Instructions.txt"));

  const fs::path kept = dir_ / "kept";
  fs::create_directories(kept);
  put(kept / "mine.txt", std::string("x"));
  // The first folder doesn't exist and must be gone afterwards; the second exists with a file in
  // it and must survive.
  for (const fs::path& to : {dir_ / "stopped", kept}) {
    EngineResult<DetachedCommand> stopped = session_.detach("file.package", test::js("{\"dir\": " + quoted(to) + R"(, "idml": false})"));
    ASSERT_TRUE(stopped);
    // Asking before `run` makes the outcome certain without a second thread or any timing.
    stopped->stopper()();
    EXPECT_EQ(stopped->run().error().message(), "invalid parameters for `file.package`: stopped");
  }
  EXPECT_FALSE(fs::exists(dir_ / "stopped"));
  std::vector<fs::path> left;
  // Unlike `tree`, this lists folders too, so an empty `Links` left behind would fail the
  // comparison.
  for (const auto& e : fs::recursive_directory_iterator(kept)) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{kept / "mine.txt"}) << "the folder keeps what it held, and only that";
}

// The package's PDF draws a frame with a drop shadow as the document's PDF export does, as an image,
// and its report says so in that export's words.
TEST_F(PackageTest, ThePdfDrawsSoftEffectsAsImagesAndTheReportSaysSo) {
  Document doc = test::pages_document(1, false);
  doc.title = "Shadowed";
  doc.swatches = swatch::default_swatches();
  Item shadowed(ItemId{900}, LayerId{1}, Shape::rectangle, shapes::rectangle({100, 100, 300, 300}));
  shadowed.fill = Fill::with_swatch("Black");
  shadowed.effects.drop_shadow.on = true;
  shadowed.effects.drop_shadow.distance = 10;
  make_mut(doc.spreads[0]).items.push_back(share(std::move(shadowed)));
  doc.next_id = 1000;
  open(std::move(doc));
  const fs::path pkg = dir_ / "shadowed";
  const json::Value r = value("file.package", "{\"dir\": " + quoted(pkg) + R"(, "pdf": true, "idml": false})");
  ASSERT_TRUE(r.find("report")) << json::to_compact(r).value_or("?");
  const std::string report(*r.find("report")->as_string());
  EXPECT_TRUE(report.ends_with("\nPDF\n  1 object(s) with soft effects (shadows, glows, feathers, bevels) or knockout "
                               "groups exported as images\n")) << report;
  // The document has no placed pictures, so an image row in this list can only come from the drawn
  // effect.
  const std::string images = filetest::shell("pdfimages -list '" + (pkg / "Shadowed.pdf").string() + "'");
  EXPECT_NE(images.find(" image "), std::string::npos) << images;
}

TEST_F(PackageTest, ArgumentsAndTitleStems) {
  open(test::pages_document(1, false));
  // The final check compares with this count, so neither the title edits in the loop nor the
  // packaging may add an undo step.
  const std::size_t steps = session_.active_doc()->history.undo.size();
  EXPECT_EQ(run("file.package", "{}"), "invalid parameters for `file.package`: missing `dir`");
  // A `dir` of the wrong type gets the same answer as none at all.
  EXPECT_EQ(run("file.package", R"({"dir": 3})"), "invalid parameters for `file.package`: missing `dir`");
  const struct {
    const char* title;
    const char* stem;
  } cases[] = {{"", "Untitled"}, {".", "Untitled"}, {"..", "Untitled"}, {"   ", "Untitled"},
               {"a/4", "4"},     {"LPT1.notes", "_LPT1.notes"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(session_.edit([&](Document& d, Selection&) -> EngineResult<void> {
      d.title = c.title;
      return {};
    }));
    // The folder is named after the stem, so the four `Untitled` cases package over one another in
    // the same folder.
    const fs::path pkg = dir_ / ("stem " + std::string(c.stem));
    // The instructions are only white space, an em space included, and count as none: the report
    // below has no such section.
    const json::Value r = value("file.package", "{\"dir\": " + quoted(pkg) + R"(, "idml": false, "instructions": " \n\u2003 "})");
    EXPECT_TRUE(fs::is_regular_file(pkg / (std::string(c.stem) + ".quorvel"))) << c.title;
    EXPECT_TRUE(fs::is_directory(pkg / "Links")) << "made also when empty";
    EXPECT_FALSE(fs::exists(pkg / "Document Fonts"));
    // The Fonts and Links headings appear even with nothing under them.
    EXPECT_EQ(*r.find("report")->as_string(), "Package report: " + std::string(c.title) + "\n\nFonts\n\nLinks\n\nPreflight: 0 issue(s)\n");
  }
  EXPECT_EQ(session_.active_doc()->history.undo.size(), steps);
}

// The confined writer: links as the root, inside it or in place of a file are refused, and nothing
// outside the package changes.
TEST_F(PackageTest, RedirectedFoldersAndFilesAreRefused) {
  Document doc = test::pages_document(1, false);
  place(doc, 1, "a.png", std::nullopt, false);
  doc.next_id = 1000;
  open(doc);
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  put(outside / "victim.txt", std::string("keep"));
  fs::create_directory_symlink(outside, dir_ / "link");
  put(dir_ / "file", std::string("x"));
  const std::string pkg_arg = "{\"dir\": " + quoted(dir_ / "pkg") + ", \"idml\": false}";

  EXPECT_EQ(run("file.package", "{\"dir\": " + quoted(dir_ / "link") + "}"),
            (dir_ / "link").string() + ": refusing a redirected output directory");
  EXPECT_EQ(run("file.package", "{\"dir\": " + quoted(dir_ / "file") + "}"), (dir_ / "file").string() + ": output path is not a directory");
  // Below a link among its ancestors is fine.
  EXPECT_TRUE(OutputRoot::make(dir_ / "link" / "below"));
  // `make` created the folder on disk, and through the link that means inside `outside`, so it is
  // taken away there.
  fs::remove(outside / "below");

  fs::create_directories(dir_ / "pkg");
  fs::create_directory_symlink(outside, dir_ / "pkg" / "Links");
  EXPECT_EQ(run("file.package", pkg_arg), (dir_ / "pkg" / "Links").string() + ": refusing a redirected output directory");
  // Removes the link itself and leaves the folder it points to alone.
  fs::remove(dir_ / "pkg" / "Links");
  fs::create_directory_symlink(dir_ / "pkg", dir_ / "pkg" / "Links");  // even one pointing inside
  EXPECT_EQ(run("file.package", pkg_arg), (dir_ / "pkg" / "Links").string() + ": refusing a redirected output directory");
  fs::remove(dir_ / "pkg" / "Links");

  fs::create_symlink(outside / "victim.txt", dir_ / "pkg" / "Instructions.txt");
  EXPECT_EQ(run("file.package", pkg_arg),
            (dir_ / "pkg" / "Instructions.txt").string() + ": refusing to replace a redirected output file");
  EXPECT_EQ(filetest::shell("cat '" + (outside / "victim.txt").string() + "'"), "keep");
  EXPECT_EQ(tree(outside), std::set<std::string>{"victim.txt"});
  // The refused link stays in place; it is neither followed nor swapped for a real file.
  EXPECT_TRUE(fs::is_symlink(dir_ / "pkg" / "Instructions.txt"));
  // Files written before the refusal may remain, but no temporary file with this marker may.
  for (const std::string& f : tree(dir_ / "pkg")) EXPECT_FALSE(f.find(".quorvel-package-") != std::string::npos) << f;
}

TEST_F(PackageTest, CopyLinksRelinksAsOneUndoStep) {
  Document doc = test::pages_document(1, false);
  place(doc, 1, "a.png", "/somewhere/a.png", false);
  // Its name differs from the first link's only in case, to force a clash when both are copied.
  place(doc, 2, "b.jpg", "/somewhere/else/A.PNG", true);
  open(doc);
  EXPECT_EQ(run("links.copyTo", R"({"dir": null})"), "invalid parameters for `links.copyTo`: missing `dir`");
  const fs::path none = dir_ / "none";
  // An empty list copies nothing but still makes the folder, whereas leaving `assets` out, as
  // further down, means every asset.
  EXPECT_EQ(run("links.copyTo", "{\"dir\": " + quoted(none) + R"(, "assets": []})"), R"({"copied":0})");
  EXPECT_TRUE(fs::is_directory(none));
  EXPECT_TRUE(session_.active_doc()->history.undo.empty()) << "an edit that changes nothing makes no step";

  const fs::path to = dir_ / "copies";
  // Only the number 2 names an asset: the string, the negative number and the unknown id 9 are
  // passed over without an error.
  EXPECT_EQ(run("links.copyTo", "{\"dir\": " + quoted(to) + R"(, "assets": [2, "1", -1, 9]})"), R"({"copied":1})");
  // The copy is named after the old link and not after the asset's name `b.jpg`.
  EXPECT_EQ(*(*session_.active_doc()->document->assets.get(AssetId{2}))->link, (to / "A.PNG").string());
  EXPECT_EQ(*(*session_.active_doc()->document->assets.get(AssetId{1}))->link, "/somewhere/a.png");
  EXPECT_EQ(run("links.copyTo", "{\"dir\": " + quoted(to) + "}"), R"({"copied":2})");
  // Asset 1 takes `a.png` first, so asset 2, now linked to `A.PNG`, becomes `A 2.PNG`. The plain
  // `A.PNG` is left from the earlier copy.
  EXPECT_EQ(tree(to), (std::set<std::string>{"a.png", "A 2.PNG", "A.PNG"}));
  ASSERT_EQ(run("edit.undo", "{}").find("error"), std::string::npos);
  EXPECT_EQ(*(*session_.active_doc()->document->assets.get(AssetId{1}))->link, "/somewhere/a.png");
}

// One collection file holding two faces is copied once; a font already lying in the fonts folder is
// not copied over itself but still listed.
TEST_F(PackageTest, FontFilesAreCopiedOncePerFile) {
  const std::string noto = "/usr/share/fonts/opentype/noto";
  fonts::FontDb& db = fonts::FontDb::global();
  db.scan_folders(std::span<const std::string>(&noto, 1));
  const fonts::FaceRef jp = db.scoped(0).exact_face("Noto Sans CJK JP", "Regular");
  const fonts::FaceRef kr = db.scoped(0).exact_face("Noto Sans CJK KR", "Regular");
  // Both faces must come from one file, or copying once per file couldn't be seen.
  if (!jp || !kr || jp->source().path != kr->source().path) GTEST_SKIP() << "no Noto Sans CJK collection";
  const fs::path pkg = dir_ / "pkg";
  const EngineResult<OutputRoot> root = OutputRoot::make(pkg);
  ASSERT_TRUE(root);
  // Shared by both calls below; this is what lets the second face find that its file has already
  // been copied.
  cmd::package::FontCopies copies;
  std::vector<fs::path> written;
  const fs::path folder = pkg / "Document Fonts";
  // An empty string means success; otherwise the result is the reason the font was not copied.
  EXPECT_EQ(cmd::package::copy_font(*root, *jp, folder, copies, written), "");
  EXPECT_EQ(cmd::package::copy_font(*root, *kr, folder, copies, written), "");
  const fs::path name = fs::path(jp->source().path).filename();
  EXPECT_EQ(written, std::vector<fs::path>{folder / name});
  EXPECT_EQ(fs::file_size(folder / name), fs::file_size(jp->source().path));

  // The package's own fonts folder loaded as the document's fonts: found in place.
  std::error_code ec;
  // Relies on the copy above having created `folder`.
  fs::copy_file(kSerif, folder / "DejaVuSerif.ttf", ec);
  if (ec) GTEST_SKIP() << "no " << kSerif;
  const fonts::DocumentFonts loaded = db.load_document_fonts(folder.string());
  const fonts::FontScope held(loaded.scope);
  const fonts::FaceRef own = db.scoped(loaded.scope).exact_face("DejaVu Serif", "Book");
  // Rules out an installed DejaVu Serif, whose file would lie elsewhere and be copied in the
  // ordinary way.
  ASSERT_TRUE(own && own->source().kind == fonts::SourceKind::Document);
  // A fresh record, so the result can't come from remembering the earlier calls.
  cmd::package::FontCopies again;
  written.clear();
  EXPECT_EQ(cmd::package::copy_font(*root, *own, folder, again, written), "");
  EXPECT_EQ(written, std::vector<fs::path>{folder / "DejaVuSerif.ttf"});
  // Copying a file onto itself could empty it, so the contents are compared as well.
  EXPECT_EQ(slurp(folder / "DejaVuSerif.ttf"), slurp(kSerif));
  EXPECT_EQ(tree(pkg), (std::set<std::string>{"Document Fonts/DejaVuSerif.ttf", "Document Fonts/" + name.string()}));
}

// A font whose embedding bits say restricted licence is reported and never copied.
TEST_F(PackageTest, RestrictedLicenceFontIsNotCopied) {
  std::vector<std::uint8_t> font = slurp(kSerif);
  // The 12 bytes are the font's header, which the table search below reads without further checks.
  if (font.size() < 12) GTEST_SKIP() << "no " << kSerif;
  // Font files store numbers high byte first, so they are put together by hand; `at + 1` must lie
  // inside the font.
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(font[at] << 8 | font[at + 1]); };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  std::optional<std::size_t> os2;
  // Table records are 16 bytes each from byte 12. Record 2, for example, starts at 44 with its
  // tag, and its table's offset is read at 52.
  for (std::size_t i = 0, n = u16(4); i < n; ++i) {
    if (std::string(font.begin() + 12 + 16 * i, font.begin() + 16 + 16 * i) == "OS/2") os2 = u32(12 + 16 * i + 8);
  }
  ASSERT_TRUE(os2);
  // The two bytes are written high byte first and make the value 2. The table's checksum is not
  // recomputed, so the loader has to accept the font regardless.
  font[*os2 + 8] = 0;
  font[*os2 + 9] = 2;  // fsType: restricted licence embedding
  const fs::path folder = dir_ / "restricted";
  fs::create_directories(folder);
  put(folder / "Restricted.ttf", font);
  const fonts::DocumentFonts loaded = fonts::FontDb::global().load_document_fonts(folder.string());
  ASSERT_EQ(loaded.faces, 1u) << (loaded.skipped.empty() ? "" : loaded.skipped.front());
  const fonts::FontScope held(loaded.scope);
  const fonts::FaceRef face = fonts::FontDb::global().scoped(loaded.scope).exact_face("DejaVu Serif", "Book");
  ASSERT_TRUE(face && face->restricted_licence());

  const EngineResult<OutputRoot> root = OutputRoot::make(dir_ / "pkg");
  ASSERT_TRUE(root);
  cmd::package::FontCopies copies;
  std::vector<fs::path> written;
  EXPECT_EQ(cmd::package::copy_font(*root, *face, dir_ / "pkg" / "Document Fonts", copies, written),
            " — not copied: its licence doesn't allow it");
  EXPECT_TRUE(written.empty());
  // The licence is checked before anything is created, so not even an empty fonts folder appears.
  EXPECT_FALSE(fs::exists(dir_ / "pkg" / "Document Fonts"));
}

}  // namespace
}  // namespace qv::packagetest
