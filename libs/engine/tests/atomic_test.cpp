#include "engine/atomic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_read.hpp"
#include "base/tests/std_regex.hpp"
#include "test/source_dir.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string atomic_slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void atomic_put(const fs::path& p, std::string_view text) {
  std::ofstream(p, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

unsigned atomic_mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

// Names in `folder` that look like our temporary files.
std::vector<std::string> atomic_temp_files(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(atomic::TEMP_PREFIX)) out.push_back(name);
  }
  return out;
}

// Standard output of a shell command, or nothing when it failed.
std::optional<std::string> atomic_shell_output(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// Runs `body` with the rights of an ordinary user and returns its text. Root passes every permission
// check, so as root the body runs in a child process that has dropped to user and group 65534; as
// anyone else it runs here.
std::string atomic_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string out = ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
                          ? body()
                          : "could not drop privileges";
    ssize_t ignored = ::write(fds[1], out.data(), out.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return out;
}

class Atomic : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qv-atomic-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::permissions(dir_, fs::perms(0755));  // the unprivileged child must reach inside
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(Atomic, ReplacesTheFileALinkNamesAndKeepsTheLink) {
  fs::create_directories(dir_ / "notes");
  fs::create_directories(dir_ / "archive");
  atomic_put(dir_ / "archive/letter.txt", "old letter");
  fs::create_symlink("../archive/letter.txt", dir_ / "notes/letter.txt");

  ASSERT_TRUE(atomic::write_atomic(dir_ / "notes/letter.txt", "new letter"));
  EXPECT_EQ(atomic_slurp(dir_ / "archive/letter.txt"), "new letter");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "notes/letter.txt")));
  EXPECT_EQ(fs::read_symlink(dir_ / "notes/letter.txt"), "../archive/letter.txt");
  EXPECT_TRUE(atomic_temp_files(dir_ / "notes").empty());
  EXPECT_TRUE(atomic_temp_files(dir_ / "archive").empty());

  // A dangling link, here with an absolute target, makes the file it names.
  fs::create_symlink(dir_ / "archive/new.txt", dir_ / "notes/new.txt");
  ASSERT_TRUE(atomic::write_atomic(dir_ / "notes/new.txt", "made"));
  EXPECT_EQ(atomic_slurp(dir_ / "archive/new.txt"), "made");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir_ / "notes/new.txt")));
}

// A path holding a NUL byte names no file: the system would stop at the NUL and write, or read, the
// file its first part names.
TEST_F(Atomic, PathsHoldingANulByteAreRefused) {
  atomic_put(dir_ / "letter.txt", "old letter");
  const fs::path cut = (dir_ / "letter.txt").native() + std::string("\0.bak", 5);
  EXPECT_FALSE(atomic::write_atomic(cut, "new letter"));
  EXPECT_EQ(atomic_slurp(dir_ / "letter.txt"), "old letter");
  EXPECT_TRUE(atomic_temp_files(dir_).empty());
  const auto read = file::read_regular(cut, 1 << 20);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "Invalid argument");
}

TEST_F(Atomic, FollowsChainsOf39LinksButNot40) {
  for (int length : {39, 40}) {
    SCOPED_TRACE(length);
    const fs::path folder = dir_ / ("chain" + std::to_string(length));
    fs::create_directories(folder);
    atomic_put(folder / "target.txt", "old");
    // The chain `ln -s` would make: l1 -> l2 -> ... -> lN -> target.txt, each relative to the folder.
    for (int i = 1; i <= length; ++i) {
      const std::string next = i == length ? "target.txt" : "l" + std::to_string(i + 1);
      fs::create_symlink(next, folder / ("l" + std::to_string(i)));
    }
    const fs::path head = folder / "l1";
    auto resolved = atomic::resolve_links(head);
    auto written = atomic::write_atomic(head, "new");
    if (length == 39) {
      ASSERT_TRUE(resolved) << resolved.error().message;
      EXPECT_EQ(*resolved, folder / "target.txt");
      ASSERT_TRUE(written) << written.error().message;
      EXPECT_EQ(atomic_slurp(folder / "target.txt"), "new");
    } else {
      const std::string want = head.string() + ": too many levels of symbolic links";
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().message, want);
      EXPECT_EQ(resolved.error().code, std::errc::invalid_argument);
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().message, want);
      EXPECT_EQ(atomic_slurp(folder / "target.txt"), "old");
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(head)));
    EXPECT_TRUE(atomic_temp_files(folder).empty());
  }
}

