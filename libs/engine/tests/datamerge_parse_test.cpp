// The data-merge pieces the commands share: record selection, record numbers, image candidates, the
// fingerprints and statuses of linked files (against stat, touch and real files from Debian), and
// relative paths (against Python's os.path.relpath).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/datamerge/parse.hpp"
#include "engine/file/commands.hpp"
#include "file_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace parse = cmd::datamerge::parse;

constexpr const char* kDebianCsv = "/usr/share/distro-info/debian.csv";

// The selection as "0,1,2", or the message.
std::string selected(std::size_t count, std::string_view mode, std::uint32_t one, std::string_view range,
                     std::optional<std::uint32_t> limit = std::nullopt) {
  const auto r = parse::select_records(count, mode, one, range, limit);
  if (!r) return r.error();
  std::string out;
  for (const std::size_t i : *r) out += (out.empty() ? "" : ",") + std::to_string(i);
  return out;
}

TEST(SelectRecords, EdgeCases) {
  struct Case {
    std::size_t count;
    const char* mode;
    std::uint32_t one;
    const char* range;
    std::optional<std::uint32_t> limit;
    const char* expected;
  };
  const Case cases[] = {
      {10, "range", 1, "3-5, 4, 1", {}, "2,3,4,0"},
      {10, "range", 1, "5-3", {}, "range 5-3 is reversed"},
      {10, "range", 1, "0-2", {}, "record 0 is out of range"},
      {10, "range", 1, "2-12", {}, "record 11 is out of range"},
      {10, "range", 1, "11-12", {}, "record 11 is out of range"},
      {10, "range", 1, "1-4294967295", {}, "record 11 is out of range"},
      {10, "range", 1, " , ", {}, "no records"},
      {10, "range", 1, "", {}, "no records"},
      {10, "range", 1, "\u3000\t", 0, "no records"},  // blank comes before the limit
      {10, "range", 1, "1,,2", {}, "0,1"},
      {10, "range", 1, "-3", {}, "bad record \"\""},
      {10, "range", 1, "3-", {}, "bad record \"\""},
      {10, "range", 1, "1-2-3", {}, "bad record \"2-3\""},
      {10, "range", 1, " 1 - 3 ,", {}, "0,1,2"},
      {10, "range", 1, "+2, 002", {}, "1"},
      {10, "range", 1, "3 4", {}, "bad record \"3 4\""},
      {10, "range", 1, "4294967296", {}, "bad record \"4294967296\""},
      {10, "range", 1, "0", {}, "record 0 is out of range"},
      {10, "range", 1, "1, x, 0", {}, "bad record \"x\""},  // parts fail in order
      {10, "range", 1, "1-5, 0", 2, "record 0 is out of range"},  // every part is read before the limit cuts
      {10, "range", 1, "2-3, 1-10", 4, "1,2,0,3"},
      {10, "range", 1, "1-3", 0, "limit must be at least 1"},
      {10, "all", 1, "", 3, "0,1,2"},
      {10, "all", 1, "", 30, "0,1,2,3,4,5,6,7,8,9"},
      {0, "all", 1, "", 0, "limit must be at least 1"},  // even when nothing would be selected
      {0, "all", 1, "", {}, "no records"},
      {10, "one", 0, "", {}, "record 0 is out of range"},
      {10, "one", 10, "", {}, "9"},
      {10, "one", 11, "", {}, "record 11 is out of range"},
      {10, "one", 4, "", 0, "limit must be at least 1"},
      {10, "All", 1, "", {}, "unknown records value \"All\""},
      {10, "", 1, "", {}, "unknown records value \"\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selected(c.count, c.mode, c.one, c.range, c.limit), c.expected)
        << c.mode << " [" << c.range << "] over " << c.count;
  }
}

// Spans over records chosen before are passed over without visiting them again, and a text of a
// megabyte naming the same spans over and over selects each record once, in order.
TEST(SelectRecords, RepeatedLargeSpansSelectEachRecordOnce) {
  const auto twice = parse::select_records(100'000, "range", 1, "1-100000, 1-100000", std::nullopt);
  ASSERT_TRUE(twice);
  ASSERT_EQ(twice->size(), 100'000u);
  for (std::size_t i = 0; i < twice->size(); ++i) ASSERT_EQ((*twice)[i], i);

  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += "50000-100000, 1-100000, 7,";
  const auto many = parse::select_records(100'000, "range", 1, text, std::nullopt);
  ASSERT_TRUE(many);
  ASSERT_EQ(many->size(), 100'000u);
  EXPECT_EQ((*many)[0], 49'999u);
  EXPECT_EQ((*many)[50'001], 0u);

  // A small span over a source of ten million records chooses five.
  EXPECT_EQ(selected(10'000'000, "range", 1, "9999996-10000000"), "9999995,9999996,9999997,9999998,9999999");
}

// Random valid range texts over 40 records against choosing record by record with a flag each.
TEST(SelectRecords, RandomSpansAgreeWithChoosingOneByOne) {
  std::mt19937 rng(5613);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t count = 40;
    std::string text;
    std::vector<std::size_t> expected;
    std::vector<bool> taken(count, false);
    const int parts = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < parts; ++k) {
      const std::uint32_t a = 1 + rng() % count;
      const std::uint32_t b = rng() % 3 == 0 ? a : a + rng() % (count - a + 1);
      text += (k ? ", " : "") + std::to_string(a) + (a == b && rng() % 2 ? "" : "-" + std::to_string(b));
      for (std::uint32_t n = a; n <= b; ++n) {
        if (!taken[n - 1]) expected.push_back(n - 1);
        taken[n - 1] = true;
      }
    }
    const std::optional<std::uint32_t> limit =
        rng() % 3 == 0 ? std::optional<std::uint32_t>(1 + rng() % 30) : std::nullopt;
    if (limit && expected.size() > *limit) expected.resize(*limit);
    const auto got = parse::select_records(count, "range", 1, text, limit);
    ASSERT_TRUE(got) << text;
    ASSERT_EQ(*got, expected) << text << " limit " << limit.value_or(0);
  }
}

TEST(ParseRecordNo, Table) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
  };
  const Case cases[] = {
      {"1", 1},          {"+1", 1},       {"007", 7},     {"0", 0},        {"+0", 0},
      {"4294967295", 4294967295u},        {"4294967296", {}},              {"99999999999999999999", {}},
      {"", {}},          {"+", {}},       {"-", {}},      {"-1", {}},      {"++1", {}},
      {" 1", {}},        {"1 ", {}},      {"1a", {}},     {"0x10", {}},    {"\xd9\xa1", {}},
  };
  for (const Case& c : cases) {
    const auto r = parse::parse_record_no(c.text);
    if (c.value) {
      EXPECT_EQ(r, *c.value) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), "bad record \"" + std::string(c.text) + "\"") << c.text;
    }
  }
  // A megabyte of leading zeros is still the number.
  EXPECT_EQ(parse::parse_record_no(std::string(1 << 20, '0') + "42"), 42u);
}

TEST(ImageCandidates, Table) {
  struct Case {
    const char* value;
    std::optional<fs::path> first, second;
    std::vector<fs::path> expected;
  };
  const Case cases[] = {
      {"  HTTPS://example.com/a.png ", "/data", "/doc", {}},
      {"http://x", {}, {}, {}},
      {"Http:/x", "/data", {}, {"/data/Http:/x"}},
      {"", "/data", "/doc", {}},
      {" \t", "/data", "/doc", {}},
      {"pics/a.png", "/data", "/doc", {"/data/pics/a.png", "/doc/pics/a.png"}},
      {"pics/a.png", {}, "/doc", {"/doc/pics/a.png"}},
      {"pics/a.png", {}, {}, {}},
      {"/abs/a.png", "/data", "/doc", {"/abs/a.png"}},
      {"//abs//a.png", "/data", {}, {"//abs//a.png"}},
      {"a.png", "/data", "/data//", {"/data/a.png"}},  // the same path, separators aside
      {" a b.png ", "/d", {}, {"/d/a b.png"}},
      {"a.png", "", {}, {"a.png"}},  // the folder of a document saved under a bare name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse::image_candidates(c.value, c.first, c.second), c.expected) << c.value;
  }
}

TEST(RelativeBetween, Table) {
  struct Case {
    const char* folder;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {"/p/docs", "/p/data/list.csv", "../data/list.csv"},
      {"/p/docs", "/p/docs/list.csv", "list.csv"},
      {"/p/docs", "/p/docs", "docs"},  // the target is the folder itself: its name
      {"/", "/", ""},
      {"/p/docs", "/", "../.."},
      {"/p/docs/", "/p//data/list.csv", "../data/list.csv"},
      {"/a/b/c", "/x/y", "../../../x/y"},
      {"/a", "/a/b/c/d", "b/c/d"},
      {"docs", "docs/x", "x"},
      {"", "a/b", "a/b"},
      {"/p/d\xff", "/p/e\xfe/f", "../e\xef\xbf\xbd/f"},  // names shown with U+FFFD for bad bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse::relative_between(c.folder, c.target), c.expected) << c.folder << " -> " << c.target;
  }
}

// Pairs of normalised absolute paths over a few names: relative_between agrees with Python's
// os.path.relpath on each, except where the target is the folder itself (Python's ".").
TEST(RelativeBetween, AgreesWithPythonRelpath) {
  std::mt19937 rng(56);
  const char* names[] = {"a", "b", "docs", "data", "x y", "list.csv", "..a", "é"};
  const auto random_path = [&] {
    std::string p;
    const int depth = static_cast<int>(rng() % 5);
    for (int i = 0; i < depth; ++i) p += std::string("/") + names[rng() % std::size(names)];
    return p.empty() ? std::string("/") : p;
  };
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < 400; ++i) pairs.emplace_back(random_path(), random_path());
  const fs::path input = filetest::scratch() / "relpath_pairs.txt";
  std::string lines;
  for (const auto& [folder, target] : pairs) lines += folder + "\t" + target + "\n";
  filetest::put(input, lines);
  const std::string script =
      "import os,sys\nfor line in open(sys.argv[1], encoding='utf-8'):\n"
      "    f, t = line.rstrip('\\n').split('\\t')\n    print(os.path.relpath(t, f))\n";
  filetest::put(filetest::scratch() / "relpath.py", script);
  std::istringstream python(filetest::shell("python3 '" + (filetest::scratch() / "relpath.py").string() + "' '" +
                                            input.string() + "'"));
  std::size_t compared = 0;
  for (const auto& [folder, target] : pairs) {
    std::string expected;
    ASSERT_TRUE(std::getline(python, expected)) << "python stopped at " << folder << " -> " << target;
    if (folder == target) continue;
    EXPECT_EQ(parse::relative_between(folder, target), expected) << folder << " -> " << target;
    ++compared;
  }
  EXPECT_GT(compared, 300u);
}

// ---- Fingerprints and statuses of real files ----

class LinkedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = filetest::scratch() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  fs::path dir_;
};

