#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "engine/file/bytes.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/recovery/reopen.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"
#include "engine/tests/engine_fixture.hpp"
#include "test/source_dir.hpp"

namespace qv::recovery_reopen_test {
namespace {

namespace fs = std::filesystem;

// A fresh recovery root per test (this process's run folders last for its life), removed afterwards.
class RecoveryReopen : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    base_ = fs::temp_directory_path() / ("qv-recovery-reopen-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(rd()));
    root_ = base_ / "Recovery";
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  // This process's run folder under the root, set as the session's.
  fs::path mine() {
    const auto run = recovery::run_dir(root_);
    EXPECT_TRUE(run) << run.error().message();
    session_.recovery_dir = *run;
    return *run;
  }

  fs::path base_, root_;
  Session session_{test::test_registry()};
};

std::string reopen_text(const fs::path& p) { return test::read_file(p).value_or("<missing>"); }

void reopen_put(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::vector<std::string> reopen_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> titles(const Session& s) {
  std::vector<std::string> out;
  for (const DocState& d : s.docs) out.push_back(d.document->title);
  std::sort(out.begin(), out.end());
  return out;
}

// Starts the probe with these arguments and reads its first line (its run folder); gives its pid.
pid_t start_probe(const std::vector<std::string>& args, std::string& line) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> argv{const_cast<char*>(QV_RECOVERY_PROBE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(fds[0]);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// The run folder of a probe that saved `n` documents and ended.
fs::path ended_run(const fs::path& root, int n) {
  std::string line;
  const pid_t pid = start_probe({"--save", root.string(), std::to_string(n)}, line);
  EXPECT_EQ(wait_for(pid), 0);
  return line;
}

// save_tracked as an assertion that says why the save was refused.
::testing::AssertionResult reopen_saved(Session& session, const fs::path& dir) {
  const auto saved = recovery::save_tracked(session, dir);
  if (saved) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << saved.error().message();
}

TEST_F(RecoveryReopen, KilledRunIsTakenOverAndItsDocumentsReopened) {
  // A live peer holding two unsaved documents: left alone.
  std::string line;
  const pid_t peer = start_probe({"--hold", root_.string(), "2"}, line);
  ASSERT_GT(peer, 0);
  const fs::path theirs = line;
  ASSERT_TRUE(fs::exists(theirs / "1.quorvel")) << line;
  EXPECT_EQ(std::system(("flock -n '" + (theirs / "lock").string() + "' true").c_str()), 256);
  const fs::path run = mine();
  auto opened = recovery::open(session_, run);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_TRUE(opened->empty());
  EXPECT_EQ(reopen_names(theirs), (std::vector<std::string>{"1.json", "1.quorvel", "2.json", "2.quorvel", "lock"}));

  // Killed: the next open adopts both entries, reopens and renumbers them, and removes the folder.
  ASSERT_EQ(::kill(peer, SIGKILL), 0);
  EXPECT_TRUE(WIFSIGNALED(wait_for(peer)));
  opened = recovery::open(session_, run);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(*opened, (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(fs::exists(theirs));
  EXPECT_EQ(titles(session_), (std::vector<std::string>{"probe 0", "probe 1"}));
  std::vector<std::string> expected{"lock"};
  for (const DocState& d : session_.docs) {
    EXPECT_TRUE(d.dirty());
    EXPECT_EQ(d.recovery_saves, (std::vector<std::pair<fs::path, std::uint64_t>>{{run, d.uid}}));
    EXPECT_TRUE(d.document->check());
    const auto [doc_file, meta_file] = recovery::files(run, d.uid);
    expected.push_back(doc_file.filename());
    expected.push_back(meta_file.filename());
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(reopen_names(run), expected);

  // A second open reopens nothing more; closing removes the entries.
  opened = recovery::open(session_, run);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
  session_.close_document(0);
  session_.close_document(0);
  EXPECT_EQ(reopen_names(run), (std::vector<std::string>{"lock"}));
}

TEST_F(RecoveryReopen, TakeOverEdgeCases) {
  const fs::path ended = ended_run(root_, 1);              // entries move; leftovers go with it
  const fs::path foreign = ended_run(root_, 1);            // entries move; a foreign file stays
  const fs::path lockless = ended_run(root_, 1);           // no lock file: left alone
  reopen_put(foreign / "notes.txt", "mine");
  reopen_put(ended / ".quorvel-recovery-AbC123.tmp", "half");
  reopen_put(ended / "77.json", "{}");
  fs::remove(lockless / "lock");
  // Loose entries in the root move in too; a damaged one stays where it is.
  fs::copy_file(foreign / "1.quorvel", root_ / "40.quorvel");
  reopen_put(root_ / "40.json", R"({"title":"loose"})");
  const fs::path run = mine();
  reopen_put(run / "9.quorvel", "damaged");
  fs::create_directory(root_ / "run-");  // too short a name to be a run folder
  reopen_put(root_ / "run-/1.quorvel", "x");

  const auto opened = recovery::open(session_, run);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->size(), 3u);
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_EQ(reopen_names(foreign), (std::vector<std::string>{"lock", "notes.txt"}));
  EXPECT_EQ(reopen_names(lockless), (std::vector<std::string>{"1.json", "1.quorvel"}));
  EXPECT_FALSE(fs::exists(root_ / "40.quorvel"));
  EXPECT_TRUE(fs::exists(root_ / "run-/1.quorvel"));
  EXPECT_EQ(reopen_text(run / "9.quorvel"), "damaged");

  // No uid of a reopened document names a file of the folder other than its own entry, nor another
  // open document.
  std::set<std::uint64_t> uids;
  for (const DocState& d : session_.docs) EXPECT_TRUE(uids.insert(d.uid).second);
  EXPECT_FALSE(uids.count(9));
  const auto occupied = recovery::occupied_uids(run);
  ASSERT_TRUE(occupied);
  for (std::uint64_t u : *occupied) EXPECT_TRUE(u == 9 || uids.count(u)) << u;
}

// Ended runs whose lock file is not the plain file a run leaves: a pipe, a link to a good lock, a
// folder, or a file too long to be a marker. None is adopted or waited on; only the marker that
// cannot be one is worth a warning. A good ended run beside them is adopted as usual.
TEST_F(RecoveryReopen, EndedRunsWithLockFilesOfTheWrongKindAreLeftAlone) {
  const fs::path good = ended_run(root_, 1);
  const fs::path pipe = ended_run(root_, 1), link = ended_run(root_, 1), folder = ended_run(root_, 1),
                 long_marker = ended_run(root_, 1);
  fs::remove(pipe / "lock");
  ASSERT_EQ(::mkfifo((pipe / "lock").c_str(), 0600), 0);
  fs::rename(link / "lock", base_ / "lock");
  fs::create_symlink(base_ / "lock", link / "lock");
  fs::remove(folder / "lock");
  fs::create_directory(folder / "lock");
  reopen_put(long_marker / "lock", std::string(200, '7'));

  std::vector<std::string> warnings;
  struct Capture : log::Sink {
    std::vector<std::string>* out;
    explicit Capture(std::vector<std::string>* o) : out(o) {}
    void write(const log::Record& r, std::string_view) override { out->push_back(std::string(r.message)); }
  };
  const log::Filter filter_before = log::filter();
  log::set_filter(log::Filter::parse("warn"));
  const auto previous = log::set_sink(std::make_shared<Capture>(&warnings));
  const auto opened = recovery::open(session_, mine());
  log::set_sink(previous);
  log::set_filter(filter_before);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->size(), 1u);
  EXPECT_FALSE(fs::exists(good));
  for (const fs::path& kept : {pipe, link, folder, long_marker})
    EXPECT_EQ(reopen_names(kept), (std::vector<std::string>{"1.json", "1.quorvel", "lock"})) << kept;
  EXPECT_EQ(warnings, (std::vector<std::string>{"recovery data in " + long_marker.string() + " is left there: " +
                                                (long_marker / "lock").string() +
                                                ": this run no longer owns its recovery lock"}));
}

TEST_F(RecoveryReopen, FailedPublishKeepsTheOldEntryUntilTheDocumentCloses) {
  const fs::path run = mine();
  Document doc = test::pages_document(1, false);
  doc.title = "kept";
  const std::vector<std::uint8_t> bytes = cmd::file::to_bytes(doc).value();
  ASSERT_TRUE(recovery::publish_recovery_file(run / "3.quorvel", bytes, false));
  std::vector<std::string> warnings;
  struct Capture : log::Sink {
    std::vector<std::string>* out;
    explicit Capture(std::vector<std::string>* o) : out(o) {}
    void write(const log::Record& r, std::string_view) override {
      out->push_back(std::string(r.target) + " " + std::string(r.message));
    }
  };
  const log::Filter filter_before = log::filter();
  log::set_filter(log::Filter::parse("warn"));
  const auto previous = log::set_sink(std::make_shared<Capture>(&warnings));
  const auto opened = recovery::open_with_publisher(
      session_, run, [](const fs::path&, std::span<const std::uint8_t>) -> EngineResult<void> {
        return std::unexpected(EngineError::doc("disk full"));
      });
  log::set_sink(previous);
  log::set_filter(filter_before);
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->size(), 1u);
  EXPECT_EQ(warnings, (std::vector<std::string>{"quorvel_engine::recovery recovery entry 3 kept: disk full"}));
  EXPECT_EQ(session_.docs[0].recovery_saves, (std::vector<std::pair<fs::path, std::uint64_t>>{{run, 3}}));
  EXPECT_TRUE(fs::exists(run / "3.quorvel"));
  session_.close_document(0);
  EXPECT_EQ(reopen_names(run), (std::vector<std::string>{"lock"}));
}

TEST_F(RecoveryReopen, FoldersThatAreNotValidAreRefused) {
  const fs::path run = mine();
  fs::create_directory_symlink(run, base_ / "link");
  EXPECT_EQ(recovery::open(session_, base_ / "link").error().message(),
            (base_ / "link").string() + " must not be a symbolic link or reparse point");
  EXPECT_FALSE(recovery::open(session_, base_ / "missing"));
  EXPECT_EQ(recovery::occupied_uids(base_ / "missing").error().message(),
            (base_ / "missing").string() + ": No such file or directory");
  // Another folder named by the caller: its entries reopen into this run's folder.
  fs::create_directory(base_ / "elsewhere");
  Document doc = test::pages_document(1, false);
  ASSERT_TRUE(recovery::publish_recovery_file(base_ / "elsewhere/8.quorvel", cmd::file::to_bytes(doc).value(), false));
  const auto opened = recovery::open(session_, base_ / "elsewhere");
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->size(), 1u);
  EXPECT_TRUE(fs::is_empty(base_ / "elsewhere"));
  EXPECT_TRUE(fs::exists(recovery::files(run, session_.docs[0].uid).first));
}

TEST_F(RecoveryReopen, ReserveUidKeepsAFreeUidAndSkipsTakenOnes) {
  DocState d(Document{}, std::nullopt);
  const std::uint64_t own = d.uid;
  std::set<std::uint64_t> occupied{own + 1000, own + 1001};
  ASSERT_TRUE(recovery::reserve_uid(d, occupied));
  EXPECT_EQ(d.uid, own);
  ASSERT_TRUE(recovery::reserve_uid(d, occupied));  // now taken: a fresh one
  EXPECT_NE(d.uid, own);
  EXPECT_EQ(occupied.size(), 4u);
}

// Good entries among hostile ones: pipes, folders, links out of the folder, a zip bomb, a cut archive,
// metadata of wrong types. The good ones reopen, the rest stay put, and nothing blocks.
TEST_F(RecoveryReopen, HostileEntriesStayPut) {
  const fs::path run = mine();
  Document doc = test::pages_document(2, false);
  doc.title = "good";
  const std::vector<std::uint8_t> good = cmd::file::to_bytes(doc).value();
  const auto put_bytes = [&](const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  put_bytes(run / "1.quorvel", good);
  reopen_put(run / "1.json", R"({"path":5,"title":["x"],"saved":1e999999})");
  put_bytes(run / "2.quorvel", good);
  reopen_put(run / "2.json", std::string(100000, '['));
  ASSERT_EQ(::mkfifo((run / "3.quorvel").c_str(), 0600), 0);
  fs::create_directory(run / "4.quorvel");
  put_bytes(base_ / "outside.quorvel", good);
  fs::create_symlink(base_ / "outside.quorvel", run / "5.quorvel");
  put_bytes(run / "6.quorvel", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 3)));
  // A bomb: every size field of the archive claims nearly 4 GiB.
  std::vector<std::uint8_t> bomb = good;
  for (std::size_t i = 0; i + 46 < bomb.size(); ++i) {
    const auto at = [&](std::size_t k) { return bomb[i + k]; };
    if (at(0) == 'P' && at(1) == 'K' && at(2) == 1 && at(3) == 2)
      for (std::size_t k = 24; k < 28; ++k) bomb[i + k] = 0xF0;
    if (at(0) == 'P' && at(1) == 'K' && at(2) == 3 && at(3) == 4)
      for (std::size_t k = 22; k < 26; ++k) bomb[i + k] = 0xF0;
  }
  put_bytes(run / "7.quorvel", bomb);
  ASSERT_EQ(::mkfifo((run / "8.json").c_str(), 0600), 0);
  put_bytes(run / "8.quorvel", good);

  const auto opened = recovery::open(session_, run);
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->size(), 3u);
  for (const DocState& d : session_.docs) {
    EXPECT_EQ(d.document->title, "good");
    EXPECT_FALSE(d.path);
  }
  for (const char* kept : {"3.quorvel", "4.quorvel", "5.quorvel", "6.quorvel", "7.quorvel"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(run / kept))) << kept;
  EXPECT_TRUE(fs::exists(base_ / "outside.quorvel"));
  // The pipe in place of 8's metadata read as nothing; it went with the entry it belonged to.
  for (const char* gone : {"1.quorvel", "2.quorvel", "8.quorvel", "8.json"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(run / gone))) << gone;
}

// Random runs of commands that edit, fail and throw, with undo and redo, saving after each: every
// entry reopens equal to its document and passes the document check.
TEST_F(RecoveryReopen, RandomRunsReopenEqualToTheirDocuments) {
  const fs::path run = mine();
  std::mt19937 rng(47);
  Document start = test::pages_document(2);
  start.next_id = 200;
  for (int d = 0; d < 2; ++d) session_.add_document(DocState(start, std::nullopt));
  const char* commands[] = {"test.edit", "test.fail", "test.editThenFail", "test.editThenThrow", "test.noop"};
  for (int step = 0; step < 30; ++step) {
    session_.set_active(rng() % session_.docs.size());
    DocState& d = session_.docs[*session_.active];
    const unsigned pick = rng() % 8;
    if (pick < 5) {
      (void)session_.execute(commands[pick], test::js(R"({"text":")" + std::to_string(step) + R"("})"));
    } else if (pick == 5 && !d.history.undo.empty()) {
      HistoryEntry e = std::move(d.history.undo.back());
      d.history.undo.pop_back();
      d.history.redo.push_back({e.label, d.document, d.selection});
      d.document = e.document;
    } else if (pick == 6 && !d.history.redo.empty()) {
      HistoryEntry e = std::move(d.history.redo.back());
      d.history.redo.pop_back();
      d.history.undo.push_back({e.label, d.document, d.selection});
      d.document = e.document;
    } else if (pick == 7) {
      d.saved = d.document;  // as a save to its file does
    }
    ASSERT_TRUE(reopen_saved(session_, run));
    for (const DocState& doc : session_.docs) {
      const auto [doc_file, meta_file] = recovery::files(run, doc.uid);
      ASSERT_EQ(fs::exists(doc_file), doc.dirty()) << step;
      if (!doc.dirty()) continue;
      const auto bytes = recovery::read_entry_file(doc_file, recovery::ENTRY_FILE_LIMIT);
      ASSERT_TRUE(bytes);
      const auto back = cmd::file::from_bytes(*bytes);
      ASSERT_TRUE(back) << back.error().message();
      EXPECT_TRUE(back->check());
      EXPECT_EQ(cmd::file::to_bytes(*back).value(), cmd::file::to_bytes(*doc.document).value()) << step;
    }
  }
}

}  // namespace
}  // namespace qv::recovery_reopen_test
