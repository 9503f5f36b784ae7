// The link commands and relinking to a folder, run through a session over the program's registry on
// small documents whose graphics link files in a scratch folder: PNGs from the program's encoder for
// the tables, PNGs and JPEGs from ImageMagick for the real-file checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/story.hpp"
#include "engine/links/commands.hpp"
#include "file_fixture.hpp"
#include "format/container.hpp"
#include "geom/shapes.hpp"
#include "images/kinds.hpp"
#include "images/png_write.hpp"
#include "render/pdf_pages.hpp"
#include "test/source_dir.hpp"

namespace qv::linkstest {
namespace {

namespace fs = std::filesystem;
using filetest::put;
using filetest::shell;
using filetest::slurp;
using test::js;

// One value fills the four channels, alpha included, so the default gives a half-transparent grey
// square. Two calls with the same arguments must encode to the same bytes, and a different `grey`
// gives a different picture of the same size. The encoder's result is dereferenced at once, so the
// sides must be ones it accepts.
std::vector<std::uint8_t> png(std::uint32_t w, std::uint32_t h, std::uint8_t grey = 200) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, grey);
  return *images::encode_png(rgba, w, h);
}
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// The size has no unit, so it is in CSS pixels of 1/96 inch: 120 × 60 comes to 90 × 45 points, the
// figures the relink test expects in `pixels`.
const std::string kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"/>)";

// Reads a PDF kept in the source tree, so the tests depend on QV_SOURCE_DIR pointing at a checkout
// and not only on the scratch folder.
std::vector<std::uint8_t> layered_pdf() {
  return slurp(fs::path(QV_SOURCE_DIR) / "libs/render/tests/data/layers/latex_layers.pdf");
}

// A graphic frame showing `asset` over `rect`, its graphic of `size` scaled to fill the frame.
Item frame(std::uint64_t id, std::uint64_t asset, Rect rect, Graphic::Size size) {
  return test::graphic_frame(id, asset, rect, size);
}

// Puts an asset straight into the document, past the link commands, so a test can start from
// states such as a link to a file that isn't there. An asset already under `id` is replaced. A
// `link` of nullopt makes the graphic embedded.
void add_asset(Document& doc, std::uint64_t id, std::string name, std::vector<std::uint8_t> bytes,
               std::optional<std::string> link) {
  Asset a;
  a.id = AssetId{id};
  a.name = std::move(name);
  // The type and the pixel size are read from the bytes, not from the name, and both must be taken
  // before `bytes` is moved into the asset below. Bytes without a readable size, such as an empty
  // vector, leave `pixels` unset.
  a.mime = std::string(images::mime(bytes));
  a.link = std::move(link);
  if (const auto px = image_size(bytes)) a.pixels = std::pair{px->width, px->height};
  a.bytes = share(std::move(bytes));
  doc.assets.insert_or_assign(a.id, share(std::move(a)));
}

// Appends on top of the spread's items. `make_mut` gives a spread that can be changed, since
// spreads are held through shared pointers. `spread` must be an index the document has: 0 or 1 for
// the fixture's two pages.
void add_item(Document& doc, std::size_t spread, Item item) {
  make_mut(doc.spreads[spread]).items.push_back(share(std::move(item)));
}

// Tests fill `doc_` first and then call open(), which hands it to the session. From there on
// doc(), asset(), status_of() and saved() read the session's active document, so a later change to
// `doc_` would not be seen by the commands.
class LinksTest : public filetest::FileTest {
 protected:
  // Two pages, one spread each; the next id past every id the tests give.
  Document doc_ = test::pages_document(2, false);

  // The base set-up runs first. The next id is then raised over the hand-picked ones (assets from
  // 1, frames from 101, parents from 500), so an id the program hands out can't meet one of them.
  // A test using larger ids has to raise it again.
  void SetUp() override {
    FileTest::SetUp();
    doc_.next_id = 1000;
  }
  fs::path file(const std::string& name, std::span<const std::uint8_t> bytes) {
    const fs::path p = dir_ / name;
    put(p, bytes);
    return p;
  }
  // Links asset `id` to a new file `name` holding a w × h PNG, shown by frame 100 + id on page 1.
  fs::path linked(std::uint64_t id, const std::string& name, std::uint32_t w = 8, std::uint32_t h = 4) {
    // The same bytes go to the file and into the asset, so a link made here starts with the status
    // "ok". The frame is w × h points for a graphic of w × h, which places it at scale 1.
    const std::vector<std::uint8_t> bytes = png(w, h);
    const fs::path p = file(name, bytes);
    add_asset(doc_, id, name, bytes, p.string());
    add_item(doc_, 0, frame(100 + id, id, {10, 10, 10.0 + w, 10.0 + h}, {double(w), double(h)}));
    return p;
  }
  void open() { session_.add_document(DocState(doc_, std::nullopt)); }
  const Document& doc() const { return *session_.active_doc()->document; }
  // The lookup is dereferenced unchecked, so `id` must be in the active document. The reference
  // points into the document as it is now; fetch it again after a command that may replace the
  // asset.
  const Asset& asset(std::uint64_t id) const { return **doc().assets.get(AssetId{id}); }
  std::string status_of(std::uint64_t id) const { return std::string(cmd::links::status_word(cmd::links::status(asset(id)))); }
  // The saved bytes serve as the fingerprint of the whole document: the tests compare them to show
  // that a command changed nothing or that undo restored everything. This needs a save that gives
  // equal bytes for equal documents. A failed save is reported here and gives an empty vector.
  std::vector<std::uint8_t> saved() const {
    auto bytes = format::save(doc());
    EXPECT_TRUE(bytes) << bytes.error().text();
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
  }
  // Two saved documents compared without printing their bytes.
  static ::testing::AssertionResult same(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Used in place of EXPECT_EQ, which would print both vectors byte by byte on a mismatch; the
    // two sizes are enough to start from.
    if (a == b) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the saved documents differ (" << a.size() << " and " << b.size() << " bytes)";
  }
};

