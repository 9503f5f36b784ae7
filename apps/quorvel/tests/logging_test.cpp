/*
 * Drives the logger against real folders, descriptors and threads and reads the resulting files
 * back as text. The usual path is a logger built over an echo descriptor, lines pushed in with
 * put, a folder given through attach_dir, and then slurp and lines_of on both sides. Lines written
 * before a folder is attached wait in the logger, so several tests write first and attach later.
 * The descriptors belong to the tests, which close them themselves. The umask, the global sink,
 * the filter and an environment variable are process-wide, so the tests that change them save the
 * old value and put it back.
 */
#include "quorvel/logging.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/std_regex.hpp"
#include "shell_test_support.hpp"

namespace qv::logging {
namespace logging_test {

namespace fs = std::filesystem;

// A fresh folder for one test, removed when it ends.
struct Scratch {
  fs::path root;
  // Process id plus test name keep the folders of parallel runs, and of tests within a run, apart.
  explicit Scratch(std::string_view name)
      : root(fs::temp_directory_path() /
             ("qv-logging-" + std::to_string(::getpid()) + "-" + std::string(name))) {
    // A run that crashed under the same process id may have left files here, which would upset the
    // counts and rotations checked later.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Scratch() { fs::remove_all(root); }
};

using shell_test::slurp;

// Splits at newlines and drops them. A final newline adds no empty entry, so "a\nb" and "a\nb\n"
// both give two lines, while a blank line in the middle is kept as an empty string. Empty text
// gives an empty list.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // Without a further newline, end is npos and the length far exceeds what is left; substr cuts
    // it to the rest of the text, and the next line ends the loop.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The echo side as a file, appended to line by line.
int open_echo(const fs::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// The line goes out as given, so the caller must supply the newline; the record beside it is a
// default one.
void put(AppLogger& logger, const std::string& line) {
  logger.write(log::Record{}, line);
}

TEST(AppLogger, HoldsBack512LinesThenCountsTheRest) {
  Scratch s("early");
  const int echo = open_echo(s.root / "stderr");
  AppLogger logger(echo);
  for (int i = 0; i < 600; ++i) put(logger, "line " + std::to_string(i) + "\n");
  const auto path = logger.attach_dir(s.root / "logs");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, s.root / "logs" / "quorvel.log");
  put(logger, "after\n");
  ::close(echo);

  const auto file = lines_of(slurp(*path));
  // 512 held lines, one notice about the dropped ones and the line written after attaching: 514.
  ASSERT_EQ(file.size(), 514u);
  EXPECT_EQ(file[0], "line 0");
  EXPECT_EQ(file[511], "line 511");
  EXPECT_EQ(file[512], "88 earlier log lines were dropped before the log file was opened");
  EXPECT_EQ(file[513], "after");
  const auto echoed = lines_of(slurp(s.root / "stderr"));
  ASSERT_EQ(echoed.size(), 601u) << "standard error gets every line";
  EXPECT_EQ(echoed[599], "line 599");
}

TEST(AppLogger, TheCapLineIsTheFilesLast) {
  Scratch s("cap");
  const int echo = open_echo(s.root / "stderr");
  AppLogger logger(echo, 100);
  // Attached before the first line, so the 100 bytes are used up by the loop below and nothing
  // else.
  ASSERT_TRUE(logger.attach_dir(s.root));
  const std::string line(29, 'x');
  for (int i = 0; i < 5; ++i) put(logger, line + "\n");  // 30 bytes each: the fourth would pass 100
  ::close(echo);
  // Three lines make 90 bytes. The fourth would make 120, so the notice takes its place, though
  // the notice itself carries the file past 100. The fifth line adds neither itself nor a second
  // notice.
  EXPECT_EQ(slurp(s.root / "quorvel.log"),
            line + "\n" + line + "\n" + line + "\n" +
                "log file reached 100 bytes; later records go to standard error only\n");
  EXPECT_EQ(lines_of(slurp(s.root / "stderr")).size(), 5u);
}

TEST(AppLogger, EachStartRotatesAndKeepsTwoOlderLogs) {
  Scratch s("rotate");
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (int run = 1; run <= 4; ++run) {
    // A new logger per turn stands for a new start of the program. Attaching moves quorvel.log to
    // quorvel.1.log and that one to quorvel.2.log, so by the fourth turn "run 1" has fallen off
    // the end.
    AppLogger logger(devnull);
    put(logger, "run " + std::to_string(run) + "\n");
    ASSERT_TRUE(logger.attach_dir(s.root / "logs"));
  }
  ::close(devnull);
  EXPECT_EQ(slurp(s.root / "logs" / "quorvel.log"), "run 4\n");
  EXPECT_EQ(slurp(s.root / "logs" / "quorvel.1.log"), "run 3\n");
  EXPECT_EQ(slurp(s.root / "logs" / "quorvel.2.log"), "run 2\n");
  // Counts directory entries, so a quorvel.3.log or a leftover under another name would show as
  // well.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.root / "logs"), fs::directory_iterator()), 3);
}

TEST(AppLogger, FailuresNameTheFolderAndKeepTheLinesBack) {
  Scratch s("fail");
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  AppLogger logger(devnull);
  put(logger, "kept\n");
  { std::ofstream(s.root / "file") << "x"; }
  // "file" is a regular file, so no folder can be made beneath it.
  const auto blocked = logger.attach_dir(s.root / "file" / "logs");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), (s.root / "file" / "logs").string() + ": Not a directory");

