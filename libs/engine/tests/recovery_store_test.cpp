/*
 * Runs the recovery store against a real temporary folder: it saves changed documents as pairs of
 * files named by uid, lists them, reads them back and checks that closing a document removes them.
 * Many tests share one path: add() puts a document into session_, a save writes its entry, and the
 * small store_ helpers then inspect names, modes and contents on disk. The state that ties saving
 * to closing is a document's recovery_saves, a list of folder and uid pairs saying which entries
 * that document answers for. Other tests call the lower layers directly, and the last one traces
 * the system calls of a separate program to check their order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/std_regex.hpp"
#include "engine/file/bytes.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"
#include "engine/tests/engine_fixture.hpp"
#include "test/source_dir.hpp"

namespace qv::recovery_store_test {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards, and a session over the test commands.
class RecoveryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The pid separates test processes running at the same time, and the random number separates
    // the tests within one process.
    base_ = fs::temp_directory_path() / ("qv-recovery-store-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(rd()));
    fs::create_directories(base_);
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(base_, ec);
  }

  // Adds a document titled `title`; with `dirty` its saved state differs from its current one.
  std::size_t add(const std::string& title, bool dirty, std::optional<fs::path> path = std::nullopt) {
    Document doc = test::pages_document(1);
    doc.next_id = 200;  // past the item ids, as a stored document must be
    doc.title = title;
    DocState state(doc, std::move(path));
    // The saved copy has the same content as the current document and differs only in being
    // another object, so the tests rely on a change being told by identity, not by comparing
    // contents. The constructor above was given doc by name, which leaves it whole for this move.
    if (dirty) state.saved = std::make_shared<const Document>(std::move(doc));
    return session_.add_document(std::move(state));
  }

  fs::path base_;
  Session session_{test::test_registry()};
};

// An absent file reads as a marker text, so a comparison fails with a readable message instead of
// reaching into an empty optional.
std::string store_text(const fs::path& p) { return test::read_file(p).value_or("<missing>"); }

void store_put(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

unsigned store_mode(const fs::path& p) {
  struct stat st {};
  // lstat reports on a symlink itself, not its target. The failure value has bits above 07777, so
  // it can't equal a real masked mode.
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

std::vector<std::string> store_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting lets callers compare against a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

std::string title_in_entry(const fs::path& file) {
  const std::string bytes = store_text(file);
  auto doc = cmd::file::from_bytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // A refused file yields its error in angle brackets, so a failed title check also shows why the
  // entry could not be read.
  return doc ? doc->title : "<" + doc.error().message() + ">";
}

// save_tracked as an assertion that says why the save was refused.
::testing::AssertionResult store_saved(Session& session, const fs::path& dir) {
  const auto saved = recovery::save_tracked(session, dir);
  if (saved) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << saved.error().message();
}

TEST_F(RecoveryStore, SavesChangedDocumentsAndDiscardsTheOthers) {
  const fs::path dir = base_ / "r";
  add("clean", false);
  add("changed", true);
  const std::uint64_t clean = session_.docs[0].uid, changed = session_.docs[1].uid;
  // An old entry of the clean document goes.
  fs::create_directories(dir);
  store_put(recovery::files(dir, clean).first, "old");
  store_put(recovery::files(dir, clean).second, "{}");

  ::umask(077);
  // Under umask 077 an ordinary 0666 create would come out as 0600 anyway. The second save below
  // runs under 022, where it would give 0644, so that is the check which shows the mode does not
  // depend on the umask.
  const auto saved = recovery::save_tracked(session_, dir);
  ::umask(022);
  ASSERT_TRUE(saved) << saved.error().message();
  // The result counts documents written, here one of two; the discarded entry of the clean
  // document is not counted.
  EXPECT_EQ(*saved, 1u);
  const auto [doc_file, meta_file] = recovery::files(dir, changed);
  // Both files share the uid as stem, so the sort puts the .json file ahead of the .quorvel one.
  EXPECT_EQ(store_names(dir), (std::vector<std::string>{meta_file.filename(), doc_file.filename()}));
  EXPECT_EQ(title_in_entry(doc_file), "changed");
  EXPECT_EQ(store_mode(doc_file), 0600u);
  EXPECT_EQ(store_mode(meta_file), 0600u);
  EXPECT_TRUE(qv::test::regex_match(store_text(meta_file), qv::test::Regex(R"(\{"path":null,"saved":[1-9][0-9]*,"title":"changed"\})")))
      << store_text(meta_file);
  EXPECT_EQ(session_.docs[1].recovery_saves, (std::vector<std::pair<fs::path, std::uint64_t>>{{dir, changed}}));
  EXPECT_TRUE(session_.docs[0].recovery_saves.empty());

  // Saved again into the same folder (spelled differently), the entry is rewritten, not listed twice.
  session_.docs[1].saved = std::make_shared<const Document>(*session_.docs[1].document);
  // The previous content becomes the saved state and a different document the current one. Its
  // title, "Untitled", is what proves below that the entry was rewritten.
  session_.docs[1].document = std::make_shared<const Document>(test::pages_document(2, false));
  ASSERT_TRUE(store_saved(session_, base_ / "r/./"));
  EXPECT_EQ(session_.docs[1].recovery_saves.size(), 1u);
  EXPECT_EQ(title_in_entry(doc_file), "Untitled");
  EXPECT_EQ(store_mode(doc_file), 0600u);  // under umask 022 too
}

TEST_F(RecoveryStore, MetadataNamesThePathWhenItIsText) {
  struct Case {
    std::optional<fs::path> path;
    std::string form;
  };
  // Without a path the title is the document's own, "T"; with one it is the file name. The last
  // form is an ordinary literal because a raw string would not turn the \x escapes into bytes.
  const std::vector<Case> cases = {
      {std::nullopt, R"(\{"path":null,"saved":42,"title":"T"\})"},
      {fs::path("/docs/Brochure.quorvel"), R"(\{"path":"/docs/Brochure.quorvel","saved":42,"title":"Brochure.quorvel"\})"},
      // Not UTF-8: no text names this file, so none is written; the title shows U+FFFD.
      {fs::path("/docs/caf\xe9.quorvel"), "\\{\"path\":null,\"saved\":42,\"title\":\"caf\xef\xbf\xbd.quorvel\"\\}"},
  };
  for (const Case& c : cases) {
    Document doc;
    doc.title = "T";
    const DocState state(doc, c.path);
    const std::string text = recovery::metadata_text(state, 42);
    EXPECT_TRUE(qv::test::regex_match(text, qv::test::Regex(c.form))) << text;
    // The text must also parse back as JSON, including the case whose path was not valid UTF-8.
    EXPECT_EQ(json::Value(recovery::read_metadata(text)).find("saved")->as_i64(), 42);
  }
}

TEST_F(RecoveryStore, SixteenFoldersPerDocumentAtMost) {
  add("busy", true);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(store_saved(session_, base_ / std::to_string(i)));
  // Folders 0 to 15 fill the sixteen places, so this seventeenth is the first to be refused.
  const auto refused = recovery::save_tracked(session_, base_ / "16");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "too many recovery checkpoints; save or close the document before choosing another recovery folder");
  // The limit is checked before the folder is made, so a refusal leaves nothing on disk.
  EXPECT_FALSE(fs::exists(base_ / "16"));
  // Folder 7 is already on the list and needs no new place, so saving there still works at the
  // limit.
  EXPECT_TRUE(recovery::save_tracked(session_, base_ / "7"));
  EXPECT_EQ(session_.docs[0].recovery_saves.size(), 16u);

  // Closing removes the entry from every one of them.
  session_.close_document(0);
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(fs::is_empty(base_ / std::to_string(i))) << i;
}

TEST_F(RecoveryStore, EntryOfADataMergePreviewHoldsTheDocumentBeforeIt) {
  add("before preview", true);
  DocState& d = session_.docs[0];
  Document shown = *d.document;
  shown.title = "preview";
  d.merge_preview = true;
  // During a preview the real document sits in merge_kept while document holds the generated one.
  // A save that took document would make recovery bring back the preview.
  d.merge_kept = d.document;
  d.document = std::make_shared<const Document>(std::move(shown));
  ASSERT_TRUE(store_saved(session_, base_));
  EXPECT_EQ(title_in_entry(recovery::files(base_, d.uid).first), "before preview");
}

TEST_F(RecoveryStore, ListReadsNumberedEntriesOnly) {
  const fs::path dir = base_;
  // Seven of these names count: 5, +5 and 05 all mean uid 5, then 7, 8, 9 and the largest 64-bit
  // value. One more than that value overflows and is dropped, and 12.json has no document file
  // beside it.
  for (const char* name : {"5.quorvel", "x.quorvel", "5.QUORVEL", "-5.quorvel", "+5.quorvel", "05.quorvel",
                           "7.quorvel", "8.quorvel", "9.quorvel", ".quorvel", "+.quorvel", "12.json",
                           "18446744073709551616.quorvel", "18446744073709551615.quorvel"})
    store_put(dir / name, "bytes");
  store_put(dir / "7.json", R"({"title":"Seven","extra":[1,2],"path":"/a"})");
  // Valid JSON but not an object, so the entry is listed with empty metadata.
  store_put(dir / "8.json", "[1,2]");
  store_put(dir / "9.json", std::string(200, '[') + std::string(200, ']'));  // deeper than JSON may go
  // Metadata is matched by the exact stem, not by the number: this belongs to 05.quorvel and not
  // to 5.quorvel, which is why one of the three entries for uid 5 carries it.
  store_put(dir / "05.json", R"({"title":"oh-five"})");
  ASSERT_EQ(::mkfifo((dir / "+5.json").c_str(), 0600), 0);  // a pipe: read as nothing, never waited on

  const auto entries = recovery::list(dir);
  std::vector<std::uint64_t> uids;
  std::size_t oh_five = 0;
  for (const auto& e : entries) {
    uids.push_back(e.uid);
    if (e.uid == 5 && !e.metadata.empty()) {
      ++oh_five;
      EXPECT_EQ(json::Value(e.metadata).find("title")->as_string(), "oh-five");
    }
  }
  // The entries come back ordered by uid, whatever order the folder yields them in. The indexes
  // used below depend on this: three fives come first, so 7 is at 3, 8 at 4 and 9 at 5.
  EXPECT_EQ(uids, (std::vector<std::uint64_t>{5, 5, 5, 7, 8, 9, 18446744073709551615ull}));
  EXPECT_EQ(oh_five, 1u);
  const json::Value seven(entries[3].metadata);
  EXPECT_EQ(seven.find("title")->as_string(), "Seven");
  ASSERT_NE(seven.find("extra"), nullptr);  // other keys are carried along
  EXPECT_TRUE(entries[4].metadata.empty());
  EXPECT_TRUE(entries[5].metadata.empty());

  store_put(base_ / "plain", "x");
  EXPECT_TRUE(recovery::list(base_ / "plain").empty());
  EXPECT_TRUE(recovery::list(base_ / "missing").empty());
  // The link leads to a folder full of entries, so an empty result shows that the link itself is
  // not followed.
  fs::create_directory_symlink(dir, base_ / "link");
  EXPECT_TRUE(recovery::list(base_ / "link").empty());
}

TEST_F(RecoveryStore, StemsAndNames) {
  struct Case {
    std::string_view name;
    std::optional<std::uint64_t> uid;
  };
  // One leading plus and leading zeros are accepted; a second plus, a minus or a space is not.
  // Since 0 is a valid uid, a name that doesn't fit has to give an empty optional and not zero.
  const Case cases[] = {{"5.quorvel", 5},   {"+5.quorvel", 5},  {"05.quorvel", 5},   {"007.quorvel", 7},
                        {"-5.quorvel", {}}, {"x.quorvel", {}},  {"5.QUORVEL", {}},   {".quorvel", {}},
                        {"++5.quorvel", {}}, {"5.json", {}},    {"5.quorvel.tmp", {}}, {"a.5.quorvel", {}},
                        {"5 .quorvel", {}}, {"0.quorvel", 0}};
  for (const Case& c : cases) EXPECT_EQ(recovery::entry_name_uid(c.name, "quorvel"), c.uid) << c.name;
}

TEST_F(RecoveryStore, ClosingRemovesEveryEntryUnlessAnotherDocumentAnswersForIt) {
  const fs::path run = base_ / "run", other = base_ / "other";
  session_.recovery_dir = run;
  add("a", true);
  add("b", true);
  ASSERT_TRUE(store_saved(session_, run));
  ASSERT_TRUE(store_saved(session_, other));
  const std::uint64_t a = session_.docs[0].uid;
  // b also answers for a's entry in `other` (as a reopened document does).
  session_.docs[1].recovery_saves.emplace_back(other, a);
  session_.close_document(0);
  EXPECT_FALSE(fs::exists(recovery::files(run, a).first));
  EXPECT_TRUE(fs::exists(recovery::files(other, a).first));
  // b has moved to index 0. Closing it removes its own entries and the one it took over from a.
  session_.close_document(0);
  EXPECT_TRUE(fs::is_empty(run));
  EXPECT_TRUE(fs::is_empty(other));
}

TEST_F(RecoveryStore, ReusingTheFolderOfARecoveredDocumentIsRefused) {
  add("first", true);
  add("recovered", true);
  // The recovered document now answers for the very file that saving "first" into this folder
  // would overwrite.
  session_.docs[1].recovery_saves.emplace_back(base_, session_.docs[0].uid);
  const auto refused = recovery::save_tracked(session_, base_ / ".");
  ASSERT_FALSE(refused);
  // The second "recovered" in this message is the document's title.
  EXPECT_EQ(refused.error().message(), "save or close recovered document recovered before reusing its recovery folder");
  EXPECT_TRUE(fs::is_empty(base_));
}

TEST_F(RecoveryStore, PublishFailuresLeaveNoTemporaryFile) {
  const fs::path dir = base_;
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  store_put(dir / "taken", "old");
  // The last argument says whether an existing file may be replaced; with false the old content
  // must survive.
  auto r = recovery::publish_recovery_file(dir / "taken", bytes, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), (dir / "taken").string() + ": File exists");
  EXPECT_EQ(store_text(dir / "taken"), "old");
  fs::create_directory(dir / "folder");
  store_put(dir / "folder/inside", "x");
  r = recovery::publish_recovery_file(dir / "folder", bytes, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), (dir / "folder").string() + ": Is a directory");
  // Comparing the whole listing, and not just the two targets, is what would reveal a leftover
  // temporary file.
  EXPECT_EQ(store_names(dir), (std::vector<std::string>{"folder", "taken"}));

  r = recovery::publish_recovery_file("entry.quorvel", bytes, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "entry.quorvel has no parent folder");
  r = recovery::publish_recovery_file(dir / "taken" / "x", bytes, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), (dir / "taken").string() + " is not a directory");

  ASSERT_TRUE(recovery::publish_recovery_file(dir / "fresh", bytes, false));
  ASSERT_TRUE(recovery::publish_recovery_file(dir / "taken", bytes, true));
  EXPECT_EQ(store_text(dir / "taken"), "new");
  EXPECT_EQ(store_names(dir), (std::vector<std::string>{"folder", "fresh", "taken"}));
}

TEST_F(RecoveryStore, EntryFilesThatAreNotRegularAreNotRead) {
  ASSERT_EQ(::mkfifo((base_ / "pipe").c_str(), 0600), 0);
  store_put(base_ / "file", "abc");
  fs::create_symlink(base_ / "file", base_ / "link");
  EXPECT_EQ(recovery::read_entry_file(base_ / "pipe", 100).error().message, "not a regular file");
  // The target is a regular file well within the limit, so being a symlink is the one reason left
  // to refuse it.
  EXPECT_FALSE(recovery::read_entry_file(base_ / "link", 100));
  EXPECT_FALSE(recovery::read_entry_file(base_, 100));
  // The file holds 3 bytes: a limit of 2 refuses it and a limit of 3 accepts it, so the limit is
  // inclusive.
  EXPECT_EQ(recovery::read_entry_file(base_ / "file", 2).error().message, "file too large");
  EXPECT_EQ(recovery::read_entry_file(base_ / "file", 3)->size(), 3u);
}

TEST_F(RecoveryStore, FatalFaultSavesEveryChangedDocumentIntoTheRunFolder) {
  const auto run = recovery::run_dir(base_ / "root");
  ASSERT_TRUE(run) << run.error().message();
  session_.recovery_dir = *run;
  add("crashing", false);
  const auto r = session_.execute("test.editThenThrow", test::js(R"({"text":"!"})"));
  ASSERT_FALSE(r);
  // The document was put back as it was, which is its saved state: nothing to keep.
  EXPECT_EQ(store_names(*run), (std::vector<std::string>{"lock"}));
  // A lasting edit makes the document differ from its saved state, so the next fault has something
  // to write.
  ASSERT_TRUE(session_.execute("test.edit", test::js(R"({"text":" edited"})")));
  ASSERT_FALSE(session_.execute("test.editThenThrow", test::js(R"({"text":"!"})")));
  const std::uint64_t uid = session_.docs[0].uid;
  EXPECT_EQ(title_in_entry(recovery::files(*run, uid).first), session_.docs[0].document->title);
  EXPECT_TRUE(session_.docs[0].recovery_saves.empty());  // that save keeps no books
  // With recovery_saves empty, the entry can be found only through the session's recovery_dir, so
  // closing has to look there as well.
  session_.close_document(0);
  EXPECT_EQ(store_names(*run), (std::vector<std::string>{"lock"}));
}

TEST_F(RecoveryStore, FromBytesReadsNativeFilesAndWordsTheReadersErrors) {
  Document doc = test::pages_document(2, false);
  doc.title = "round trip";
  const std::vector<std::uint8_t> bytes = cmd::file::to_bytes(doc).value();
  const auto back = cmd::file::from_bytes(bytes);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->title, "round trip");
  EXPECT_EQ(qv::page_count(*back), 2u);

  const std::string junk = "plain text, not a document";
  const auto refused = cmd::file::from_bytes(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, EngineError::Kind::Doc);
  EXPECT_TRUE(refused.error().message().starts_with("not a Vantrel Design document: ")) << refused.error().message();
  EXPECT_FALSE(cmd::file::from_bytes(std::span(bytes.data(), bytes.size() / 2)));  // a cut archive
}

// Under strace: each entry file is written to a temporary file, flushed, renamed into place, and the
// folder flushed, in that order; the run lock is a flock.
TEST_F(RecoveryStore, WritesFlushesRenamesThenFlushesTheFolder) {
  // Tracing may be missing or forbidden on a machine, so a trial run on a trivial command decides
  // whether to skip.
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const fs::path log = base_ / "strace.log";
  // Leak detection is switched off because LeakSanitizer does not work under ptrace, which strace
  // uses. The -f flag also follows child processes and threads.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,fsync,rename,renameat2,flock -o '" +
                              log.string() + "' '" + QV_RECOVERY_PROBE + "' --save '" + (base_ / "root").string() +
                              "' 1 > '" + (base_ / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string run = store_text(base_ / "out");
  // The probe prints the path of its run folder; the trailing newline must go before the path is
  // built into the patterns.
  run.erase(run.find_last_not_of('\n') + 1);
  const std::string trace = store_text(log);
  // LOCK_NB makes a second holder fail at once instead of waiting for the lock.
  EXPECT_TRUE(qv::test::regex_search(trace, qv::test::Regex("flock\\(\\d+, LOCK_EX\\|LOCK_NB\\) += 0"))) << trace;

  // The same log is scanned once per file of the entry, from its start each time.
  for (const std::string ext : {"quorvel", "json"}) {
    const qv::test::Regex open_temp("openat\\(AT_FDCWD, \"" + run +
                               "/(\\.quorvel-recovery-[A-Za-z0-9]{6}\\.tmp)\", [^)]*O_CREAT[^)]*O_EXCL[^)]*\\) = (\\d+)");
    std::istringstream lines(trace);
    // A step looks only at lines after the one that completed the step before it, so reaching DONE
    // proves the order and not just that the calls happened.
    enum Step { OPEN_TEMP, FSYNC_TEMP, RENAME, OPEN_FOLDER, FSYNC_FOLDER, DONE } step = OPEN_TEMP;
    std::string temp, fd, folder_fd;
    for (std::string line; step != DONE && std::getline(lines, line);) {
      qv::test::Match m;
      switch (step) {
        case OPEN_TEMP:
          if (qv::test::regex_search(line, m, open_temp)) {
            temp = m[1], fd = m[2];
            step = FSYNC_TEMP;
          }
          break;
        case FSYNC_TEMP:
          // The descriptor must be the one the temporary file was opened with. Renaming before
          // this flush could leave the final name on incomplete data after a crash.
          if (qv::test::regex_search(line, m, qv::test::Regex("fsync\\((\\d+)\\) += 0")) && m[1] == fd) step = RENAME;
          EXPECT_EQ(line.find("rename"), std::string::npos) << "rename before the flush: " << line;
          break;
        case RENAME:
          // When looking for 1.json, for example, a temporary file renamed to 1.quorvel doesn't
          // match here, and the branch below starts over with the next temporary file.
          if (line.find("rename(\"" + run + "/" + temp + "\", \"" + run + "/1." + ext + "\") = 0") != std::string::npos)
            step = OPEN_FOLDER;
          else if (line.find("rename(\"" + run + "/" + temp) != std::string::npos)
            step = OPEN_TEMP;  // the other file's write: look at the next one
          break;
        case OPEN_FOLDER:
          // The rename is an entry in the folder, so it is certain to last only once the folder
          // itself is flushed; its descriptor is kept for matching that fsync.
          if (qv::test::regex_search(line, m, qv::test::Regex("openat\\(AT_FDCWD, \"" + run + "\", O_RDONLY[^)]*O_DIRECTORY[^)]*\\) = (\\d+)")))
            folder_fd = m[1], step = FSYNC_FOLDER;
          break;
        case FSYNC_FOLDER:
          if (qv::test::regex_search(line, m, qv::test::Regex("fsync\\((\\d+)\\) += 0")) && m[1] == folder_fd) step = DONE;
          break;
        case DONE:
          break;
      }
    }
    // A scan that stopped early shows the step it was waiting for, together with the file
    // extension and the full trace.
    EXPECT_EQ(step, DONE) << ext << "\n" << trace;
  }
}

}  // namespace
}  // namespace qv::recovery_store_test
