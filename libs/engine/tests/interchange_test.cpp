// The IDML open and export commands over a stand-in reader and writer, and the lookup of packaged
// links.
#include "engine/interchange/interchange.hpp"

#include <gtest/gtest.h>

#include "engine/file/commands.hpp"
#include "file_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using cmd::interchange::packaged_link_candidates;
using test::js;

const std::string kLinkedPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";

std::vector<std::string> link_texts(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.string());
  return out;
}

TEST(PackagedLinks, CandidatesInOrder) {
  const fs::path P("P");
  const struct {
    std::string link;
    std::vector<std::string> candidates;
  } cases[] = {
      {"C:\\Work\\Job\\Links\\photo.tif", {"C:\\Work\\Job\\Links\\photo.tif", "P/Links/photo.tif", "P/photo.tif", "P/Links/photo.tif"}},
      {"/Volumes/Work/Job/Links/Sub/a.png", {"/Volumes/Work/Job/Links/Sub/a.png", "P/Links/Sub/a.png", "P/a.png", "P/Links/a.png"}},
      {"images/a.png", {"images/a.png", "P/images/a.png", "P/a.png", "P/Links/a.png"}},
      {"../a.png", {"../a.png", "P/a.png", "P/Links/a.png"}},
      {"Job/LINKS", {"Job/LINKS", "P/Job/LINKS", "P/LINKS", "P/Links/LINKS"}},
      {"Links/a.png", {"Links/a.png", "P/Links/a.png", "P/Links/a.png", "P/a.png", "P/Links/a.png"}},
      // A last component that is "..", "." or holds ":" spoils every step but the link itself.
      {"Job/Links/..", {"Job/Links/.."}},
      {"Job/.", {"Job/."}},
      {"Links/c:evil", {"Links/c:evil"}},
      {"x/../../etc/passwd", {"x/../../etc/passwd", "P/passwd", "P/Links/passwd"}},
      {"", {"", "P"}},
  };
  for (const auto& c : cases) EXPECT_EQ(link_texts(packaged_link_candidates(c.link, P)), c.candidates) << c.link;
  EXPECT_EQ(link_texts(packaged_link_candidates("images/a.png", std::nullopt)), std::vector<std::string>{"images/a.png"});
  EXPECT_EQ(packaged_link_candidates(std::string(131072, 'a'), P).size(), 4u);
  EXPECT_TRUE(packaged_link_candidates(std::string(131073, 'a'), P).empty());
  EXPECT_TRUE(packaged_link_candidates(std::string(131073, 'a'), std::nullopt).empty());
}

using Interchange = filetest::FileTest;

Document link_document(const std::vector<std::string>& links) {
  Document doc = Document::new_(NewDocument{});
  for (const std::string& link : links) {
    Asset a;
    a.id = AssetId{ids::take(doc.next_id)};
    a.link = link;
    const AssetId id = a.id;
    doc.assets.insert_or_assign(id, share(std::move(a)));
  }
  return doc;
}

std::vector<std::optional<std::string>> link_texts_of(const Document& doc) {
  std::vector<std::optional<std::string>> out;
  for (const auto& [id, asset] : doc.assets) out.push_back(asset->link);
  return out;
}

TEST_F(Interchange, ResolvesLinksThatNameNoFile) {
  const fs::path P = dir_ / "package";
  fs::create_directories(P / "Links" / "folder.png");
  filetest::put(P / "Links" / "photo.png", kLinkedPng);
  filetest::put(P / "kept.png", kLinkedPng);
  fs::create_directories(dir_ / "elsewhere");
  filetest::put(dir_ / "elsewhere" / "kept.png", kLinkedPng);
  const std::string long_link = "/x/" + std::string(131073, 'a') + "/photo.png";
  Document doc = link_document({"/Volumes/Other/Job/Links/photo.png", (dir_ / "elsewhere" / "kept.png").string(),
                                  "/Volumes/Other/folder.png", long_link});
  const Document before = doc;
  cmd::interchange::resolve_packaged_links(doc, std::nullopt);
  EXPECT_EQ(link_texts_of(doc), link_texts_of(before));
  cmd::interchange::resolve_packaged_links(doc, P);
  EXPECT_EQ(link_texts_of(doc), (std::vector<std::optional<std::string>>{
                               (P / "Links" / "photo.png").string(), (dir_ / "elsewhere" / "kept.png").string(),
                               "/Volumes/Other/folder.png", long_link}));
  // The source document's assets are shared, not changed.
  EXPECT_EQ(*link_texts_of(before)[0], "/Volumes/Other/Job/Links/photo.png");
}