// ---- links.list ----

TEST_F(LinksTest, AllEmbeddedListsNullPathsAndUpdatesNothing) {
  // The resolution is worked out from the frame: 4 pixels over 72 points, which is one inch, gives
  // 4.0 ppi.
  add_asset(doc_, 1, "a.png", png(4, 2), std::nullopt);
  add_item(doc_, 0, frame(101, 1, {0, 0, 72, 36}, {4, 2}));
  open();
  EXPECT_EQ(run("links.list", "{}"),
            R"([{"asset":1,"name":"a.png","path":null,"pixels":[4,2],"status":"embedded","uses":[{"id":101,"page":"1","ppi":4.0}]}])");
  // An update with nothing to reload must leave the revision alone too, so the document isn't
  // marked as changed by a command that did nothing.
  const std::uint64_t revision = session_.active_doc()->revision;
  EXPECT_EQ(run("links.update", "{}"), R"({"updated":0})");
  EXPECT_EQ(session_.active_doc()->revision, revision);
}

// A graphic placed nowhere is left out of the list, while one held by an anchored object in a
// story is listed with no uses, because uses are counted among the items on spreads. For
// links.goTo the two are alike: there is no item to select, so both are refused.
TEST_F(LinksTest, UnusedAndStoryOnlyGraphics) {
  add_asset(doc_, 1, "unused.png", png(2, 2), std::nullopt);
  // The other grey value keeps the two assets from holding identical bytes.
  add_asset(doc_, 2, "anchored.png", png(2, 2, 9), std::nullopt);
  Story story;
  story.objects.edit().push_back(share(AnchoredObject(frame(300, 2, {0, 0, 10, 10}, {2, 2}), AnchorPosition{})));
  doc_.stories.insert_or_assign(StoryId{400}, share(std::move(story)));
  open();
  EXPECT_EQ(run("links.list", "{}"),
            R"([{"asset":2,"name":"anchored.png","path":null,"pixels":[2,2],"status":"embedded","uses":[]}])");
  for (const char* p : {R"({"asset": 1})", R"({"asset": 2})"}) {
    EXPECT_EQ(run("links.goTo", p), "invalid parameters for `links.goTo`: the graphic isn't placed") << p;
  }
}

TEST_F(LinksTest, ParentSpreadAndGroupedUses) {
  add_asset(doc_, 1, "a.png", png(4, 4), std::nullopt);
  // On page 2: a group holding one use; on page 1 a plain use; on a parent spread a third.
  Item group(ItemId{200}, LayerId{1}, Shape::group, PathData{});
  // The use is the frame inside the group, so the list must name 201 and not the group's own id
  // 200.
  group.content = Content::Group({share(frame(201, 1, {0, 0, 10, 10}, {4, 4}))});
  // Page 2 is filled before page 1 and the parent spread comes last, so the expected order 101,
  // 201, 502 shows that uses follow the spreads and then the parents, not the order in which items
  // were added. Their resolution is 4 pixels over 10 points: 4 × 72 / 10 = 28.8, rounded to 29.
  add_item(doc_, 1, std::move(group));
  add_item(doc_, 0, frame(101, 1, {0, 0, 10, 10}, {4, 4}));
  Spread parent;
  parent.id = SpreadId{500};
  Page page;
  page.id = PageId{501};
  page.width = 612;
  page.height = 792;
  parent.pages.push_back(page);
  parent.items.push_back(share(frame(502, 1, {0, 0, 10, 10}, {4, 4})));
  doc_.parents.push_back(share(std::move(parent)));
  open();
  EXPECT_EQ(run("links.list", "{}"),
            R"([{"asset":1,"name":"a.png","path":null,"pixels":[4,4],"status":"embedded","uses":[)"
            R"({"id":101,"page":"1","ppi":29.0},{"id":201,"page":"2","ppi":29.0},{"id":502,"page":null,"ppi":29.0}]}])");
  // Each use's page is the one Document::page_of_item finds by searching for the item.
  const json::Value rows = value("links.list", "{}");
  // The list and page_of_item must agree on where an item is. For 502, on the parent spread, the
  // search finds no page and the row has to hold null.
  for (const json::Value& use : *(*rows.if_array())[0].find("uses")->if_array()) {
    const std::optional<std::size_t> found = doc().page_of_item(ItemId{*use.find("id")->as_u64()});
    EXPECT_EQ(*use.find("page"), found ? json::Value(doc().page_name(*found)) : json::Value()) << *use.find("id")->as_u64();
  }
  // links.goTo selects the uses in the order of the list, across pages and parents. Selecting is
  // not an edit, so the undo history stays empty.
  EXPECT_EQ(run("links.goTo", R"({"asset": 1})"), R"({"ids":[101,201,502]})");
  EXPECT_EQ(session_.active_doc()->selection.items, (std::vector<ItemId>{ItemId{101}, ItemId{201}, ItemId{502}}));
  EXPECT_TRUE(session_.active_doc()->history.undo.empty());
}

