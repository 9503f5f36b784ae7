// Linked data files across saves and opens: the relative path a save records, the file found again
// after its folder moved (with mv), reopened and reverted documents noticing a changed file, relative
// document and source paths, and sources that name FIFOs, dangling links and overlong paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "doc/new_document.hpp"
#include "engine/datamerge/datamerge.hpp"
#include "engine/datamerge/parse.hpp"
#include "engine/file/bytes.hpp"
#include "file_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace dm = cmd::datamerge;
using test::js;

constexpr const char* kLinkedCsv = "/usr/share/distro-info/debian.csv";

DataSource source_at(std::optional<std::string> path, std::optional<std::string> relative = std::nullopt) {
  DataSource s;
  s.id = 7;
  s.name = "debian.csv";
  s.path = std::move(path);
  s.relative_path = std::move(relative);
  s.fields = {{"version", DataFieldKind::text}, {"codename", DataFieldKind::text}};
  s.rows = {{"12", "Bookworm"}};
  if (s.path) s.fingerprint = dm::parse::fingerprint_of(*s.path);
  return s;
}

Document document_with(std::vector<DataSource> sources) {
  Document doc = Document::new_(NewDocument{});
  doc.data_merge.sources = std::move(sources);
  return doc;
}

const char* status_name(SourceStatus s) {
  switch (s) {
    case SourceStatus::ok: return "ok";
    case SourceStatus::missing: return "missing";
    case SourceStatus::modified: return "modified";
  }
  return "?";
}

// The current folder for the life of a test, put back after.
class InFolder {
 public:
  explicit InFolder(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(old_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path old_;
};

class DataLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = filetest::scratch() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    session_.prefs.smart_text_reflow = false;
  }
  std::string run(std::string_view name, std::string_view params) {
    const EngineResult<json::Value> r = session_.execute(name, js(params));
    return r ? json::to_compact(*r).value() : r.error().message();
  }
  const DataSource& first_source() const { return session_.active_doc()->document->data_merge.sources.front(); }

  fs::path dir_;
  Session session_;
};

// A document saved beside a copy of debian.csv records the relative path; moved with its folder it
// opens with the file found there, ok; the file grown by a byte then reads as modified on reopening
// and on reverting.
TEST_F(DataLinks, SavedBesideItsDataAndMovedWithItsFolder) {
  fs::create_directories(dir_ / "p" / "data");
  const fs::path csv = dir_ / "p" / "data" / "debian.csv";
  fs::copy_file(kLinkedCsv, csv);
  session_.add_document(DocState(document_with({source_at(csv.string())}), std::nullopt));
  const std::string saved = (dir_ / "p" / "doc.quorvel").string();
  const std::string answer = run("file.save", R"({"path": ")" + saved + R"("})");
  ASSERT_EQ(answer, R"({"bytes":)" + std::to_string(fs::file_size(saved)) + R"(,"path":")" + saved + R"("})");
  EXPECT_EQ(first_source().relative_path, "data/debian.csv");
  const auto on_disk = cmd::file::from_bytes(filetest::slurp(saved));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(on_disk->data_merge.sources.front().relative_path, "data/debian.csv");

  ASSERT_EQ(filetest::shell("mv '" + (dir_ / "p").string() + "' '" + (dir_ / "q").string() + "'"), "");
  const fs::path moved = dir_ / "q" / "data" / "debian.csv";
  ASSERT_TRUE(session_.execute("file.open", js(R"({"path": ")" + (dir_ / "q" / "doc.quorvel").string() + R"("})")));
  EXPECT_EQ(first_source().path, moved.string());
  EXPECT_EQ(first_source().relative_path, "data/debian.csv");
  EXPECT_EQ(first_source().fingerprint, dm::parse::fingerprint_of(moved));
  EXPECT_STREQ(status_name(first_source().status), "ok");
  EXPECT_FALSE(session_.active_doc()->dirty());

  // Saved again where it is now, grown by a byte, reopened and reverted: modified each time.
  ASSERT_TRUE(session_.execute("file.save", js("{}")));
  ASSERT_EQ(filetest::shell("printf '\\n' >> '" + moved.string() + "'"), "");
  ASSERT_TRUE(session_.execute("file.open", js(R"({"path": ")" + (dir_ / "q" / "doc.quorvel").string() + R"("})")));
  EXPECT_STREQ(status_name(first_source().status), "modified");
  EXPECT_EQ(first_source().path, moved.string());  // found where it was: path and fingerprint stay
  DocState& d = *session_.active_doc();
  Document changed = *d.document;
  changed.data_merge.sources.front().status = SourceStatus::ok;
  d.document = std::make_shared<const Document>(std::move(changed));
  ASSERT_TRUE(session_.execute("file.revert", js("{}")));
  EXPECT_STREQ(status_name(first_source().status), "modified");
}