TEST_F(Interchange, OpensPackagesFromAPathWithTitleLinksAndFonts) {
  auto fake = install_idml();
  const fs::path P = dir_ / "job";
  fs::create_directories(P / "Links");
  fs::create_directories(P / "Sub");
  fs::create_directories(P / "Document Fonts");
  filetest::put(P / "Document Fonts" / "broken.otf", std::string("OTTO"));
  filetest::put(P / "Links" / "photo.png", kLinkedPng);
  filetest::put(P / "notes.txt", std::string("plain text"));
  filetest::put(P / "id_rsa", std::string("-----BEGIN OPENSSH PRIVATE KEY-----"));
  filetest::put(P / "clip.mp4", std::string("any bytes of a video"));
  filetest::put(P / "brochure.idml", filetest::idml_bytes());
  fake->links = {"C:\\Work\\Job\\Links\\photo.png", "notes.txt", "Sub", "/home/me/.ssh/id_rsa", "clip.mp4",
                 "/x/" + std::string(131073, 'a')};
  fake->warnings = {"Spreads/Spread_u1.xml: listed in designmap.xml but missing from the package; its contents were not imported"};

  const json::Value r = value("file.openIdml", "{\"path\": " + quoted(P / "brochure.idml") + "}");
  EXPECT_EQ(*r.find("index"), json::Value(0));
  EXPECT_EQ(*r.find("documentFonts"), json::Value(0));
  const json::Array& warnings = *r.find("warnings")->if_array();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], json::Value(fake->warnings[0]));  // the reader's first, then the fonts'
  EXPECT_TRUE(warnings[1].as_string()->starts_with("Document Fonts: broken.otf: ")) << *warnings[1].as_string();
  EXPECT_EQ(doc_title(), "brochure");
  EXPECT_FALSE(session_.active_doc()->path);
  EXPECT_FALSE(session_.active_doc()->dirty());

  // Found in Links under its absolute path; a text file, a folder and a key the package names are not
  // brought in, their link texts kept; a video by its name is.
  const Document& doc = *session_.active_doc()->document;
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& [id, asset] : doc.assets) got.emplace_back(*asset->link, asset->has_bytes());
  const std::vector<std::pair<std::string, bool>> want = {
      {(P / "Links" / "photo.png").string(), true}, {"notes.txt", false},
      {"Sub", false},                                {"/home/me/.ssh/id_rsa", false},
      {(P / "clip.mp4").string(), true},             {fake->links[5], false}};
  EXPECT_EQ(got, want);
}

TEST_F(Interchange, OpensPackagesFromBase64) {
  auto fake = install_idml();
  const std::string b64 = cmd::file::base64_encode(filetest::idml_bytes());
  fs::create_directories(dir_ / "Links");
  filetest::put(dir_ / "Links" / "a.png", kLinkedPng);
  fake->links = {"Links/a.png"};
  const struct {
    std::string name;  // JSON
    std::string title;
  } cases[] = {{"\"brochure.idml\"", "brochure"},
               {"\"brochure.IDML\"", "brochure.IDML"},
               {"\"a.idml.idml\"", "a"},
               {"5", "From IDML"}};
  for (const auto& c : cases) {
    // With a path as well: the Base64 wins, no fonts load, links are looked for only where recorded.
    const std::string got = run("file.openIdml", "{\"base64\": \"" + b64 + "\", \"name\": " + c.name +
                                                     ", \"path\": " + quoted(dir_ / "other.idml") + "}");
    EXPECT_EQ(got.substr(0, 18), R"({"documentFonts":0)") << got;
    EXPECT_EQ(doc_title(), c.title) << c.name;
    EXPECT_FALSE(session_.active_doc()->document->assets.begin()->second->has_bytes());
  }
}

TEST_F(Interchange, OpenFailuresChangeNothing) {
  filetest::put(dir_ / "fake.idml", std::string("not a zip"));
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  const std::size_t docs = session_.docs.size();
  EXPECT_EQ(run("file.openIdml", "{\"path\": " + quoted(dir_ / "fake.idml") + "}"),
            "command `file.openIdml` is not available right now: not available yet");
  install_idml();
  const struct {
    std::string params, error;
  } cases[] = {
      {"[]", "invalid parameters for `file.openIdml`: missing `path` or `base64`"},
      {R"({"path": 5, "base64": null})", "invalid parameters for `file.openIdml`: missing `path` or `base64`"},
      {"{\"path\": " + quoted(dir_ / "none.idml") + "}", (dir_ / "none.idml").string() + ": No such file or directory"},
      {"{\"path\": " + quoted(dir_ / "fake.idml") + "}", "not an IDML package: no mimetype"},
      {R"({"base64": ""})", "not an IDML package: no mimetype"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("file.openIdml", c.params), c.error) << c.params;
    EXPECT_EQ(session_.docs.size(), docs) << c.params;
  }
}

TEST_F(Interchange, ExportsToAFileOrAsBase64) {
  EXPECT_EQ(run("file.exportIdml", "{}"), "command `file.exportIdml` is not available right now: no document open");
  EXPECT_EQ(cmd::interchange::export_idml(session_, js("{}")).error().message(), "no active document");
  ASSERT_TRUE(session_.execute("file.new", js("{}")));
  EXPECT_EQ(run("file.exportIdml", "{}"), "command `file.exportIdml` is not available right now: not available yet");
  auto fake = install_idml();
  const struct {
    std::string params, result;
    bool embedded;
  } cases[] = {
      {"{}", R"({"base64":"SURNTDE=","bytes":5,"warnings":[]})", true},
      {R"({"embedImages": false})", R"({"base64":"SURNTDA=","bytes":5,"warnings":[]})", false},
      {R"({"embedImages": "false", "path": 7})", R"({"base64":"SURNTDE=","bytes":5,"warnings":[]})", true},
      {"{\"path\": " + quoted(dir_ / "out.idml") + "}",
       "{\"bytes\":5,\"path\":" + quoted(dir_ / "out.idml") + ",\"warnings\":[]}", true},
      {"{\"path\": " + quoted(dir_ / "no" / "out.idml") + "}", (dir_ / "no" / "out.idml").string() + ": No such file or directory", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("file.exportIdml", c.params), c.result) << c.params;
    EXPECT_EQ(fake->embedded, c.embedded) << c.params;
  }
  EXPECT_EQ(filetest::slurp(dir_ / "out.idml"), (std::vector<std::uint8_t>{'I', 'D', 'M', 'L', '1'}));
  EXPECT_FALSE(session_.active_doc()->dirty());
}

}  // namespace
}  // namespace qv