// Resolution is the pixel width over the width the graphic has on the page. Frame 101 is 144
// points or 2 inches wide: 600 / 2 = 300. Turned a quarter, frame 102 is 96 points wide: 600 / (96
// / 72) = 450. The SVG and the PDF have no pixels to count and give null, as does frame 105, whose
// width of zero would otherwise be divided by.
TEST_F(LinksTest, EffectiveResolution) {
  add_asset(doc_, 1, "wide.png", png(600, 400), std::nullopt);
  add_asset(doc_, 2, "art.svg", bytes_of(kSvg), std::nullopt);
  add_asset(doc_, 3, "page.pdf", layered_pdf(), std::nullopt);
  add_item(doc_, 0, frame(101, 1, {0, 0, 144, 96}, {600, 400}));
  Item turned = frame(102, 1, {0, 0, 144, 96}, {600, 400});
  turned.xf = Affine{0, 1, -1, 0, 300, 100};  // a quarter turn: 96 points wide on the page
  add_item(doc_, 0, std::move(turned));
  add_item(doc_, 0, frame(103, 2, {0, 0, 144, 96}, {120, 60}));
  add_item(doc_, 0, frame(104, 3, {0, 0, 144, 96}, {300, 200}));
  Item flat = frame(105, 1, {0, 0, 144, 96}, {600, 400});
  flat.xf = Affine{0, 1, 0, 1, 0, 0};  // squashed to no width
  add_item(doc_, 0, std::move(flat));
  open();
  const json::Value rows = value("links.list", "{}");
  // Keyed by item id and holding the JSON text of the number, so the comparison covers how it is
  // written ("300.0") and tells null from a value.
  std::map<std::uint64_t, std::string> ppi;
  for (const json::Value& row : *rows.if_array()) {
    for (const json::Value& use : *row.find("uses")->if_array()) {
      ppi[*use.find("id")->as_u64()] = *json::to_compact(*use.find("ppi"));
    }
  }
  EXPECT_EQ(ppi, (std::map<std::uint64_t, std::string>{
                     {101, "300.0"}, {102, "450.0"}, {103, "null"}, {104, "null"}, {105, "null"}}));
}

// ---- Status ----

TEST_F(LinksTest, StatusFollowsTheFile) {
  const fs::path same = linked(1, "same.png");
  const fs::path other = linked(2, "other.png");
  const fs::path gone = linked(3, "gone.png");
  const fs::path longer = linked(4, "longer.png");
  open();
  // The same bytes are written again, which may give the file a new modification time. The status
  // must still be "ok", since it is the content that counts.
  put(same, asset(1).bytes->data() ? std::vector<std::uint8_t>(*asset(1).bytes) : std::vector<std::uint8_t>{});
  std::vector<std::uint8_t> flipped = *asset(2).bytes;
  // One bit changed in the last byte keeps the length the same, so a comparison of sizes would
  // miss it.
  flipped.back() ^= 1;
  put(other, flipped);
  fs::remove(gone);
  put(longer, png(9, 4));
  const struct {
    std::uint64_t asset;
    const char* want;
  } cases[] = {{1, "ok"}, {2, "modified"}, {3, "missing"}, {4, "modified"}};
  for (const auto& c : cases) EXPECT_EQ(status_of(c.asset), c.want) << c.asset;
}

// The link state stays right while unchanged files are not read again: a file rewritten with its
// modification time put back (cp -p, rsync -t) is modified, as is one rewritten twice at once.
TEST_F(LinksTest, ChangedFileWithItsTimeKeptIsModified) {
  const fs::path p = linked(1, "old.png");
  open();
  const std::vector<std::uint8_t> bytes = *asset(1).bytes;
  std::vector<std::uint8_t> flipped = bytes;
  flipped.back() ^= 1;
  // The time is set two days back and then read from the file again, because a file system may
  // store it more coarsely than the clock gives it; `kept` is thus a value that can be restored
  // exactly.
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(48));
  const fs::file_time_type kept = fs::last_write_time(p);
  EXPECT_EQ(status_of(1), "ok");
  // Asked a second time with the file untouched, the case in which the answer may come without
  // another read.
  EXPECT_EQ(status_of(1), "ok");
  put(p, flipped);
  // Size and modification time now equal those seen when the answer was "ok". A check that trusted
  // these two alone would still say so.
  fs::last_write_time(p, kept);
  EXPECT_EQ(status_of(1), "modified") << "the same size and modification time";
  // Two rewrites of equal length follow closely, so their times may fall in the same tick of the
  // file system's clock. Both changes of state must still be noticed.
  put(p, bytes);
  EXPECT_EQ(status_of(1), "ok");
  put(p, flipped);
  EXPECT_EQ(status_of(1), "modified") << "written again at once";
}

