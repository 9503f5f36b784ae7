// IDML packages opened, reverted and refused through the commands with the program's own backend,
// the one every session starts with.
#include <gtest/gtest.h>

#include "base/zip.hpp"
#include "doc/story/story.hpp"
#include "engine/file/commands.hpp"
#include "engine/interchange/interchange.hpp"
#include "file_fixture.hpp"
#include "format/container.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::js;

// The parts go into the archive in list order, so callers that have a mimetype put it first. A
// failed add is reported under the part's name but does not stop the helper; finish consumes the
// writer, hence the move.
std::vector<std::uint8_t> zipped(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip::Writer w;
  for (const auto& [name, text] : parts) EXPECT_TRUE(w.add(name, text, zip::Method::deflated)) << name;
  return *std::move(w).finish();
}

// Content of the mimetype part. A package may lack that part and still be read as far as its
// spreads, as the "parents only" case shows, but a different type in it is refused.
const std::string kMime = "application/vnd.adobe.indesign-idml-package";

// Two spreads of letter pages (one, then a facing pair) in a spread part, a layer and a section in
// the designmap, and a story part the designmap lists but the package lacks.
std::vector<std::uint8_t> brochure() {
  // GeometricBounds runs top, left, bottom, right, so '0 0 792 612' gives a page 612 wide and 792
  // high; the transform's -396 moves it up by half its height.
  return zipped(
      {{"mimetype", kMime},
       {"designmap.xml",
        "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<Document xmlns:idPkg='p' Name='Brochure.indd'>"
        "<idPkg:Spread src='Spreads/Spread_a.xml'/><idPkg:Story src='Stories/Story_u1.xml'/>"
        "<Layer Self='l' Name='Art'/><Section Self='s' PageStart='p2' ContinueNumbering='false' PageNumberStart='7'/>"
        "</Document>"},
       {"Spreads/Spread_a.xml",
        "<idPkg:Spread xmlns:idPkg='p'><Spread Self='a'><Page Self='p1' GeometricBounds='0 0 792 612'"
        " ItemTransform='1 0 0 1 0 -396'/></Spread></idPkg:Spread>"}});
}

// Pasted unescaped into the expected JSON below, so this text must stay free of quotes and
// backslashes.
const std::string kMissing =
    "Stories/Story_u1.xml: listed in designmap.xml but missing from the package; its contents were not imported";

class IdmlOpen : public filetest::FileTest {
 protected:
  // The base setup runs first, so the backend assigned here is the one the tests use.
  void SetUp() override {
    FileTest::SetUp();
    session_.idml = cmd::interchange::program_backend();
  }
  // Needs an open document. The reference follows whichever document is active at the call, so a
  // test that opens another one must copy first to compare the two.
  const Document& doc() const { return *session_.active_doc()->document; }
  // Whether a command's result names the open document at `index`.
bool opened_at(const std::string& result, int index) {
  // The comma after the number keeps index 1 from matching 10 or 12. It also relies on another key
  // following "index" in the result; an error text has no such key and gives false.
  return result.find("\"index\":" + std::to_string(index) + ",") != std::string::npos;
}

// What a failed command must leave as it was.
  struct Picture {
    std::size_t docs;
    std::optional<std::size_t> active;
    // Compared by address: a command that swapped in another document would show up even with
    // equal contents.
    const Document* doc;
    bool operator==(const Picture&) const = default;
  };
  Picture picture() const {
    // With no active document the pointer is null, so two such pictures still compare equal.
    return {session_.docs.size(), session_.active, session_.active_doc() ? session_.active_doc()->document.get() : nullptr};
  }
};

TEST_F(IdmlOpen, EverySessionHasTheProgramsBackend) {
  // A session of its own, because SetUp assigns the backend to the fixture's one and would hide a
  // missing default.
  const Session fresh;
  EXPECT_EQ(fresh.idml, cmd::interchange::program_backend());
}