std::string stat_answer(const fs::path& path) {
  std::string out = filetest::shell("stat -L -c '%s %Y' '" + path.string() + "'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string shown(const std::optional<Fingerprint>& f) {
  return f ? std::to_string(f->size) + " " + std::to_string(f->mtime) : "none";
}

TEST_F(LinkedFiles, FingerprintIsWhatStatShows) {
  ASSERT_TRUE(fs::exists(kDebianCsv));
  EXPECT_EQ(shown(parse::fingerprint_of(kDebianCsv)), stat_answer(kDebianCsv));
  // Through a link, the file it names.
  const fs::path link = dir_ / "link.csv";
  fs::create_symlink(kDebianCsv, link);
  EXPECT_EQ(shown(parse::fingerprint_of(link)), stat_answer(kDebianCsv));
  // A time before 1970 counts as 0.
  const fs::path old = dir_ / "old.csv";
  filetest::put(old, std::string("abc"));
  ASSERT_EQ(filetest::shell("touch -d '1960-01-01 00:00:00 UTC' '" + old.string() + "'"), "");
  EXPECT_EQ(shown(parse::fingerprint_of(old)), "3 0");
}

// A linked copy of debian.csv: touched within the same second it stays ok, grown by a byte it is
// modified, gone it is missing; a FIFO, a dangling link and a path of 4 KiB answer at once.
TEST_F(LinkedFiles, StatusFollowsTheFile) {
  const fs::path copy = dir_ / "debian.csv";
  fs::copy_file(kDebianCsv, copy);
  ASSERT_EQ(filetest::shell("touch -d '2024-05-01 12:00:00.100 UTC' '" + copy.string() + "'"), "");
  const std::optional<Fingerprint> stored = parse::fingerprint_of(copy);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size, fs::file_size(kDebianCsv));
  EXPECT_EQ(parse::status_of(copy, stored), SourceStatus::ok);
  EXPECT_EQ(parse::status_of(copy, std::nullopt), SourceStatus::ok);

  ASSERT_EQ(filetest::shell("touch -d '2024-05-01 12:00:00.900 UTC' '" + copy.string() + "'"), "");
  EXPECT_EQ(parse::status_of(copy, stored), SourceStatus::ok);
  ASSERT_EQ(filetest::shell("touch -d '2024-05-01 12:00:01 UTC' '" + copy.string() + "'"), "");
  EXPECT_EQ(parse::status_of(copy, stored), SourceStatus::modified);

  ASSERT_EQ(filetest::shell("touch -d '2024-05-01 12:00:00.500 UTC' '" + copy.string() + "'"), "");
  EXPECT_EQ(parse::status_of(copy, stored), SourceStatus::ok);
  ASSERT_EQ(filetest::shell("printf x >> '" + copy.string() + "' && touch -d '2024-05-01 12:00:00.500 UTC' '" +
                            copy.string() + "'"),
            "");
  EXPECT_EQ(parse::status_of(copy, stored), SourceStatus::modified);
  fs::remove(copy);
  EXPECT_EQ(parse::status_of(copy, stored), SourceStatus::missing);
  EXPECT_EQ(parse::status_of(copy, std::nullopt), SourceStatus::missing);
  EXPECT_FALSE(parse::fingerprint_of(copy));

  // A FIFO has metadata and is never opened, so nothing waits for a writer.
  const fs::path fifo = dir_ / "pipe.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(shown(parse::fingerprint_of(fifo)), stat_answer(fifo));
  EXPECT_EQ(parse::status_of(fifo, std::nullopt), SourceStatus::ok);
  // Its one reader refuses it without opening it for a wait.
  EXPECT_EQ(cmd::file::read_file(fifo).error().message(), fifo.string() + ": not a regular file");

  const fs::path dangling = dir_ / "dangling.csv";
  fs::create_symlink(dir_ / "nowhere.csv", dangling);
  EXPECT_FALSE(parse::fingerprint_of(dangling));
  EXPECT_EQ(parse::status_of(dangling, stored), SourceStatus::missing);

  const fs::path long_path = dir_ / std::string(4096, 'n');
  EXPECT_FALSE(parse::fingerprint_of(long_path));
  EXPECT_EQ(parse::status_of(long_path, std::nullopt), SourceStatus::missing);
}

}  // namespace
}  // namespace qv