  // A rotation that cannot happen opens no file.
  fs::create_directories(s.root / "logs" / "quorvel.2.log" / "full");
  { std::ofstream(s.root / "logs" / "quorvel.1.log") << "older\n"; }
  // The step from quorvel.1.log to quorvel.2.log cannot succeed, because a folder with something
  // in it holds the target name.
  const auto rotation = logger.attach_dir(s.root / "logs");
  ASSERT_FALSE(rotation);
  EXPECT_EQ(rotation.error(), (s.root / "logs").string() + ": Is a directory");
  EXPECT_FALSE(fs::exists(s.root / "logs" / "quorvel.log"));

  fs::remove_all(s.root / "logs" / "quorvel.2.log");
  // The same logger tries a third time with the obstacle gone. The line put before both failures
  // must still be waiting, and quorvel.1.log must not have been lost in the failed rotation.
  ASSERT_TRUE(logger.attach_dir(s.root / "logs"));
  EXPECT_EQ(slurp(s.root / "logs" / "quorvel.log"), "kept\n");
  EXPECT_EQ(slurp(s.root / "logs" / "quorvel.2.log"), "older\n");
  ::close(devnull);
}

TEST(AppLogger, AFailedWriteStopsTheFileSide) {
  Sink sink;
  // Linux's /dev/full opens normally but fails each write with "no space left", which gives a
  // write error without filling a disk.
  sink.fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(sink.fd, 0);
  sink.append("lost\n");
  EXPECT_TRUE(sink.stopped);
  EXPECT_EQ(sink.fd, -1);
  // "lost\n" is 5 bytes: the count grows by the requested length even though none of it arrived.
  EXPECT_EQ(sink.written, 5u) << "the byte count is kept as it was asked";
}

// Asks the stat program for the octal mode. If it cannot be started the answer is "?", which
// matches no mode and so fails the comparison.
std::string mode_by_stat(const fs::path& path) {
  const std::string command = "stat -c %a '" + path.string() + "'";
  std::FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return "?";
  char buffer[32] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, p);
  ::pclose(p);
  std::string out(buffer, n);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(AppLogger, LogsAndTheirFoldersAreTheUsersAlone) {
  Scratch s("modes");
  // With 022 an ordinary folder would come out as 755, with 0 as 777, so 700 and 600 under both
  // masks cannot be the umask's doing. The mask is printed in decimal: octal 022 names the folder
  // config-18.
  for (const mode_t mask : {mode_t(022), mode_t(0)}) {
    const fs::path config = s.root / ("config-" + std::to_string(mask));
    const mode_t old = ::umask(mask);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
      // The inner block ends the logger before its descriptor is closed.
      AppLogger logger(devnull);
      const auto path = logger.attach_dir(config / "logs");
      ASSERT_TRUE(path) << path.error();
    }
    ::close(devnull);
    ::umask(old);
    EXPECT_EQ(mode_by_stat(config), "700") << mask;
    EXPECT_EQ(mode_by_stat(config / "logs"), "700") << mask;
    EXPECT_EQ(mode_by_stat(config / "logs" / "quorvel.log"), "600") << mask;
  }
}