// A link at a FIFO, a device or a folder is missing at once, and reloading it fails with
// read_file's message instead of waiting or reading without end.
TEST_F(LinksTest, FifoDeviceAndFolderAreMissing) {
  // These are the paths where a plain open and read goes wrong: opening a FIFO to read waits for a
  // writer, and /dev/zero has no end. The file type has to be looked at before reading.
  const fs::path fifo = dir_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder.png");
  const std::string paths[] = {fifo.string(), "/dev/zero", (dir_ / "folder.png").string()};
  std::uint64_t id = 1;
  for (const std::string& p : paths) {
    // The asset has no bytes of its own. Nothing in this test needs them, as the status is settled
    // by the path.
    add_asset(doc_, id, "x.png", {}, p);
    add_item(doc_, 0, frame(100 + id, id, {0, 0, 10, 10}, {1, 1}));
    ++id;
  }
  open();
  const auto start = std::chrono::steady_clock::now();
  for (std::uint64_t a = 1; a < id; ++a) EXPECT_EQ(status_of(a), "missing") << paths[a - 1];
  for (std::uint64_t a = 1; a < id; ++a) {
    // Asset 1 is the target in each round because the path alone decides the outcome: the file
    // error comes before anything in the document changes.
    const std::string got = run("links.relink", R"({"asset": 1, "path": )" + quoted(paths[a - 1]) + "}");
    EXPECT_EQ(got, paths[a - 1] + ": not a regular file");
  }
  // A generous bound on both loops together, so a slow machine passes but a long read of the
  // device doesn't.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// ---- links.update ----

TEST_F(LinksTest, UpdateReloadsOnlyModifiedLinks) {
  // Asset 1 is unchanged, 2 modified, 3 missing, 4 embedded, and 77 doesn't exist. Just the
  // modified one is reloaded; for the rest the command succeeds with a count of 0 and leaves no
  // undo step, even for the unknown id.
  linked(1, "ok.png");
  const fs::path changed = linked(2, "changed.png");
  const fs::path gone = linked(3, "gone.png");
  add_asset(doc_, 4, "embedded.png", png(3, 3), std::nullopt);
  add_item(doc_, 0, frame(104, 4, {0, 0, 3, 3}, {3, 3}));
  open();
  put(changed, png(16, 8));
  fs::remove(gone);
  // Taken after the files have changed, since the changes on disk are no part of the document. The
  // four updates that follow must leave these bytes as they are.
  const std::vector<std::uint8_t> before = saved();
  for (const char* p : {R"({"asset": 1})", R"({"asset": 3})", R"({"asset": 4})", R"({"asset": 77})"}) {
    EXPECT_EQ(run("links.update", p), R"({"updated":0})") << p;
    EXPECT_TRUE(session_.active_doc()->history.undo.empty()) << p;
  }
  EXPECT_TRUE(same(saved(), before));
  // The id is given as a string here and is accepted, unlike in links.relink, links.embed and
  // links.goTo, which refuse "3" in quotes.
  EXPECT_EQ(run("links.update", R"({"asset": "2"})"), R"({"updated":1})");
  EXPECT_EQ(status_of(2), "ok");
  EXPECT_EQ(asset(2).pixels, (std::pair<std::uint32_t, std::uint32_t>{16, 8}));
  EXPECT_EQ(asset(2).name, "changed.png");
  EXPECT_EQ(session_.active_doc()->history.undo.size(), 1u);
}

// An update is all or nothing. The first file is a good picture and would load, but the second
// fails, so asset 1 keeps its old bytes and stays "modified". Relinking to a folder behaves
// differently and keeps what it had done.
TEST_F(LinksTest, UpdateFailingOnOneFileUpdatesNone) {
  const fs::path a = linked(1, "a.png");
  const fs::path b = linked(2, "b.png");
  open();
  put(a, png(5, 5));
  put(b, bytes_of("no longer a picture"));
  const std::vector<std::uint8_t> before = saved();
  EXPECT_EQ(run("links.update", "{}"),
            "invalid parameters for `links`: " + b.string() + ": unsupported or corrupt image");
  EXPECT_TRUE(same(saved(), before));
  EXPECT_EQ(status_of(1), "modified");
}

// ---- links.relink, links.embed ----

TEST_F(LinksTest, RelinkUnknownAssetToUnreadableFileGivesTheFileError) {
  // Shows the order of the checks. Asset 9 doesn't exist in either call, but an unreadable file is
  // reported first; the unknown graphic is named once the file can be read. A path that isn't
  // given is refused before both.
  open();
  const std::string missing = (dir_ / "nowhere.png").string();
  EXPECT_EQ(run("links.relink", R"({"asset": 9, "path": )" + quoted(missing) + "}"),
            missing + ": No such file or directory");
  const fs::path real = file("real.png", png(2, 2));
  EXPECT_EQ(run("links.relink", R"({"asset": 9, "path": )" + quoted(real) + "}"),
            "invalid parameters for `links.relink`: no such graphic");
  EXPECT_EQ(run("links.relink", R"({"asset": 9})"), "invalid parameters for `links.relink`: missing path");
}

TEST_F(LinksTest, RelinkIntoAnotherFolder) {
  linked(1, "old.png", 8, 4);
  open();
  fs::create_directory(dir_ / "elsewhere");
  const fs::path svg = dir_ / "elsewhere" / "new.svg";
  put(svg, kSvg);
  // The item is compared whole after the relink: the new art has other proportions, 90 × 45
  // against 8 × 4, yet the frame and the size and placing of its graphic must not move.
  const Item before = *doc().item(ItemId{101});
  EXPECT_EQ(run("links.relink", R"({"asset": 1, "path": )" + quoted(svg) + "}"), R"({"name":"new.svg"})");
  const Asset& a = asset(1);
  EXPECT_EQ(a.name, "new.svg");
  EXPECT_EQ(a.link, svg.string());
  EXPECT_EQ(a.mime, images::mime_type::SVG);
  EXPECT_EQ(*a.bytes, bytes_of(kSvg));
  // The SVG's 120 × 60 CSS pixels are stored as points, at 72 / 96 of their number.
  EXPECT_EQ(a.pixels, (std::pair<std::uint32_t, std::uint32_t>{90, 45}));
  EXPECT_EQ(*doc().item(ItemId{101}), before);
  EXPECT_EQ(status_of(1), "ok");
  // An embedded graphic relinked becomes linked.
  EXPECT_EQ(run("links.embed", R"({"asset": 1})"), "null");
  EXPECT_EQ(status_of(1), "embedded");
  EXPECT_EQ(run("links.embed", R"({"asset": 1})"), "null");
  EXPECT_EQ(session_.active_doc()->history.undo.size(), 2u);  // the second embed changed nothing
  EXPECT_EQ(run("links.embed", R"({"asset": 5})"), "invalid parameters for `links.embed`: no such graphic");
  // The file and its bytes are those the asset already holds, so what this relink brings back is
  // the link that embedding had removed.
  EXPECT_EQ(run("links.relink", R"({"asset": 1, "path": )" + quoted(svg) + "}"), R"({"name":"new.svg"})");
  EXPECT_EQ(status_of(1), "ok");
}

// Strings, fractions, negatives and null count as no asset at all, and so does 3.0, whose value is
// whole but which is written as a fraction. The path "x" goes along so that links.relink has all
// its parameters; its reply shows that the asset is checked before the file is opened.
TEST_F(LinksTest, AssetParameterMustBeAWholeNumber) {
  linked(3, "three.png");
  open();
  for (const char* command : {"links.relink", "links.embed", "links.goTo"}) {
    for (const char* asset : {"-1", "2.5", "3.0", "\"3\"", "null"}) {
      EXPECT_EQ(run(command, std::string(R"({"path": "x", "asset": )") + asset + "}"),
                std::string("invalid parameters for `") + command + "`: missing asset")
          << command << " " << asset;
    }
  }
  EXPECT_EQ(run("links.goTo", R"({"asset": 3})"), R"({"ids":[103]})");
}

// Paths of invalid UTF-8, of 4,096-byte names and with "..": the link keeps the bytes as given, the
// name shows U+FFFD, and a name too long for the system is a file error, not a fault.
TEST_F(LinksTest, HostilePaths) {
  linked(1, "a.png");
  open();
  const std::string bad = (dir_ / "bad\xff\xfe.png").string();
  put(bad, png(2, 2));
  // Called directly and not through JSON, whose text is UTF-8 and can't carry the bytes FF and FE.
  // In the name each of the two bad bytes becomes its own U+FFFD; the link must keep the raw bytes
  // or the file would not be found again.
  EXPECT_TRUE(cmd::links::relink_to(session_, AssetId{1}, bad, "links.relink"));
  EXPECT_EQ(asset(1).link, bad);
  EXPECT_EQ(asset(1).name, "bad\xEF\xBF\xBD\xEF\xBF\xBD.png");
  EXPECT_EQ(status_of(1), "ok");
  // A single name of 4,096 bytes is far over the 255 that common file systems allow, so the system
  // refuses it when the file is looked up.
  const std::string longest = (dir_ / std::string(4096, 'n')).string();
  const std::string got = run("links.relink", R"({"asset": 1, "path": )" + quoted(longest) + "}");
  EXPECT_EQ(got, longest + ": File name too long");
  // A NUL byte would cut the path short at another file: such a path names none.
  const std::string cut = (dir_ / "a.png").string() + std::string(1, '\0') + "x";
  EXPECT_EQ(cmd::links::relink_to(session_, AssetId{1}, cut, "links.relink").error().message(),
            cut + ": Invalid argument");
  // The link is set by hand in a copy, as the relink above has just refused it; the session's
  // document is left alone.
  Document with_nul = doc();
  Asset a = asset(1);
  a.link = cut;
  with_nul.assets.insert_or_assign(AssetId{1}, share(std::move(a)));
  EXPECT_EQ(cmd::links::status(**with_nul.assets.get(AssetId{1})), cmd::links::Status::missing);
  // The path ends in "..", so it leads to the scratch folder itself and holds no file name of its
  // own. `sub` has to exist before the relink, or the system would report a missing file instead
  // of a folder. The fallback name is used where the path gives none.
  const std::string up = (dir_ / "sub" / "..").string();
  fs::create_directory(dir_ / "sub");
  EXPECT_EQ(run("links.relink", R"({"asset": 1, "path": )" + quoted(up) + "}"), up + ": not a regular file");
  EXPECT_EQ(cmd::links::wanted_name(up, "fallback.png", std::nullopt), "fallback.png");
}

// ---- links.relinkFolder ----

TEST(RelinkNames, ExtensionsAndFolders) {
  // The last extension alone is replaced, so "archive.tar.gz" keeps its ".tar". A leading dot
  // starts a name and not an extension, so ".hidden" gets one added. An empty extension removes
  // the old one with its dot, and a trailing dot counts as an empty extension to be replaced.
  const struct {
    const char* name;
    const char* extension;
    const char* want;
  } cases[] = {{"photo.jpg", "tif", "photo.tif"}, {"archive.tar.gz", "tif", "archive.tar.tif"},
               {"scan", "tif", "scan.tif"},      {".hidden", "tif", ".hidden.tif"},
               {"photo.jpg", "", "photo"},       {"scan", "", "scan"},
               {"a.b.", "png", "a.b.png"}};
  for (const auto& c : cases) EXPECT_EQ(cmd::links::with_extension(c.name, c.extension), c.want) << c.name;
  // A slash at the end is dropped before the last part is cut off, so "a/b/" gives "a". The root
  // is kept as the folder of "/c.png", but "/" itself has no folder.
  const struct {
    const char* path;
    const char* folder;
  } folders[] = {{"/a/b/c.png", "/a/b"}, {"c.png", ""}, {"/c.png", "/"}, {"/", ""}, {"", ""}, {"a/b/", "a"}};
  for (const auto& f : folders) EXPECT_EQ(cmd::links::folder_of(f.path), f.folder) << f.path;
}

// With a folder and no extension, missing links alone are looked for. Files of the right name wait
// in the folder for assets 2 and 4 as well, yet the fine link and the embedded graphic must not
// take them. "lost.png" is the one name reported, because the others were not looked for.
TEST_F(LinksTest, DirAloneRelinksOnlyMissingLinks) {
  const fs::path gone = linked(1, "gone.png");
  linked(2, "fine.png");
  const fs::path changed = linked(3, "changed.png");
  add_asset(doc_, 4, "embedded.png", png(3, 3), std::nullopt);
  add_item(doc_, 0, frame(104, 4, {0, 0, 3, 3}, {3, 3}));
  const fs::path lost = linked(5, "lost.png");
  open();
  fs::remove(gone);
  fs::remove(lost);
  put(changed, png(1, 1));
  const fs::path found = dir_ / "found";
  fs::create_directory(found);
  put(found / "gone.png", png(6, 6));
  put(found / "fine.png", png(6, 6));
  put(found / "embedded.png", png(6, 6));
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": )" + quoted(found) + "}"), R"({"notFound":["lost.png"],"relinked":1})");
  EXPECT_EQ(asset(1).link, (found / "gone.png").string());
  EXPECT_EQ(asset(2).link, (dir_ / "fine.png").string());
  EXPECT_EQ(status_of(3), "modified");
  EXPECT_EQ(status_of(4), "embedded");
  EXPECT_EQ(session_.active_doc()->history.undo.size(), 1u);
}

