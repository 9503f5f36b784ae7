#include "base/tests/read_stream.hpp"
#include "print/print.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "test/source_dir.hpp"

namespace qv::print {
namespace print_test {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// An answer as one text of at most 200 bytes, so that a failing case prints readably.
std::string shown(const std::expected<std::string, Error>& answer) {
  // The prefix keeps a reply and an error of the same wording apart. The cut counts the prefix
  // too, so two answers that differ only past byte 200 compare equal.
  return (answer ? "reply: " + *answer : "error: " + answer.error().message).substr(0, 200);
}

// With no printer, no sides and no extra options, lp_args turns this job into exactly eight
// arguments: the pairs for -n and -t, then two -o pairs.
Job eight_argument_job() {
  Job job;
  job.title = "Brochure";
  job.copies = 1;
  job.collate = true;
  job.fit_to_page = true;
  return job;
}

// Whole vectors are compared, so a swapped pair fails as surely as a wrong value. Copies of 0 come
// out as 1 and 5000 as 999, and an empty title still takes its place after -t.
TEST(LpArgs, FixedOrderAndClampedCopies) {
  struct Case {
    const char* name;
    Job job;
    Strings args;
  };
  // Gives a changed copy of the base job, so a case names just what differs from the eight
  // arguments.
  const auto with = [](auto change) {
    Job job = eight_argument_job();
    change(job);
    return job;
  };
  const Case cases[] = {
      {"eight", eight_argument_job(),
       {"-n", "1", "-t", "Brochure", "-o", "collate=true", "-o", "print-scaling=auto-fit"}},
      {"copies 0", with([](Job& j) { j.copies = 0; }),
       {"-n", "1", "-t", "Brochure", "-o", "collate=true", "-o", "print-scaling=auto-fit"}},
      {"copies 5000", with([](Job& j) { j.copies = 5000; }),
       {"-n", "999", "-t", "Brochure", "-o", "collate=true", "-o", "print-scaling=auto-fit"}},
      {"empty title", with([](Job& j) { j.title.clear(); }),
       {"-n", "1", "-t", "", "-o", "collate=true", "-o", "print-scaling=auto-fit"}},
      {"everything",
       with([](Job& j) {
         j.printer = "Office_Laser";
         j.copies = 3;
         j.collate = false;
         j.fit_to_page = false;
         j.monochrome = true;
         j.sides = Sides::TwoSidedShortEdge;
         // Duplex is one of the reserved names, so two of these three options survive and follow
         // the job's own settings in the order given here.
         j.options = {{"media", "iso_a4_210x297mm"}, {"Duplex", "None"}, {"output-bin", "top"}};
       }),
       {"-d", "Office_Laser", "-n", "3", "-t", "Brochure", "-o", "collate=false", "-o", "sides=two-sided-short-edge", "-o",
        "print-color-mode=monochrome", "-o", "fit-to-page=false", "-o", "media=iso_a4_210x297mm", "-o", "output-bin=top"}},
      {"one-sided", with([](Job& j) { j.sides = Sides::OneSided; }),
       {"-n", "1", "-t", "Brochure", "-o", "collate=true", "-o", "sides=one-sided", "-o", "print-scaling=auto-fit"}},
      {"long edge", with([](Job& j) { j.sides = Sides::TwoSidedLongEdge; }),
       {"-n", "1", "-t", "Brochure", "-o", "collate=true", "-o", "sides=two-sided-long-edge", "-o",
        "print-scaling=auto-fit"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lp_args(c.job), c.args) << c.name;
}

TEST(LpArgs, ExtraOptionsPassOnlyWhenSafe) {
  // A default job makes eight arguments (its empty title counts as one), and an accepted option
  // adds "-o" and "name=value". Ten therefore means passed and eight means dropped. A new default
  // argument in lp_args would shift this count.
  const auto passes = [](std::string name, std::string value) {
    Job job;
    job.options = {{name, value}};
    return lp_args(job).size() == 10;
  };
  EXPECT_TRUE(passes("media", "iso_a4_210x297mm"));
  // 64 bytes is the longest name or value let through; the two checks after this one go a single
  // byte over, on one side at a time.
  EXPECT_TRUE(passes(std::string(64, 'n'), std::string(64, 'v')));
  EXPECT_FALSE(passes(std::string(65, 'n'), "v"));
  EXPECT_FALSE(passes("n", std::string(65, 'v')));
  EXPECT_FALSE(passes("", "v"));
  EXPECT_FALSE(passes("media", ""));
  EXPECT_FALSE(passes("my option", "v"));
  EXPECT_FALSE(passes("media", "a/b"));
  for (const char* reserved : {"Duplex", "Collate", "PageSize", "PageRegion", "ImageableArea", "PaperDimension"}) {
    EXPECT_FALSE(passes(reserved, "v")) << reserved;
  }
  EXPECT_TRUE(passes("duplex", "v")) << "the reserved names compare case-sensitively";
  // Tries all byte values, NUL and those above 0x7E included. The leading letter keeps the text
  // from being empty or a reserved name, so the byte alone decides the outcome. The range is
  // tested on the int, because a plain char may be negative from 0x80 up.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const bool allowed = b >= 0x21 && b <= 0x7E && c != '"' && c != '/' && c != ':' && c != '=';
    EXPECT_EQ(passes(std::string("a") + c, "v"), allowed) << "name byte " << b;
    EXPECT_EQ(passes("n", std::string("v") + c), allowed) << "value byte " << b;
  }
}

TEST(Listing, PrintersDefaultsAndDestinations) {
  struct Case {
    const char* name;
    std::string listing;
    std::optional<std::string> destinations;
    std::vector<Printer> printers;
  };
  // In "CR LF, no final feed" the last line keeps its carriage return, as no feed follows it, and
  // the name is still "B" because first_word stops at white space. In "empty default matches
  // nothing" the default is an empty name rather than none, and printer names are never empty.
  // Repeats stay when they come from the listing and are dropped when they come from the
  // destinations.
  const Case cases[] = {
      {"words after the name", "printer Office_Laser is idle.  enabled since Mon\n", std::nullopt, {{"Office_Laser", false}}},
      {"spaces only", "printer    \nprinter ", std::nullopt, {}},
      {"capital P", "Printer Office_Laser is idle.\n", std::nullopt, {}},
      {"no space", "printerOffice_Laser\nprinter\n", std::nullopt, {}},
      {"CR LF, no final feed", "printer A is idle.\r\nprinter B\r", std::nullopt, {{"A", false}, {"B", false}}},
      {"indented lines", "printer A is idle.\n\tprinter B\n  Description: x\n", std::nullopt, {{"A", false}}},
      {"duplicates kept", "printer A x\nprinter A y\n", std::nullopt, {{"A", false}, {"A", false}}},
      {"default", "printer A\nprinter B\nsystem default destination: B\r\n", std::nullopt, {{"A", false}, {"B", true}}},
      {"first default line wins", "system default destination: A\nsystem default destination: B\nprinter A\nprinter B\n",
       std::nullopt, {{"A", true}, {"B", false}}},
      {"empty default matches nothing", "printer A\nsystem default destination:\n", std::nullopt, {{"A", false}}},
      {"no default", "printer A\nno system default destination\n", std::nullopt, {{"A", false}}},
      {"destinations", "printer Office_Laser x\nsystem default destination: Remote_Queue\n",
       "Office_Laser\n  Remote_Queue  \n\n",
       {{"Office_Laser", false}, {"Remote_Queue", true}}},
      {"destinations repeat", "", "B\nA\nB\n\tA\r\n", {{"B", false}, {"A", false}}},
      {"empty destinations", "printer A\n", "", {{"A", false}}},
      {"Unicode white space", "printer \u3000A\u00A0is idle\n", "\u2003B\u3000\n", {{"A", false}, {"B", false}}},
  };
  for (const Case& c : cases) {
    // The view borrows the case's own string, which outlives the call.
    const auto dest = c.destinations ? std::optional<std::string_view>(*c.destinations) : std::nullopt;
    EXPECT_EQ(printers_parsed(c.listing, dest), c.printers) << c.name;
  }
  EXPECT_EQ(default_destination("x\nsystem default destination: Office_Laser\n"), "Office_Laser");
  // The line is there but names nothing, which gives an empty name; the two checks below, without
  // such a line, give none.
  EXPECT_EQ(default_destination("system default destination:"), "");
  EXPECT_EQ(default_destination("System default destination: A"), std::nullopt);
  EXPECT_EQ(default_destination(""), std::nullopt);
}

TEST(Listing, JobMessage) {
  struct Case {
    std::string output;
    std::string reply;
  };
  // The third case needs both trims: the outer one brings "(0 file(s))" to the end so that it is
  // recognised, the second removes the blank and tab left before it. A count other than 0 stays in
  // the reply.
  const Case cases[] = {
      {"request id is Office_Laser-17 (1 file(s))\n", "request id is Office_Laser-17 (1 file(s))"},
      {"request id is Office_Laser-17 (0 file(s))\n", "request id is Office_Laser-17"},
      {"  request id is X-1 \t (0 file(s))  \r\n", "request id is X-1"},
      {"(0 file(s))", ""},
      {"", ""},
      {"id \xFF\n", "id \xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(job_message(c.output), c.reply) << c.output;
}

// The stand-in spooler first on PATH, and a folder for what it records.
class FakeSpooler : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs running at the same time out of each other's
  // records.
  fs::path log = fs::temp_directory_path() / ("qv-print-" + std::to_string(::getpid()));
  // Read while the fixture is constructed, before SetUp replaces PATH.
  std::string path_before = std::getenv("PATH") ? std::getenv("PATH") : "";

  // Starts from an empty folder and without the mode variables, so neither records nor a mode set
  // by an earlier test carry over.
  void SetUp() override {
    fs::remove_all(log);
    fs::create_directories(log);
    use_path(fake_folder() + ":/usr/bin:/bin");
    ::setenv("FAKE_SPOOLER_LOG", log.c_str(), 1);
    ::unsetenv("FAKE_LP");
    ::unsetenv("FAKE_LPSTAT");
    ::unsetenv("FAKE_LEAKED_FD");
  }
  void TearDown() override {
    use_path(path_before);
    fs::remove_all(log);
  }
  static std::string fake_folder() { return std::string(QV_SOURCE_DIR) + "/libs/print/tests/spooler"; }
  static void use_path(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
  std::string recorded(const char* name) const {
    std::ifstream in(log / name, std::ios::binary);
    return ::qv::test::read_stream(in);
  }
  // Splits the record at the NUL that ends each argument, so empty arguments and ones with blanks
  // or quotes come back exactly: "-t", NUL, NUL gives "-t" and "". Text after the last NUL is
  // ignored.
  Strings recorded_args() const {
    Strings args;
    const std::string text = recorded("lp.args");
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
      args.push_back(text.substr(start, end - start));
    }
    return args;
  }
};

// Filler rather than a real PDF, as the client never looks inside. The first factor repeats after
// 256 bytes and the second changes every 512 (byte 0 is 0, byte 512 is 1), so a lost, doubled or
// swapped block normally shows in the comparison.
std::vector<std::uint8_t> pdf_of(std::size_t size) {
  std::vector<std::uint8_t> pdf(size);
  for (std::size_t i = 0; i < size; ++i) pdf[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 9));
  return pdf;
}

TEST_F(FakeSpooler, PrintersFromBothListings) {
  const std::vector<Printer> expected = {
      {"Office_Laser", true}, {"Photo_\xEF\xBF\xBDInkjet", false}, {"Remote_Queue", false}};
  EXPECT_EQ(printers(), expected) << "lpstat's exit status 1 and its standard error change nothing";
  // Two runs in this order: the listing with the default first, the destinations after it.
  EXPECT_EQ(recorded("lpstat.args"), "-p -d \n-e \n");
  EXPECT_EQ(recorded("lpstat.env"), "LC_ALL=C LANG=C SOFTWARE=Qelt\n");
  const std::string args[] = {"-e"};
  const auto command = lpstat_with(args);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->program, fs::path(fake_folder()) / "lpstat");
  EXPECT_EQ(command->args, Strings{"-e"});
  using Env = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(command->env, (Env{{"LC_ALL", "C"}, {"LANG", "C"}, {"SOFTWARE", "Qelt"}}));
}

TEST_F(FakeSpooler, SubmissionsAndTheirAnswers) {
  struct Case {
    const char* mode;
    std::size_t bytes;
    std::expected<std::string, Error> answer;
    bool whole;  // lp read the whole PDF
  };
  using E = std::unexpected<Error>;
  // Sizes in the millions exceed the 1 MiB pipe the client asks for, so the writer cannot finish
  // unless lp reads. The silent refusal expects the refusal text although part of the PDF may be
  // unsent, because a non-zero exit status is judged before the writer's error. "early" gets as
  // far as the writer's error, a broken pipe.
  const Case cases[] = {
      {"ok", 300'000, "request id is Office_Laser-17 (1 file(s))", true},
      {"zero-files", 10, "request id is Office_Laser-18", true},
      {"ok", 0, "request id is Office_Laser-17 (1 file(s))", true},
      {"refuse", 5'000'000, E(Error{"lp: The printer or class does not exist."}), true},
      {"refuse-silently", 5'000'000, E(Error{"the print job was refused"}), false},
      {"signal", 5'000'000, E(Error{"the print job was refused"}), false},
      {"early", 5'000'000, E(Error{"the print job could not be sent to the spooler: Broken pipe"}), false},
      {"flood", 3'000'000, "request id is flood-1", true},
      {"slow", 3'000'000, "request id is slow-1", true},
  };
  // Left open across exec, as a careless library would: lp must not get it.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ::setenv("FAKE_LEAKED_FD", std::to_string(leaked).c_str(), 1);
  for (const Case& c : cases) {
    ::setenv("FAKE_LP", c.mode, 1);
    // Otherwise bytes recorded by the case before could pass for this one's.
    fs::remove(log / "lp.stdin");
    const std::vector<std::uint8_t> pdf = pdf_of(c.bytes);
    Job job = eight_argument_job();
    // A shell would run the touch command and the backquoted `id` in the title. Passed as an
    // argument vector, both must reach lp letter for letter, and the file checked for after the
    // loop must not exist.
    job.printer = "Office \"Laser\" $(touch " + (log / "pwned").string() + ")";
    job.title = "a;b `id` 'c'";
    const auto answer = submit_with_progress(pdf, job);
    EXPECT_EQ(shown(answer), shown(c.answer)) << c.mode;
    EXPECT_EQ(recorded_args(), lp_args(job)) << c.mode;
    // Elsewhere lp may end with input unread, so how much it recorded is not fixed.
    if (c.whole) {
      EXPECT_EQ(recorded("lp.stdin"), std::string(pdf.begin(), pdf.end())) << c.mode;
    }
    EXPECT_EQ(recorded("lp.leaked"), "closed\n") << c.mode;
    EXPECT_EQ(recorded("lp.env").find("SOFTWARE=Qelt"), std::string::npos) << "lp gets the environment unchanged";
  }
  ::close(leaked);
  EXPECT_FALSE(fs::exists(log / "pwned"));
}

TEST_F(FakeSpooler, MissingToolsOrOnlyInARelativeFolder) {
  const fs::path here = fs::current_path();
  fs::current_path(fs::path(fake_folder()).parent_path());
  for (const std::string& path : {(log / "nothing").string(), std::string("spooler"), std::string("./spooler"),
                                 std::string(":spooler:")}) {
    use_path(path);
    EXPECT_EQ(printers(), std::vector<Printer>{}) << path;
    const std::uint8_t byte = '%';
    EXPECT_EQ(submit_with_progress(std::span(&byte, 1), Job{}),
              std::unexpected(Error{"the print spooler is not available: No such file or directory"}))
        << path;
  }
  fs::current_path(here);
  EXPECT_FALSE(fs::exists(log / "lp.args"));
  ::unsetenv("PATH");
  EXPECT_EQ(printers(), std::vector<Printer>{});
}

TEST_F(FakeSpooler, ANulInAnArgumentIsRefusedBeforeLpStarts) {
  Job job;
  // The explicit length of 12 keeps the NUL and what follows; built from the literal alone, the
  // string would end at "Office".
  job.printer = std::string("Office\0Other", 12);
  const std::uint8_t byte = '%';
  EXPECT_EQ(submit_with_progress(std::span(&byte, 1), job),
            std::unexpected(Error{"the print spooler is not available: Invalid argument"}));
  EXPECT_FALSE(fs::exists(log / "lp.args"));
}

TEST_F(FakeSpooler, HangingToolsAreKilledAtTheTimeout) {
  ::setenv("FAKE_LP", "hang", 1);
  ::setenv("FAKE_LPSTAT", "hang", 1);
  // A deadline of one second stands for the spooler's ten: the same wait and kill, a tenth the time.
  constexpr std::chrono::milliseconds kDeadline{1'000};
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  // Runs beside the submission so that the two one-second waits overlap. The end time is taken
  // inside the task, because the result may be collected later than the listing ended. A listing
  // that hangs skips the destinations run, so one deadline passes, not two.
  auto listing = std::async(std::launch::async, [&] {
    auto list = printers(kDeadline);
    return std::pair(list, Clock::now());
  });
  // A hundred bytes fit into the pipe at once. Progress then stops, and with it the restarting of
  // lp's deadline.
  const std::vector<std::uint8_t> pdf = pdf_of(100);
  const auto answer = submit_with_progress(pdf, Job{}, kDeadline);
  const auto submitted = Clock::now();
  const auto [list, listed] = listing.get();
  EXPECT_EQ(answer, std::unexpected(Error{"the print spooler is not available: no answer within 1 s"}));
  EXPECT_EQ(list, std::vector<Printer>{}) << "a hanging lpstat counts as not run";
  EXPECT_LT(submitted - start, kDeadline + std::chrono::seconds(1));
  EXPECT_LT(listed - start, kDeadline + std::chrono::seconds(1));
  // The lower bound shows that lp was given its full deadline and did not simply fail early.
  EXPECT_GE(submitted - start, kDeadline);
}

// Listing /proc/self/fd opens a descriptor of its own, which is counted in both the earlier and
// the later call and so cancels out.
std::size_t entries(const char* folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(FakeSpooler, ManySubmissionsLeaveNoChildDescriptorOrThread) {
  const std::size_t fds = entries("/proc/self/fd");
  const std::size_t threads = entries("/proc/self/task");
  const std::vector<std::uint8_t> pdf = pdf_of(70'000);
  // Alternates success, refusal and broken pipe, 66 or 67 runs of each, so a leak on any one of
  // these paths would add up well past the starting counts.
  for (int i = 0; i < 200; ++i) {
    ::setenv("FAKE_LP", i % 3 == 0 ? "ok" : i % 3 == 1 ? "refuse-silently" : "early", 1);
    (void)submit_with_progress(pdf, eight_argument_job());
  }
  EXPECT_EQ(entries("/proc/self/fd"), fds);
  EXPECT_EQ(entries("/proc/self/task"), threads);
  // A child still running would give 0 and an unreaped one its process id; -1 with ECHILD means
  // there is none of either kind.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left";
  EXPECT_EQ(errno, ECHILD);
}

// CUPS's own tools with no scheduler running: no printers, and lp's own refusal.
TEST_F(FakeSpooler, CupsWithoutAScheduler) {
  if (!fs::exists("/usr/bin/lpstat") || !fs::exists("/usr/bin/lp")) GTEST_SKIP() << "cups-client is not installed";
  use_path("/usr/bin:/bin");
  ::setenv("CUPS_SERVER", (log / "no-scheduler.sock").c_str(), 1);
  EXPECT_EQ(printers(), std::vector<Printer>{});
  const std::vector<std::uint8_t> pdf = pdf_of(1000);
  const auto answer = submit_with_progress(pdf, eight_argument_job());
  ::unsetenv("CUPS_SERVER");
  // Has to stop the test here, as reading the error of a successful answer is undefined. The
  // server variable is cleared before it, so leaving early does not pass it on to later tests.
  ASSERT_FALSE(answer);
  // Just the prefix is compared, because the rest is CUPS's own wording.
  EXPECT_TRUE(answer.error().message.starts_with("lp: ")) << answer.error().message;
}

}  // namespace print_test
}  // namespace qv::print