TEST_F(Atomic, KeepsPermissionBitsWhateverTheUmask) {
  struct Case {
    mode_t umask;
    const char* kept;   // a 0640 target after the write
    const char* fresh;  // a new file
  };
  const Case cases[] = {{022, "640\n", "644\n"}, {077, "640\n", "600\n"}};
  const mode_t saved = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    ::umask(c.umask);
    const fs::path kept = dir_ / ("kept" + std::to_string(c.umask));
    const fs::path fresh = dir_ / ("fresh" + std::to_string(c.umask));
    atomic_put(kept, "old");
    ASSERT_EQ(::chmod(kept.c_str(), 0640), 0);
    ASSERT_TRUE(atomic::write_atomic(kept, "new"));
    ASSERT_TRUE(atomic::write_atomic(fresh, "new"));
    EXPECT_EQ(atomic_shell_output("stat -c %a '" + kept.string() + "'"), c.kept);
    EXPECT_EQ(atomic_shell_output("stat -c %a '" + fresh.string() + "'"), c.fresh);
    EXPECT_EQ(atomic_slurp(kept), "new");
  }
  ::umask(saved);
}

// Set-id and sticky bits are not handed to new contents; the rwx bits are.
TEST_F(Atomic, DropsSetIdAndStickyBits) {
  struct Case {
    mode_t before, after;
  };
  const Case cases[] = {{04755, 0755}, {02750, 0750}, {01644, 0644}, {06777, 0777}};
  for (const Case& c : cases) {
    const fs::path p = dir_ / ("m" + std::to_string(c.before));
    atomic_put(p, "old");
    ASSERT_EQ(::chmod(p.c_str(), c.before), 0);
    if (atomic_mode_of(p) != c.before) continue;  // the system would not set these bits for us
    ASSERT_TRUE(atomic::write_atomic(p, "new"));
    EXPECT_EQ(atomic_mode_of(p), c.after) << std::oct << c.before;
  }
}