// The save and open steps one case at a time on documents in memory.
TEST_F(DataLinks, EdgeCases) {
  const fs::path csv = dir_ / "list.csv";
  fs::copy_file(kLinkedCsv, csv);
  const fs::path fifo = dir_ / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path dangling = dir_ / "dangling.csv";
  fs::create_symlink(dir_ / "nowhere.csv", dangling);
  const std::string long_path = (dir_ / std::string(4096, 'n')).string();
  const std::string gone = (dir_ / "gone.csv").string();

  struct Case {
    const char* what;
    DataSource source;
    std::optional<fs::path> opened_from;  // none: opened from bytes
    const char* status;
    std::optional<std::string> path;
  };
  DataSource moved_away = source_at(gone, "list.csv");
  DataSource no_path = source_at(std::nullopt, "nothing-here.csv");
  no_path.status = SourceStatus::modified;
  DataSource changed = source_at(csv.string());
  changed.fingerprint->size += 1;
  const Case cases[] = {
      {"found where it was", source_at(csv.string()), dir_ / "doc.quorvel", "ok", csv.string()},
      {"changed since", changed, dir_ / "doc.quorvel", "modified", csv.string()},
      {"found by its relative path", moved_away, dir_ / "doc.quorvel", "ok", csv.string()},
      {"from bytes: the relative path is not tried", moved_away, std::nullopt, "missing", gone},
      {"document at the root: no folder to try", moved_away, fs::path("/"), "missing", gone},
      {"no path: the status stays", no_path, dir_ / "doc.quorvel", "modified", std::nullopt},
      {"a folder is no data file", source_at(dir_.string()), dir_ / "doc.quorvel", "missing", dir_.string()},
      {"a FIFO", source_at(fifo.string()), dir_ / "doc.quorvel", "missing", fifo.string()},
      {"a dangling link", source_at(dangling.string()), dir_ / "doc.quorvel", "missing", dangling.string()},
      {"a path of 4 KiB", source_at(long_path, long_path), dir_ / "doc.quorvel", "missing", long_path},
  };
  for (const Case& c : cases) {
    Document doc = document_with({c.source});
    dm::resolve_sources_on_open(doc, c.opened_from);
    const DataSource& s = doc.data_merge.sources.front();
    EXPECT_STREQ(status_name(s.status), c.status) << c.what;
    EXPECT_EQ(s.path, c.path) << c.what;
  }

  // Saving under a name without a folder part, or at the root, leaves the relative paths alone.
  for (const char* name : {"doc.quorvel", "/"}) {
    Document doc = document_with({source_at(csv.string(), "old/list.csv"), source_at(std::nullopt, "kept.csv")});
    dm::refresh_relative_paths(doc, name);
    EXPECT_EQ(doc.data_merge.sources[0].relative_path, "old/list.csv") << name;
    EXPECT_EQ(doc.data_merge.sources[1].relative_path, "kept.csv") << name;
  }
  // A source without a path keeps its relative path on any save.
  Document doc = document_with({source_at(std::nullopt, "kept.csv"), source_at(csv.string())});
  dm::refresh_relative_paths(doc, dir_ / "sub" / "doc.quorvel");
  EXPECT_EQ(doc.data_merge.sources[0].relative_path, "kept.csv");
  EXPECT_EQ(doc.data_merge.sources[1].relative_path, "../list.csv");
}

// Relative names are taken from the current folder before paths are compared: a document saved as
// "sub/doc.quorvel" records a relative path that leads from its folder to the source, where comparing
// "sub" with "/..." part by part would give "..//...", which names another file.
TEST_F(DataLinks, RelativeNamesAreMadeAbsoluteFirst) {
  fs::create_directories(dir_ / "sub");
  fs::create_directories(dir_ / "data");
  const fs::path csv = dir_ / "data" / "list.csv";
  fs::copy_file(kLinkedCsv, csv);
  const InFolder here(dir_);

  Document doc = document_with({source_at(csv.string()), source_at("data/list.csv")});
  dm::refresh_relative_paths(doc, "sub/doc.quorvel");
  EXPECT_EQ(doc.data_merge.sources[0].relative_path, "../data/list.csv");
  EXPECT_EQ(doc.data_merge.sources[1].relative_path, "../data/list.csv");
  EXPECT_EQ(dm::parse::relative_between("sub", csv), "..//" + csv.relative_path().string());  // what it avoids

  // Opened through a relative name after the file moved: found from the document's folder, and
  // recorded absolute.
  Document opened = document_with({source_at((dir_ / "elsewhere.csv").string(), "../data/list.csv")});
  dm::resolve_sources_on_open(opened, fs::path("sub/doc.quorvel"));
  EXPECT_EQ(opened.data_merge.sources[0].path, csv.string());
  EXPECT_STREQ(status_name(opened.data_merge.sources[0].status), "ok");
  EXPECT_EQ(opened.data_merge.sources[0].relative_path, "../data/list.csv");
  // A bare document name: the relative path is tried from the current folder.
  Document bare = document_with({source_at((dir_ / "elsewhere.csv").string(), "data/list.csv")});
  dm::resolve_sources_on_open(bare, fs::path("doc.quorvel"));
  EXPECT_EQ(bare.data_merge.sources[0].path, csv.string());
}

// A merge's status goes onto the first source without an undo step; the same status changes nothing,
// not even the revision.
TEST_F(DataLinks, RememberedStatusIsNoEdit) {
  dm::remember_source_status(session_, SourceStatus::missing);  // no document: nothing
  session_.add_document(DocState(document_with({source_at(std::nullopt), source_at(std::nullopt)}), std::nullopt));
  DocState& d = *session_.active_doc();
  const DocPtr before = d.document;
  const std::uint64_t revision = d.revision;
  dm::remember_source_status(session_, SourceStatus::ok);
  EXPECT_EQ(d.document, before);
  EXPECT_EQ(d.revision, revision);
  dm::remember_source_status(session_, SourceStatus::modified);
  EXPECT_NE(d.document, before);
  EXPECT_EQ(d.revision, revision + 1);
  EXPECT_STREQ(status_name(d.document->data_merge.sources[0].status), "modified");
  EXPECT_STREQ(status_name(d.document->data_merge.sources[1].status), "ok");
  EXPECT_TRUE(d.history.undo.empty());
  EXPECT_EQ(before->data_merge.sources[0].status, SourceStatus::ok);  // the old document is untouched
}

}  // namespace
}  // namespace qv