// With an extension given, links that are fine take part too, since the aim is to move to another
// format. The names are changed before the search, so notFound lists the new names, in the order
// of the assets. The file contents here are PNGs whatever the extension says.
TEST_F(LinksTest, ExtensionWithoutDirLooksBesideEachLink) {
  linked(1, "photo.jpg");
  linked(2, "archive.tar.gz");
  linked(3, "scan");
  add_asset(doc_, 4, "logo.png", png(3, 3), std::nullopt);  // embedded: looked for by its name alone
  add_item(doc_, 0, frame(104, 4, {0, 0, 3, 3}, {3, 3}));
  open();
  put(dir_ / "photo.tif", png(7, 7));
  EXPECT_EQ(run("links.relinkFolder", R"({"extension": "tif"})"),
            R"({"notFound":["archive.tar.tif","scan.tif","logo.tif"],"relinked":1})");
  EXPECT_EQ(asset(1).name, "photo.tif");
  EXPECT_EQ(asset(1).pixels, (std::pair<std::uint32_t, std::uint32_t>{7, 7}));
  // Only dots: an empty extension, which removes the old one.
  put(dir_ / "archive.tar", png(2, 2));
  // The assets parameter limits the run to the archive. Its earlier failed search left name and
  // link as they were, so "archive.tar.gz" loses ".gz" and is found as "archive.tar".
  EXPECT_EQ(run("links.relinkFolder", R"({"extension": "..", "assets": [2]})"), R"({"notFound":[],"relinked":1})");
  EXPECT_EQ(asset(2).link, (dir_ / "archive.tar").string());
}