// What an ordinary user may not write is refused with the system's error, and nothing is left behind.
TEST_F(Atomic, RefusesWhatTheUserMayNotWrite) {
  const fs::path open_folder = dir_ / "open";
  const fs::path locked_folder = dir_ / "locked";
  fs::create_directories(open_folder);
  fs::create_directories(locked_folder);
  atomic_put(open_folder / "ro.txt", "keep");
  atomic_put(locked_folder / "rw.txt", "keep");
  ASSERT_EQ(::chmod(open_folder.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(locked_folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod((open_folder / "ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((locked_folder / "rw.txt").c_str(), 0666), 0);

  struct Case {
    fs::path path;
    unsigned mode_after;  // 0: the file must not exist
  };
  const Case cases[] = {
      {open_folder / "ro.txt", 0444},    // a read-only target: its own open fails
      {locked_folder / "rw.txt", 0666},  // a writable target in a folder that takes no new file
      {locked_folder / "new.txt", 0},    // a new target there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string error = atomic_unprivileged([&] {
      auto r = atomic::write_atomic(c.path, "new");
      return r ? std::string("written") : r.error().message;
    });
    EXPECT_EQ(error, "Permission denied");
    if (c.mode_after != 0) {
      EXPECT_EQ(atomic_slurp(c.path), "keep");
      EXPECT_EQ(atomic_mode_of(c.path), c.mode_after);
    } else {
      EXPECT_FALSE(fs::exists(c.path));
    }
    EXPECT_TRUE(atomic_temp_files(c.path.parent_path()).empty());
  }
  fs::permissions(locked_folder, fs::perms(0755));
}

// Anything but a regular file is refused before a temporary file exists: opening a FIFO for writing
// would wait for a reader, and the rename would put a plain file where a device or socket was.
TEST_F(Atomic, RefusesFoldersFifosSocketsAndDevicesAtOnce) {
  fs::create_directories(dir_ / "folder/inner");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (dir_ / "socket").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The null device's numbers; only root may make one, and some containers refuse even root.
  const bool have_device = ::mknod((dir_ / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;

  struct Case {
    const char* name;
    fs::file_type type;
    const char* error;
  };
  const Case cases[] = {
      {"folder", fs::file_type::directory, "Is a directory"},
      {"fifo", fs::file_type::fifo, "not a regular file"},
      {"socket", fs::file_type::socket, "not a regular file"},
      {"device", fs::file_type::character, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type == fs::file_type::character && !have_device) continue;
    ::alarm(10);  // a write that waits on the FIFO ends the test here
    auto r = atomic::write_atomic(dir_ / c.name, "new");
    ::alarm(0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(fs::symlink_status(dir_ / c.name).type(), c.type);
    EXPECT_TRUE(atomic_temp_files(dir_).empty());
  }
  EXPECT_TRUE(atomic_temp_files(dir_ / "folder").empty());
  ::close(sock);
}

TEST_F(Atomic, RefusesPathsThatNameNoFile) {
  fs::create_directories(dir_ / "dir");
  const fs::path cases[] = {dir_ / "dir/..", "/", ".", dir_ / "dir/", dir_ / "dir/.", ""};
  for (const fs::path& p : cases) {
    auto r = atomic::write_atomic(p, "x");
    ASSERT_FALSE(r) << p;
    EXPECT_EQ(r.error().message, p.string() + ": not a file path");
    EXPECT_EQ(r.error().code, std::errc::invalid_argument);
  }
  EXPECT_TRUE(atomic_temp_files(dir_).empty());
  EXPECT_TRUE(atomic_temp_files(dir_ / "dir").empty());
}

// Commands see "{path}: {error}" with the path as given; the path checks already name it, so it shows
// twice there.
TEST_F(Atomic, WriteFileNamesThePath) {
  fs::create_directories(dir_ / "folder");
  const std::string folder = (dir_ / "folder").string();
  EXPECT_EQ(atomic::write_file(folder, "x").error(), folder + ": Is a directory");
  EXPECT_EQ(atomic::write_file("/", "x").error(), "/: /: not a file path");
  ASSERT_TRUE(atomic::write_file(dir_ / "ok.txt", "fine"));
  EXPECT_EQ(atomic_slurp(dir_ / "ok.txt"), "fine");
}

TEST_F(Atomic, BareNameIsWrittenThroughTheCurrentFolder) {
  const fs::path saved = fs::current_path();
  fs::current_path(dir_);
  std::vector<std::string> seen;
  auto r = atomic::write_atomic_with("out.pdf", [&](atomic::TempFile& file) -> atomic::IoResult<> {
    seen = atomic_temp_files(".");
    if (auto w = file.write("%PDF-"); !w) return w;
    return file.write(std::string_view("1.7"));
  });
  fs::current_path(saved);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(seen.size(), 1u);
  const std::string& name = seen[0];
  EXPECT_TRUE(name.ends_with(atomic::TEMP_SUFFIX)) << name;
  ASSERT_EQ(name.size(), atomic::TEMP_PREFIX.size() + 6 + atomic::TEMP_SUFFIX.size()) << name;
  for (char ch : name.substr(atomic::TEMP_PREFIX.size(), 6))
    EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << name;
  EXPECT_EQ(atomic_slurp(dir_ / "out.pdf"), "%PDF-1.7");
  EXPECT_TRUE(atomic_temp_files(dir_).empty());
}

// A path with bytes that are not UTF-8: the file is made under exactly those bytes, and an error
// naming such a path shows them as U+FFFD, so it can be sent as JSON.
TEST_F(Atomic, PathsThatAreNotUtf8) {
  const fs::path raw = dir_ / "caf\xe9.qvd";
  ASSERT_TRUE(atomic::write_file(raw, "bytes"));
  EXPECT_EQ(atomic_slurp(raw), "bytes");
  EXPECT_TRUE(fs::exists(dir_ / "caf\xe9.qvd"));

  const std::string folder = dir_.string() + "/\xff\xfe";
  const auto missing = atomic::write_file(folder + "/doc.qvd", "bytes");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dir_.string() + "/\xEF\xBF\xBD\xEF\xBF\xBD/doc.qvd: No such file or directory");
  const auto not_a_file = atomic::write_atomic(folder + "/", "bytes");
  ASSERT_FALSE(not_a_file);
  EXPECT_EQ(not_a_file.error().message, dir_.string() + "/\xEF\xBF\xBD\xEF\xBF\xBD/: not a file path");
}

// A failing writer, a throwing one and a failed rename each leave the target as it was and no
// temporary file.
TEST_F(Atomic, FailuresAfterTheTemporaryFileRemoveIt) {
  const fs::path target = dir_ / "doc.qvd";
  atomic_put(target, "old");

  auto failing = atomic::write_atomic_with(target, [](atomic::TempFile& file) -> atomic::IoResult<> {
    (void)file.write("half");
    return std::unexpected(atomic::IoError{std::make_error_code(std::errc::io_error), "encoder gave up"});
  });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().message, "encoder gave up");
  EXPECT_EQ(atomic_slurp(target), "old");
  EXPECT_TRUE(atomic_temp_files(dir_).empty());

  EXPECT_THROW((void)atomic::write_atomic_with(target,
                                               [](atomic::TempFile& file) -> atomic::IoResult<> {
                                                 (void)file.write("half");
                                                 throw std::runtime_error("writer fault");
                                               }),
               std::runtime_error);
  EXPECT_EQ(atomic_slurp(target), "old");
  EXPECT_TRUE(atomic_temp_files(dir_).empty());

  // The target turns into a folder with something in it while the writer runs: the rename fails.
  auto renamed = atomic::write_atomic_with(target, [&](atomic::TempFile& file) {
    fs::remove(target);
    fs::create_directories(target / "inside");
    return file.write("new");
  });
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message, "Is a directory");
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_TRUE(atomic_temp_files(dir_).empty());
}

TEST_F(Atomic, FolderFlushAndRenameReportTheSystemError) {
  EXPECT_TRUE(atomic::sync_dir(dir_));
  auto flush = atomic::sync_dir(dir_ / "missing");
  ASSERT_FALSE(flush);
  EXPECT_EQ(flush.error().code, std::error_code(ENOENT, std::system_category()));

  auto rename = atomic::retry_rename(dir_ / "missing", dir_ / "other");
  ASSERT_FALSE(rename);
  EXPECT_EQ(rename.error().code, std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(rename.error().message, "No such file or directory");
  atomic_put(dir_ / "a", "a");
  ASSERT_TRUE(atomic::retry_rename(dir_ / "a", dir_ / "b"));
  EXPECT_EQ(atomic_slurp(dir_ / "b"), "a");
}

// Starts atomic_probe --hang on `target` and waits until its writer runs; its pid, or -1.
pid_t atomic_test_hanging_writer(const fs::path& target) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(QV_ATOMIC_PROBE, QV_ATOMIC_PROBE, "--hang", target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buf[16] = {};
  const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  if (n <= 0 || std::string_view(buf, std::size_t(n)) != "writing\n") {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

// A writer killed mid-write leaves its temporary file behind; the next replacement in that folder
// removes it, whatever file it replaces. A writer still at work holds a lock on its file, which no
// replacement removes; nor is anything removed that is not one of our regular temporary files.
TEST_F(Atomic, ReplacementsRemoveTheTemporaryFilesOfKilledWriters) {
  const pid_t killed = atomic_test_hanging_writer(dir_ / "a.qvd");
  ASSERT_GT(killed, 0);
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  const std::vector<std::string> stale = atomic_temp_files(dir_);
  ASSERT_EQ(stale.size(), 1u);

  const pid_t live = atomic_test_hanging_writer(dir_ / "b.qvd");
  ASSERT_GT(live, 0);
  std::vector<std::string> working = atomic_temp_files(dir_);
  std::erase(working, stale[0]);
  ASSERT_EQ(working.size(), 1u);
  // Look-alikes: a folder, a link to a file, and names that only resemble ours.
  fs::create_directory(dir_ / ".quorvel-save-Folder.tmp");
  atomic_put(dir_ / "kept", "kept");
  fs::create_symlink(dir_ / "kept", dir_ / ".quorvel-save-Linked.tmp");
  atomic_put(dir_ / ".quorvel-save-Longer1.tmp", "x");
  atomic_put(dir_ / ".quorvel-save-Short.tmp", "x");

  ASSERT_TRUE(atomic::write_atomic(dir_ / "c.qvd", "new"));
  std::vector<std::string> left = atomic_temp_files(dir_);
  std::sort(left.begin(), left.end());
  std::vector<std::string> want = {".quorvel-save-Folder.tmp", ".quorvel-save-Linked.tmp",
                                   ".quorvel-save-Longer1.tmp", ".quorvel-save-Short.tmp", working[0]};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  EXPECT_EQ(atomic_slurp(dir_ / "kept"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "a.qvd"));
  EXPECT_FALSE(fs::exists(dir_ / "b.qvd"));

  // Once its writer is gone, the next replacement takes that one too.
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
  ASSERT_TRUE(atomic::write_atomic(dir_ / "c.qvd", "newer"));
  EXPECT_EQ(atomic_temp_files(dir_).size(), 4u);
  EXPECT_EQ(atomic_slurp(dir_ / "c.qvd"), "newer");
}

// Each version is a header naming its writer and round, then a body that follows from the two; a
// torn or mixed file fails the check.
constexpr std::size_t VERSION_SIZE = 4096;

std::string atomic_version(int writer, int round) {
  std::string s(VERSION_SIZE, char('a' + (writer * 7 + round) % 26));
  char head[16];
  std::snprintf(head, sizeof head, "%02d %06d\n", writer, round);
  s.replace(0, 10, head, 10);
  return s;
}

bool atomic_complete(const std::string& s) {
  int writer = 0, round = 0;
  return s.size() == VERSION_SIZE && std::sscanf(s.c_str(), "%2d %6d", &writer, &round) == 2 &&
         s == atomic_version(writer, round);
}

TEST_F(Atomic, ConcurrentWritersEachReadACompleteVersion) {
  constexpr int WRITERS = 8, ROUNDS = 125;  // 1000 replacements of one target
  const fs::path target = dir_ / "shared.qvd";
  ASSERT_TRUE(atomic::write_atomic(target, atomic_version(99, 0)));

  struct Tally {
    int failed_writes = 0, torn_reads = 0;
    std::string first_error;
  };
  std::vector<Tally> tallies(WRITERS);
  std::vector<std::thread> threads;
  for (int w = 0; w < WRITERS; ++w) {
    threads.emplace_back([&, w] {
      Tally& t = tallies[std::size_t(w)];
      for (int round = 0; round < ROUNDS; ++round) {
        if (auto r = atomic::write_atomic(target, atomic_version(w, round)); !r) {
          ++t.failed_writes;
          if (t.first_error.empty()) t.first_error = r.error().message;
        }
        if (!atomic_complete(atomic_slurp(target))) ++t.torn_reads;
      }
    });
  }
  for (auto& th : threads) th.join();

  for (int w = 0; w < WRITERS; ++w) {
    const Tally& t = tallies[std::size_t(w)];
    EXPECT_EQ(t.failed_writes, 0) << "writer " << w << ": " << t.first_error;
    EXPECT_EQ(t.torn_reads, 0) << "writer " << w;
  }
  EXPECT_TRUE(atomic_complete(atomic_slurp(target)));
  EXPECT_TRUE(atomic_temp_files(dir_).empty());
}

// Under strace: the temporary file is flushed, then renamed over the target, then the folder is
// flushed, in that order.
TEST_F(Atomic, FlushesTheFileThenRenamesThenFlushesTheFolder) {
  if (!atomic_shell_output("strace -o /dev/null true >/dev/null 2>&1")) GTEST_SKIP() << "strace cannot trace here";
  const fs::path target = dir_ / "traced.qvd";
  const fs::path log = dir_ / "strace.log";
  ASSERT_TRUE(atomic_shell_output("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,fsync,rename -o '" +
                  log.string() + "' '" + QV_ATOMIC_PROBE + "' '" + target.string() + "' contents"));
  EXPECT_EQ(atomic_slurp(target), "contents");

  const std::string d = dir_.string();
  const qv::test::Regex open_temp(
      "openat\\(AT_FDCWD, \"" + d +
      "/(\\.quorvel-save-[A-Za-z0-9]{6}\\.tmp)\", [^)]*O_CREAT[^)]*O_EXCL[^)]*\\) = (\\d+)");
  const qv::test::Regex fsync_call("fsync\\((\\d+)\\) += 0");  // strace pads before " = "
  const qv::test::Regex rename_call("rename\\(\"" + d + "/(\\.quorvel-save-[A-Za-z0-9]{6}\\.tmp)\", \"" +
                               target.string() + "\"\\) = 0");
  const qv::test::Regex open_folder("openat\\(AT_FDCWD, \"" + d + "\", O_RDONLY[^)]*O_DIRECTORY[^)]*\\) = (\\d+)");

  // The steps in the order they must come, each found after the one before.
  enum Step { OPEN_TEMP, FSYNC_TEMP, RENAME, OPEN_FOLDER, FSYNC_FOLDER, DONE };
  Step step = OPEN_TEMP;
  std::string temp_name, temp_fd, folder_fd;
  std::istringstream lines(atomic_slurp(log));
  for (std::string line; step != DONE && std::getline(lines, line);) {
    qv::test::Match m;
    switch (step) {
      case OPEN_TEMP:
        if (qv::test::regex_search(line, m, open_temp)) temp_name = m[1], temp_fd = m[2], step = FSYNC_TEMP;
        break;
      case FSYNC_TEMP:
        if (qv::test::regex_search(line, m, fsync_call) && m[1] == temp_fd) step = RENAME;
        EXPECT_FALSE(qv::test::regex_search(line, rename_call)) << "rename before the flush: " << line;
        break;
      case RENAME:
        if (qv::test::regex_search(line, m, rename_call) && m[1] == temp_name) step = OPEN_FOLDER;
        break;
      case OPEN_FOLDER:
        if (qv::test::regex_search(line, m, open_folder)) folder_fd = m[1], step = FSYNC_FOLDER;
        break;
      case FSYNC_FOLDER:
        if (qv::test::regex_search(line, m, fsync_call) && m[1] == folder_fd) step = DONE;
        break;
      case DONE:
        break;
    }
  }
  EXPECT_EQ(step, DONE) << "stopped at step " << step << " of the trace:\n" << atomic_slurp(log);
}

}  // namespace
}  // namespace qv
