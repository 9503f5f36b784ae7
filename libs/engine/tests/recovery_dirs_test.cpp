#include "engine/recovery/dirs.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "base/tests/std_regex.hpp"
#include "test/source_dir.hpp"

namespace qv::recovery_dirs_test {
namespace {

namespace fs = std::filesystem;
using recovery::File;

// A fresh folder per test, removed afterwards. Each test uses its own root, since this process's run
// folders are kept for its whole life.
class RecoveryDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    base_ = fs::temp_directory_path() / ("qv-recovery-dirs-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(rd()));
    fs::create_directories(base_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  fs::path base_;
};

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

unsigned mode_bits(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

std::string run_name(int i) { return "run-" + std::to_string(::getpid()) + "-" + std::to_string(i); }

// The counter part of a lock marker "{pid}:{n}:{nanos}".
std::uint64_t marker_counter(const std::string& marker) {
  qv::test::Match m;
  const qv::test::Regex form("([0-9]+):([0-9]+):([0-9]+)");
  EXPECT_TRUE(qv::test::regex_match(marker, m, form)) << marker;
  EXPECT_EQ(m[1], std::to_string(::getpid()));
  return std::stoull(m[2]);
}

std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(RecoveryDirs, RunFolderIsMadeOnceLockedAndPrivateUnderEitherUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    const mode_t old = ::umask(mask);
    const fs::path root = base_ / ("a" + std::to_string(mask)) / "Recovery";
    // A folder of an earlier process with this pid is left alone.
    fs::create_directories(root / run_name(0));
    const auto dir = recovery::run_dir(root);
    ::umask(old);
    ASSERT_TRUE(dir) << dir.error().message();
    EXPECT_EQ(*dir, root / run_name(1));
    EXPECT_EQ(mode_bits(*dir), 0700u) << "umask " << mask;
    EXPECT_EQ(mode_bits(*dir / "lock"), 0600u) << "umask " << mask;
    EXPECT_TRUE(fs::is_empty(root / run_name(0)));
    marker_counter(file_text(*dir / "lock"));

    // The same root, however it is spelled, gives the same folder and makes no other.
    const fs::path respelled = fs::path(root.native() + "//./");
    for (const fs::path& again : {root, respelled}) {
      const auto second = recovery::run_dir(again);
      ASSERT_TRUE(second);
      EXPECT_EQ(*second, *dir);
    }
    EXPECT_EQ(entries_in(root), 2u);
  }
}

// Whether the kernel's lock table (/proc/locks, which lslocks shows) lists a flock that process `pid`
// holds on inode `ino`. Read here rather than through lslocks: lslocks looks up every process in the
// table before it filters, and under load one of them (a compiler's, another test's) can end while
// it reads, which failed the whole listing now and then.
bool kernel_lists_flock(pid_t pid, ino_t ino) {
  std::ifstream in("/proc/locks");
  std::string line;
  while (std::getline(in, line)) {
    // "1: FLOCK  ADVISORY  WRITE 5982 fe:00:7176336 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream fields(line);
    std::string number, type, kind, access, holder, where;
    if (!(fields >> number >> type >> kind >> access >> holder >> where) || type != "FLOCK") continue;
    const std::size_t colon = where.rfind(':');
    if (holder == std::to_string(pid) && colon != std::string::npos &&
        where.substr(colon + 1) == std::to_string(ino)) {
      return true;
    }
  }
  return false;
}

// A peer process sees the run's lock as held: util-linux flock plays the next start probing it, and
// the kernel's lock table lists it as a flock of this process.
TEST_F(RecoveryDirs, OtherProcessesSeeTheRunsFlock) {
  const auto dir = recovery::run_dir(base_ / "root");
  ASSERT_TRUE(dir) << dir.error().message();
  const std::string lock = (*dir / "lock").string();
  EXPECT_EQ(std::system(("flock -n '" + lock + "' true").c_str()), 256) << "flock -n took a held lock";
  struct stat st {};
  ASSERT_EQ(::stat(lock.c_str(), &st), 0);
  EXPECT_TRUE(kernel_lists_flock(::getpid(), st.st_ino)) << lock;
  // A file nobody locked is not listed.
  const fs::path unlocked = base_ / "unlocked";
  std::ofstream(unlocked) << "x";
  struct stat other {};
  ASSERT_EQ(::stat(unlocked.c_str(), &other), 0);
  EXPECT_FALSE(kernel_lists_flock(::getpid(), other.st_ino));
}

// Standard output of a shell command with its line end cut, or nothing when it failed.
std::optional<std::string> command_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[256];
  while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Two processes on one root get folders of their own; once the other one has ended, its lock is free
// for the next start to take, while this run's stays held.
TEST_F(RecoveryDirs, ProcessesOnOneRootGetSeparateFolders) {
  const fs::path root = base_ / "root";
  const auto mine = recovery::run_dir(root);
  ASSERT_TRUE(mine) << mine.error().message();
  const auto theirs = command_output(std::string("'") + QV_RECOVERY_PROBE + "' '" + root.string() + "'");
  ASSERT_TRUE(theirs);
  const fs::path other(*theirs);
  EXPECT_EQ(other.parent_path(), root);
  EXPECT_NE(other, *mine);
  EXPECT_TRUE(qv::test::regex_match(other.filename().string(), qv::test::Regex("run-[0-9]+-0")));
  EXPECT_TRUE(fs::is_regular_file(other / "lock"));
  EXPECT_EQ(std::system(("flock -n '" + (other / "lock").string() + "' true").c_str()), 0);
  EXPECT_EQ(std::system(("flock -n '" + (*mine / "lock").string() + "' true").c_str()), 256);
}

TEST_F(RecoveryDirs, RootsThatAreNotRealFoldersAreRefused) {
  fs::create_directory(base_ / "real");
  fs::create_directory_symlink(base_ / "real", base_ / "link");
  std::ofstream(base_ / "file") << "x";
  struct Case {
    fs::path root;
    std::string message;
  };
  const Case cases[] = {
      {base_ / "link", (base_ / "link").string() + " must not be a symbolic link or reparse point"},
      {base_ / "file", (base_ / "file").string() + " is not a directory"},
      {base_ / "file" / "sub", (base_ / "file" / "sub").string() + ": Not a directory"},
  };
  for (const Case& c : cases) {
    const auto dir = recovery::run_dir(c.root);
    ASSERT_FALSE(dir) << c.root;
    EXPECT_EQ(dir.error(), EngineError::doc(c.message));
  }
  EXPECT_TRUE(fs::is_empty(base_ / "real"));
}

TEST_F(RecoveryDirs, SecureRecoveryDirTellsWhetherItMadeTheFolder) {
  const fs::path dir = base_ / "x" / "y";
  const mode_t old = ::umask(022);
  EXPECT_EQ(recovery::secure_recovery_dir(dir), EngineResult<bool>(true));
  ::umask(old);
  EXPECT_EQ(mode_bits(base_ / "x"), 0700u) << "a missing parent is made private too";
  EXPECT_EQ(mode_bits(dir), 0700u);
  EXPECT_EQ(recovery::secure_recovery_dir(dir), EngineResult<bool>(false));
  EXPECT_TRUE(recovery::sync_recovery_dir(dir));
  EXPECT_FALSE(recovery::sync_recovery_dir(base_ / "missing"));
}

TEST_F(RecoveryDirs, RemovedLockIsRestoredWithTheNextCounter) {
  const auto dir = recovery::run_dir(base_ / "root");
  ASSERT_TRUE(dir);
  const std::string before = file_text(*dir / "lock");
  fs::remove(*dir / "lock");
  ASSERT_TRUE(recovery::relock(*dir, false));
  const std::string after = file_text(*dir / "lock");
  EXPECT_NE(after, before);
  // Other tests of this process may make lock files in between, so the counter only grows.
  EXPECT_GT(marker_counter(after), marker_counter(before));
  EXPECT_EQ(std::system(("flock -n '" + (*dir / "lock").string() + "' true").c_str()), 256);
  EXPECT_TRUE(recovery::relock(*dir, false));
}

TEST_F(RecoveryDirs, NewLockCountsOneUpPerFile) {
  fs::create_directory(base_ / "a");
  fs::create_directory(base_ / "b");
  const auto a = recovery::new_lock(base_ / "a");
  const auto b = recovery::new_lock(base_ / "b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(marker_counter(*recovery::lock_marker(*b)), marker_counter(*recovery::lock_marker(*a)) + 1);
  EXPECT_FALSE(recovery::new_lock(base_ / "a")) << "the lock file is made exclusively";
  EXPECT_TRUE(recovery::validate_lock(base_ / "a", *a));
  EXPECT_FALSE(recovery::validate_lock(base_ / "b", *a)) << "another folder's lock";
}

TEST_F(RecoveryDirs, ReplacedOrRemovedRunFolder) {
  const fs::path root = base_ / "root";
  const auto dir = recovery::run_dir(root);
  ASSERT_TRUE(dir);
  // Replaced by another folder of the same name.
  fs::rename(*dir, base_ / "moved");
  fs::create_directory(*dir);
  EXPECT_EQ(recovery::relock(*dir, false),
            std::unexpected(EngineError::doc(dir->string() + ": this run no longer owns its recovery folder")));
  // Removed altogether, then made again by the caller: the lock comes back and the run goes on.
  fs::remove_all(*dir);
  EXPECT_FALSE(recovery::relock(*dir, false));
  ASSERT_EQ(recovery::secure_recovery_dir(*dir), EngineResult<bool>(true));
  EXPECT_TRUE(recovery::relock(*dir, true));
  EXPECT_EQ(mode_bits(*dir), 0700u);
  EXPECT_TRUE(recovery::relock(*dir, false)) << "the restored folder is now the run's";
  EXPECT_EQ(std::system(("flock -n '" + (*dir / "lock").string() + "' true").c_str()), 256);
  // Folders that are no run folder of this process need no lock.
  EXPECT_TRUE(recovery::relock(base_ / "moved", false));
}

TEST_F(RecoveryDirs, LockFilesThatAreNotTheMarkerFail) {
  const fs::path dir = base_ / "d";
  fs::create_directory(dir);
  auto lock = recovery::new_lock(dir);
  ASSERT_TRUE(lock);
  const EngineError lost = EngineError::doc((dir / "lock").string() + ": this run no longer owns its recovery lock");
  {
    std::ofstream(dir / "lock", std::ios::binary | std::ios::app) << std::string(200, '7');
  }
  EXPECT_EQ(recovery::lock_marker(*lock).error().message, "invalid recovery lock marker");
  EXPECT_EQ(recovery::validate_lock(dir, *lock), std::unexpected(lost));
  // A lock file swapped for a link to itself, or for a FIFO, fails without blocking.
  fs::rename(dir / "lock", dir / "real");
  fs::create_symlink("real", dir / "lock");
  EXPECT_EQ(recovery::validate_lock(dir, *lock), std::unexpected(lost));
  fs::remove(dir / "lock");
  ASSERT_EQ(::mkfifo((dir / "lock").c_str(), 0600), 0);
  EXPECT_EQ(recovery::validate_lock(dir, *lock), std::unexpected(lost));
}

TEST_F(RecoveryDirs, PathAndFolderEquality) {
  fs::create_directory(base_ / "r");
  fs::create_directory_symlink(base_ / "r", base_ / "l");
  struct Case {
    fs::path a, b;
    bool same_path, same_directory;
  };
  const Case cases[] = {
      {"/nowhere/r/", "/nowhere/r", true, true},  // lexical: the disk is never asked
      {"a//b/", "a/./b", true, true},
      {"/a", "a", false, false},
      {"a/b", "a/c", false, false},
      {"/nowhere/x", "/nowhere/y", false, false},
      {base_ / "r", base_ / "l", false, true},
      {base_ / "r", base_ / "l" / ".." / "r", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recovery::same_path(c.a, c.b), c.same_path) << c.a << " " << c.b;
    EXPECT_EQ(recovery::same_directory(c.a, c.b), c.same_directory) << c.a << " " << c.b;
  }
  EXPECT_EQ(recovery::directory_key(base_ / "l"), EngineResult<fs::path>(fs::canonical(base_ / "r")));
  EXPECT_EQ(recovery::directory_key("/nowhere/x").error().message(), "/nowhere/x: No such file or directory");
}

const char* recovery_dirs_env(const char* name) {
  const std::string n = name;
  if (n == "XDG_CONFIG_HOME") return "/xdg";
  if (n == "HOME") return "/home/u";
  return nullptr;
}
const char* recovery_dirs_env_none(const char*) { return nullptr; }

TEST(RecoveryDefaultDir, FollowsTheSettingsFolder) {
  EXPECT_EQ(recovery::default_dir(&recovery_dirs_env), fs::path("/xdg/Vantrel Design/Recovery"));
  EXPECT_EQ(recovery::default_dir(&recovery_dirs_env_none), std::nullopt);
}

}  // namespace
}  // namespace qv::recovery_dirs_test