TEST_F(LinksTest, DirWithExtensionAndMissingOnlyFalse) {
  linked(1, "a.jpg");
  add_asset(doc_, 2, "logo.png", png(3, 3), std::nullopt);
  add_item(doc_, 0, frame(102, 2, {0, 0, 3, 3}, {3, 3}));
  open();
  const fs::path pngs = dir_ / "pngs";
  fs::create_directory(pngs);
  put(pngs / "a.png", png(4, 4));
  put(pngs / "logo.png", png(5, 5));
  // The dot before the extension is optional. With both parameters given, the working link and the
  // embedded graphic are both relinked, as "a.png" and "logo.png".
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": )" + quoted(pngs) + R"(, "extension": ".png"})"),
            R"({"notFound":[],"relinked":2})");
  EXPECT_EQ(asset(1).link, (pngs / "a.png").string());
  EXPECT_EQ(asset(2).link, (pngs / "logo.png").string());
  // Undo takes back both relinks, so asset 1 is linked to a.jpg again and asset 2 is embedded. The
  // next run has no extension: a.jpg isn't in the folder and is reported, while logo.png is there
  // and is linked because missingOnly is false.
  session_.execute("edit.undo", js("{}"));
  EXPECT_EQ(status_of(2), "embedded");
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": )" + quoted(pngs) + R"(, "missingOnly": false})"),
            R"({"notFound":["a.jpg"],"relinked":1})");
  EXPECT_EQ(status_of(2), "ok");
}