TEST_F(IdmlOpen, OpensPackagesByPathBytesAndName) {
  const fs::path file = dir_ / "brochure.idml";
  filetest::put(file, brochure());
  // The missing story is only a warning: the package still opens, and the exact result is compared
  // so that no further warning slips in.
  const std::string want = R"({"documentFonts":0,"index":0,"warnings":[")" + kMissing + R"("]})";
  EXPECT_EQ(run("file.openIdml", "{\"path\": " + quoted(file) + "}"), want);
  EXPECT_EQ(doc().title, "brochure");
  EXPECT_TRUE(doc().check());
  ASSERT_EQ(doc().spreads.size(), 1u);
  EXPECT_EQ(doc().spreads[0]->pages.size(), 1u);
  EXPECT_EQ(doc().spreads[0]->pages[0].width, 612);
  EXPECT_EQ(doc().layers.at(0).name, "Art");
  // Opening a package leaves the document without a path and without unsaved changes, even though
  // it came from a file.
  EXPECT_FALSE(session_.active_doc()->path);
  EXPECT_FALSE(session_.active_doc()->dirty());

  const std::string b64 = cmd::file::base64_encode(brochure());
  EXPECT_EQ(run("file.openIdml", "{\"base64\": \"" + b64 + "\"}"),
            R"({"documentFonts":0,"index":1,"warnings":[")" + kMissing + R"("]})");
  EXPECT_EQ(doc().title, "Brochure");  // the designmap's name
  // The title comes from the given name without its extension, ahead of the designmap's: "b.idml"
  // gives "b".
  EXPECT_TRUE(opened_at(run("file.openIdml", "{\"base64\": \"" + b64 + "\", \"name\": \"b.idml\"}"), 2));
  EXPECT_EQ(doc().title, "b");
  EXPECT_EQ(run("file.open", "{\"path\": " + quoted(file) + "}"), R"({"documentFonts":0,"index":3,"warnings":[")" + kMissing + R"("]})");
  // No path or name is passed here, so the bytes alone must lead to the IDML import.
  EXPECT_TRUE(opened_at(run("file.openBytes", "{\"base64\": \"" + b64 + "\"}"), 4));
  EXPECT_EQ(session_.docs.size(), 5u);
}

TEST_F(IdmlOpen, SavesAndReopensTheSame) {
  const fs::path file = dir_ / "brochure.idml";
  filetest::put(file, brochure());
  ASSERT_TRUE(opened_at(run("file.openIdml", "{\"path\": " + quoted(file) + "}"), 0));
  // Position 1 is right after the opening brace, so "bytes" must be the first key of a successful
  // result.
  ASSERT_EQ(run("file.saveAs", "{\"path\": " + quoted(dir_ / "a.quorvel") + "}").find("\"bytes\""), 1u);
  ASSERT_TRUE(opened_at(run("file.open", "{\"path\": " + quoted(dir_ / "a.quorvel") + "}"), 1));
  ASSERT_EQ(run("file.saveAs", "{\"path\": " + quoted(dir_ / "b.quorvel") + "}").find("\"bytes\""), 1u);
  const auto a = filetest::slurp(dir_ / "a.quorvel");
  // Two empty files would also compare equal below.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, filetest::slurp(dir_ / "b.quorvel"));
}

TEST_F(IdmlOpen, RevertsAPackageAsReopeningIt) {
  const fs::path file = dir_ / "brochure.idml";
  filetest::put(file, brochure());
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  DocState& d = *session_.active_doc();
  // Set by hand, since opening a package leaves the path empty and revert needs a file to read.
  d.path = file;
  // An edit for the revert to discard; if it survived, the saved bytes would differ at the end.
  ASSERT_EQ(run("frame.create", R"({"rect": [10, 10, 50, 50]})").find("\"id\""), 1u);
  EXPECT_EQ(run("file.revert", "{}"), "{\"path\":" + quoted(file) + "}");
  // Index 1 shows that the revert replaced document 0 in place instead of adding one.
  ASSERT_TRUE(opened_at(run("file.openIdml", "{\"path\": " + quoted(file) + "}"), 1));
  // Copies, so that levelling the title and creation time leaves the session's documents alone.
  Document reverted = *session_.docs[0].document;
  Document reopened = *session_.docs[1].document;
  // The title follows the open road (the file's name, or the designmap's for a revert); the rest
  // agrees, creation time apart.
  reverted.title = reopened.title;
  reverted.created = reopened.created;
  EXPECT_EQ(format::save(reverted).value(), format::save(reopened).value());
}