TEST(AppLogger, LinesOfEightThreadsStayWholeWhileTheLogRotates) {
  Scratch s("threads");
  const int echo = open_echo(s.root / "stderr");
  // Shared between the global sink, which the threads write through, and this test, which keeps
  // calling attach_dir on it.
  auto logger = std::make_shared<AppLogger>(echo);
  const log::Filter filter_before = log::filter();
  // The threads log at info under "quorvel::test"; the quorvel* rule lets those through while
  // other targets stay at warn.
  log::set_filter(log::Filter::parse("warn,quorvel*=info"));
  auto previous = log::set_sink(logger);

  constexpr int kThreads = 8, kLines = 300;
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &finished] {
      log::set_thread_name("worker-" + std::to_string(t));
      for (int i = 0; i < kLines; ++i) {
        // Zero to 96 dots vary the line length, so a torn or merged line is unlikely to look like
        // a whole one.
        log::info("quorvel::test", "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                                       std::string(static_cast<std::size_t>(i % 97), '.'));
      }
      ++finished;
    });
  }
  // Rotate for as long as the threads log.
  std::vector<std::string> errors;
  int rotations = 0;
  do {
    if (auto attached = logger->attach_dir(s.root / "logs"); !attached) errors.push_back(attached.error());
    ++rotations;
  } while (finished.load() < kThreads);
  // The threads must be done before the sink and filter go back and the echo descriptor closes, as
  // they log through all three.
  for (std::thread& t : threads) t.join();
  log::set_sink(previous);
  log::set_filter(filter_before);
  ::close(echo);

  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_GT(rotations, 1);
  // The \1 ties the thread number in the message to the one in the thread's name, so a line pieced
  // together from two threads does not match.
  const qv::test::Regex whole(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z INFO  \[worker-(\d)\] quorvel::test: thread \1 line (\d+) \.*)");
  auto check = [&](const fs::path& path, std::set<std::string>& seen) {
    for (const std::string& line : lines_of(slurp(path))) {
      qv::test::Match m;
      EXPECT_TRUE(qv::test::regex_match(line, m, whole)) << path.filename() << ": " << line;
      // The first 25 characters are the 24 of the timestamp and a space. What remains names thread
      // and line number, unique per record, so a second sighting means the record was written
      // twice.
      EXPECT_TRUE(seen.insert(line.substr(25)).second) << "twice: " << line;
    }
  };
  std::set<std::string> echoed;
  check(s.root / "stderr", echoed);
  EXPECT_EQ(echoed.size(), std::size_t(kThreads * kLines));
  // Rotation discards older logs, so the files are checked for whole and unrepeated lines but not
  // for their number, unlike the echo with its 8 * 300 = 2400.
  std::set<std::string> in_files;
  for (const char* name : {"quorvel.log", "quorvel.1.log", "quorvel.2.log"})
    check(s.root / "logs" / name, in_files);
}

TEST(AppLogger, InstallsOnceWithTheFilterOfItsVariable) {
  const log::Filter filter_before = log::filter();
  // Clears the sink so that the first install finds none, and keeps the old one for later.
  auto previous = log::set_sink(nullptr);
  const char* value_before = std::getenv(kFilterVariable);
  // Copied because the setenv that follows may invalidate the pointer getenv returned.
  const std::string saved = value_before ? value_before : "";
  ::setenv(kFilterVariable, "debug,quorvel::gpu=off", 1);

  const auto installed = install();
  const log::Filter filter_installed = log::filter();
  ::setenv(kFilterVariable, "trace", 1);
  // The variable now says "trace", so a second call that still applied the filter would be noticed
  // below.
  const auto again = install();
  const log::Filter filter_after = log::filter();

  log::set_sink(previous);
  log::set_filter(filter_before);
  if (value_before) {
    ::setenv(kFilterVariable, saved.c_str(), 1);
  } else {
    ::unsetenv(kFilterVariable);
  }
  EXPECT_NE(installed, nullptr);
  EXPECT_EQ(filter_installed, log::Filter::parse("debug,quorvel::gpu=off"));
  EXPECT_EQ(again, nullptr) << "a second installation finds a logger in place";
  EXPECT_EQ(filter_after, filter_installed) << "and leaves the filter alone";
}

}  // namespace logging_test
}  // namespace qv::logging