TEST_F(LinksTest, RelinkFolderParameters) {
  linked(5, "five.png");
  linked(6, "six.png");
  open();
  // A folder or an extension of the wrong type counts as not given, and missingOnly by itself says
  // nothing about where to look. Parameters that aren't an object get the same answer.
  for (const char* p : {R"({"missingOnly": true})", "{}", R"({"dir": 5})", "[]", R"({"extension": null})"}) {
    EXPECT_EQ(run("links.relinkFolder", p), "invalid parameters for `links.relinkFolder`: give `dir` and/or `extension`")
        << p;
  }
  const std::vector<std::uint8_t> before = saved();
  // An empty list of assets means none of them, unlike a list left out. The command then succeeds
  // without an undo step.
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": )" + quoted(dir_) + R"(, "assets": []})"),
            R"({"notFound":[],"relinked":0})");
  EXPECT_TRUE(session_.active_doc()->history.undo.empty());
  EXPECT_TRUE(same(saved(), before));
  // Entries that aren't whole numbers are skipped without an error: "x", -1 and 6.0 drop out,
  // asset 5 remains, and so six.png isn't reported.
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": "/nowhere", "missingOnly": false, "assets": [5, "x", -1, 6.0]})"),
            R"({"notFound":["five.png"],"relinked":0})");
}

TEST_F(LinksTest, FailingRelinkKeepsEarlierOnesInOneUndoStep) {
  const fs::path a = linked(1, "a.png");
  const fs::path b = linked(2, "b.png");
  const fs::path c = linked(3, "c.png");
  open();
  const std::vector<std::uint8_t> before = saved();
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  put(other / "a.png", png(3, 3));
  put(other / "b.png", bytes_of("not a picture"));
  put(other / "c.png", png(3, 3));
  // The graphics are taken in order: asset 1 is relinked, asset 2 fails on its file, and asset 3
  // isn't reached although its file is good. The command returns the error but keeps the first
  // relink, and that must be recorded as a step or the user could not take it back.
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": )" + quoted(other) + R"(, "missingOnly": false})"),
            "invalid parameters for `links`: " + (other / "b.png").string() + ": unsupported or corrupt image");
  EXPECT_EQ(asset(1).link, (other / "a.png").string());
  EXPECT_EQ(asset(2).link, b.string());
  EXPECT_EQ(asset(3).link, c.string());
  ASSERT_EQ(session_.active_doc()->history.undo.size(), 1u);
  EXPECT_EQ(session_.active_doc()->history.undo.back().label, "Relink to Folder…");
  ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
  EXPECT_TRUE(same(saved(), before));
}

// Both links are missing and share a name, so one file answers for both. The assets stay separate,
// each with its own id and frame, and both end with the same path and the status "ok".
TEST_F(LinksTest, TwoGraphicsToOneFile) {
  add_asset(doc_, 1, "same.png", png(2, 2), "/gone/one/same.png");
  add_asset(doc_, 2, "same.png", png(2, 3), "/gone/two/same.png");
  add_item(doc_, 0, frame(101, 1, {0, 0, 2, 2}, {2, 2}));
  add_item(doc_, 0, frame(102, 2, {0, 0, 2, 2}, {2, 3}));
  open();
  put(dir_ / "same.png", png(4, 4));
  EXPECT_EQ(run("links.relinkFolder", R"({"dir": )" + quoted(dir_) + "}"), R"({"notFound":[],"relinked":2})");
  EXPECT_EQ(asset(1).link, asset(2).link);
  EXPECT_EQ(status_of(1), "ok");
  EXPECT_EQ(status_of(2), "ok");
}

// A thousand missing links repaired in one command, undone and redone.
TEST_F(LinksTest, RelinkFolderOverAThousandAssets) {
  const fs::path found = dir_ / "found";
  fs::create_directory(found);
  const std::vector<std::uint8_t> bytes = png(2, 2);
  for (std::uint64_t id = 1; id <= 1000; ++id) {
    const std::string name = "g" + std::to_string(id) + ".png";
    add_asset(doc_, id, name, bytes, "/gone/" + name);
    add_item(doc_, 0, frame(2000 + id, id, {0, 0, 2, 2}, {2, 2}));
    // Odd ids get a file and even ones don't, which makes 500 relinked and 500 not found.
    if (id % 2) put(found / name, bytes);
  }
  // The frames here run from 2001 to 3000, past the fixture's next id of 1000, so it is raised
  // above them.
  doc_.next_id = 5000;
  open();
  const std::vector<std::uint8_t> before = saved();
  const json::Value r = value("links.relinkFolder", R"({"dir": )" + quoted(found) + "}");
  EXPECT_EQ(*r.find("relinked")->as_u64(), 500u);
  EXPECT_EQ(r.find("notFound")->if_array()->size(), 500u);
  const std::vector<std::uint8_t> after = saved();
  ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
  EXPECT_TRUE(same(saved(), before));
  ASSERT_TRUE(session_.execute("edit.redo", js("{}")));
  EXPECT_TRUE(same(saved(), after));
}