TEST_F(IdmlOpen, RefusesBrokenPackagesChangingNothing) {
  // An open document gives each refused command something it could wrongly replace.
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const auto designmap = [](std::string body) {
    return "<Document xmlns:idPkg='p'>" + body + "</Document>";
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // Matched as a prefix: "broken part" ends after the colon, leaving the XML parser's wording
    // free. With "no spreads" the import's warnings follow in parentheses.
    std::string error;
  } cases[] = {
      {"no spreads", zipped({{"mimetype", kMime}, {"designmap.xml", designmap("<idPkg:Story src='S.xml'/>")}}),
       "invalid IDML document: document has no spreads (S.xml: listed in designmap.xml but missing from the package; its "
       "contents were not imported)"},
      {"parents only", zipped({{"designmap.xml", designmap("<MasterSpread><Page/></MasterSpread>")}}),
       "invalid IDML document: document has no spreads"},
      {"wrong type", zipped({{"mimetype", "text/plain"}, {"designmap.xml", designmap("")}}),
       "not an IDML package: unexpected mimetype `text/plain`"},
      {"broken part",
       zipped({{"mimetype", kMime}, {"designmap.xml", designmap("<idPkg:Spread src='Spreads/a.xml'/>")}, {"Spreads/a.xml", "<a><b></a>"}}),
       "IDML part Spreads/a.xml: "},
      {"no designmap", zipped({{"mimetype", kMime}}), "not an IDML package: missing designmap.xml"},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, so one failure does not spread to the next comparison.
    const Picture before = picture();
    const fs::path file = dir_ / (std::string(c.name) + ".idml");
    filetest::put(file, c.bytes);
    for (const std::string& params :
         {"{\"path\": " + quoted(file) + "}", "{\"base64\": \"" + cmd::file::base64_encode(c.bytes) + "\"}"}) {
      const std::string got = run("file.openIdml", params);
      EXPECT_TRUE(got.starts_with(c.error)) << c.name << ": " << got;
      EXPECT_EQ(picture(), before) << c.name;
    }
    EXPECT_TRUE(run("file.open", "{\"path\": " + quoted(file) + "}").starts_with(c.error)) << c.name;
    EXPECT_EQ(picture(), before) << c.name;
  }
  EXPECT_EQ(run("file.openIdml", R"({"base64": "bm90IGEgemlw"})").find("not an IDML package: "), 0u);
}

TEST_F(IdmlOpen, ExportsAPackageThatOpensAgain) {
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  ASSERT_TRUE(session_.execute("frame.create", js(R"({"rect": [36, 36, 300, 200], "content": "text", "text": "One\nTwo"})")));
  // A copy, because the reopened package becomes the active document.
  const Document before = doc();
  const fs::path file = dir_ / "round.idml";
  const std::string written = run("file.exportIdml", "{\"path\": " + quoted(file) + "}");
  EXPECT_TRUE(written.starts_with("{\"bytes\":")) << written;
  // Without a path the same bytes come back in Base64.
  const auto inline_ = session_.execute("file.exportIdml", js("{}"));
  ASSERT_TRUE(inline_);
  // The two exports are separate runs, so this also requires that exporting the same document
  // twice gives identical bytes.
  EXPECT_EQ(cmd::file::base64_decode(*inline_->find("base64")->as_string()), filetest::slurp(file));

  EXPECT_TRUE(opened_at(run("file.openIdml", "{\"path\": " + quoted(file) + "}"), 1));
  const Document& after = doc();
  EXPECT_EQ(after.title, "round");
  ASSERT_EQ(after.spreads.size(), before.spreads.size());
  ASSERT_EQ(after.stories.size(), 1u);
  // The JSON escape became a real line break on creation, and it must survive export and import
  // within a single story.
  EXPECT_EQ(after.stories.begin()->second->text.get(), "One\nTwo");
}

}  // namespace
}  // namespace qv