// Seeded runs of link commands: a failure changes nothing unless it had relinked some graphics
// (then one undo step takes them back), undo gives back the document as it was, redo the one after.
TEST_F(LinksTest, SeededRunsWithUndoAndRedo) {
  // The document is opened once and carried through the 40 seeds, so later runs start from
  // whatever the earlier ones left. The generator's sequence is fixed by the standard, so the seed
  // and step in a failure message lead back to the same commands.
  for (std::uint64_t id = 1; id <= 4; ++id) linked(id, "f" + std::to_string(id) + ".png", 2 + id, 2);
  open();
  put(dir_ / "bad.png", bytes_of("nope"));
  const std::vector<std::string> paths = {(dir_ / "f1.png").string(), (dir_ / "bad.png").string(),
                                          (dir_ / "none.png").string(), "/dev/zero"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    for (int step = 0; step < 12; ++step) {
      // Ids run from 1 to 5 but there are four assets, so some commands meet an unknown graphic.
      const std::uint64_t a = 1 + rng() % 5;
      const std::string path = quoted(paths[rng() % paths.size()]);
      const std::string asset = std::to_string(a);
      const std::vector<std::pair<std::string, std::string>> commands = {
          {"links.relink", R"({"asset": )" + asset + R"(, "path": )" + path + "}"},
          {"links.embed", R"({"asset": )" + asset + "}"},
          {"links.update", R"({"asset": )" + asset + "}"},
          {"links.relinkFolder", R"({"dir": )" + quoted(dir_) + R"(, "missingOnly": false})"},
          {"links.goTo", R"({"asset": )" + asset + "}"},
      };
      const auto& [name, params] = commands[rng() % commands.size()];
      // About one time in three the file is rewritten with a width of 2 to 5 pixels, so links
      // become modified and links.update has something to do. It happens before `before` is taken,
      // though that holds the document and not the files.
      if (rng() % 3 == 0) put(dir_ / ("f" + asset + ".png"), png(2 + rng() % 4, 2));
      const std::vector<std::uint8_t> before = saved();
      const std::size_t steps = session_.active_doc()->history.undo.size();
      const EngineResult<json::Value> r = session_.execute(name, js(params));
      const std::vector<std::uint8_t> after = saved();
      // A longer undo history shows that the command recorded a step. It is checked apart from the
      // result because links.relinkFolder can fail and still have relinked some graphics.
      const bool stepped = session_.active_doc()->history.undo.size() > steps;
      ASSERT_TRUE(doc().check()) << "seed " << seed << " step " << step << " " << name << " " << params;
      if (!r && !stepped) {
        ASSERT_TRUE(same(after, before)) << "seed " << seed << " step " << step << " " << name;
      }
      // After undo and redo the document is again the one the command left, so the next step goes
      // on from there.
      if (stepped) {
        ASSERT_TRUE(session_.execute("edit.undo", js("{}")));
        ASSERT_TRUE(same(saved(), before)) << "seed " << seed << " step " << step << " " << name << " " << params;
        ASSERT_TRUE(session_.execute("edit.redo", js("{}")));
        ASSERT_TRUE(same(saved(), after)) << "seed " << seed << " step " << step << " " << name << " " << params;
      }
    }
  }
}

// ---- Real files ----

// PNGs and JPEGs made by ImageMagick: the status moves ok → modified → missing → ok as the file is
// changed in place, removed and relinked, and the effective resolution agrees with identify.
TEST_F(LinksTest, ImageMagickFiles) {
  // The "!" in the size makes ImageMagick ignore the proportions, so the pictures come out at
  // exactly 300 × 200 and 240 × 180.
  const struct {
    const char* name;
    const char* make;
  } files[] = {{"rose.png", "convert rose: -resize 300x200! "}, {"logo.jpg", "convert logo: -resize 240x180! "}};
  std::uint64_t id = 1;
  for (const auto& f : files) {
    const fs::path p = dir_ / f.name;
    const std::string out = shell(std::string(f.make) + "'" + p.string() + "'");
    ASSERT_TRUE(fs::exists(p)) << out;
    const std::vector<std::uint8_t> bytes = slurp(p);
    add_asset(doc_, id, f.name, bytes, p.string());
    // The frame is 108 points or 1.5 inches wide, so the rose should give 300 / 1.5 = 200 ppi and
    // the logo 240 / 1.5 = 160. The graphic's height of 1 is a filler, as the resolution is
    // measured along the width.
    add_item(doc_, 0, frame(100 + id, id, {0, 0, 108, 72}, {double(image_size(bytes)->width), 1}));
    ++id;
  }
  open();
  const json::Value rows = value("links.list", "{}");
  ASSERT_EQ(rows.if_array()->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json::Value& row = (*rows.if_array())[i];
    const fs::path p = dir_ / files[i].name;
    EXPECT_EQ(*row.find("status")->as_string(), "ok");
    const double width = std::stod(shell("identify -format %w '" + p.string() + "'"));
    const double ppi = *(*row.find("uses")->if_array())[0].find("ppi")->as_f64();
    EXPECT_EQ(ppi, std::round(width / (108.0 / 72.0))) << files[i].name;
    // One byte at offset 100 is overwritten, and conv=notrunc keeps the rest, so the file's length
    // stays the same.
    shell("printf 'X' | dd of='" + p.string() + "' bs=1 seek=100 conv=notrunc");
    EXPECT_EQ(status_of(i + 1), "modified") << files[i].name;
    const fs::path kept = dir_ / ("kept-" + std::string(files[i].name));
    fs::rename(p, kept);
    EXPECT_EQ(status_of(i + 1), "missing") << files[i].name;
    // The moved file still has the changed byte. Relinking takes in its bytes as they are now, so
    // the status is "ok" again.
    EXPECT_EQ(run("links.relink", "{\"asset\": " + std::to_string(i + 1) + ", \"path\": " + quoted(kept) + "}"),
              R"({"name":")" + kept.filename().string() + R"("})");
    EXPECT_EQ(status_of(i + 1), "ok") << files[i].name;
  }
}

}  // namespace
}  // namespace qv::linkstest
