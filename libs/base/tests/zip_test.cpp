#include "base/zip.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/tests/tool_util.hpp"
#include "base/tests/zip_build.hpp"

namespace qv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::zip_test_build;
using test::zip_test_crowd;
using test::zip_test_deflate;
using test::zip_test_deflated;
using test::zip_test_end;
using test::zip_test_put;
using test::ZipTestMember;

Bytes zip_test_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string zip_test_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Text that deflates well, and bytes that do not.
std::string zip_test_json(std::size_t n) {
  std::string s = "{\"items\": [";
  for (std::size_t i = 0; s.size() < n; ++i) s += "{\"id\": " + std::to_string(i) + ", \"name\": \"frame\"}, ";
  return s + "{}]}";
}
Bytes zip_test_noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// The three members every document starts with, and a picture.
Bytes zip_test_document() {
  zip::Writer w;
  EXPECT_TRUE(w.add("mimetype", std::string_view("application/vnd.quorvel+zip"), zip::Method::stored));
  EXPECT_TRUE(w.add("meta.json", std::string_view(R"({"format":"quorvel","version":2})"), zip::Method::deflated));
  EXPECT_TRUE(w.add("document.json", zip_test_json(5000), zip::Method::deflated));
  EXPECT_TRUE(w.add("assets/7.png", zip_test_noise(3000, 7), zip::Method::stored));
  auto out = std::move(w).finish();
  EXPECT_TRUE(out);
  return out ? *out : Bytes();
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
void set_le16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set_le32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Where the central directory starts, from the end record of an archive without a comment.
std::size_t zip_test_directory(const Bytes& b) { return le32(b, b.size() - 6); }

TEST(ZipWriter, SameMembersSameBytesReadBackInOrder) {
  const Bytes a = zip_test_document();
  EXPECT_EQ(a, zip_test_document());

  // The stored MIME type right after the first local header: what `file` and other sniffers look for.
  EXPECT_EQ(std::string(a.begin() + 30, a.begin() + 38), "mimetype");
  EXPECT_EQ(std::string(a.begin() + 38, a.begin() + 65), "application/vnd.quorvel+zip");
  // Version 1.0, no flags, stored, time 0, date 1980-01-01, no extra field.
  EXPECT_EQ(le32(a, 0), 0x04034b50u);
  EXPECT_EQ(le32(a, 4), 10u);
  EXPECT_EQ(le32(a, 8), 0x00000000u);
  EXPECT_EQ(le32(a, 10), 0x00210000u);
  EXPECT_EQ(a[28] | a[29], 0);

  auto archive = zip::Archive::open(a);
  ASSERT_TRUE(archive) << archive.error().message;
  EXPECT_EQ(archive->names(), (std::vector<std::string>{"mimetype", "meta.json", "document.json", "assets/7.png"}));
  EXPECT_TRUE(zip_test_text(*archive->read("document.json")) == zip_test_json(5000));
  EXPECT_TRUE(*archive->read("assets/7.png") == zip_test_noise(3000, 7));
  EXPECT_EQ(archive->read("meta.json")->size(), 32u);
  EXPECT_EQ(archive->total_read(), 3000u + zip_test_json(5000).size() + 32u);
  // As text: the same bytes, counted alike.
  auto texts = zip::Archive::open(a);
  ASSERT_TRUE(texts);
  EXPECT_TRUE(*texts->read_text("document.json") == zip_test_json(5000));
  EXPECT_EQ(*texts->read_text("mimetype"), "application/vnd.quorvel+zip");
  EXPECT_EQ(texts->total_read(), zip_test_json(5000).size() + 27u);
  // An empty member, and one whose name is not ASCII (flagged UTF-8).
  zip::Writer w;
  ASSERT_TRUE(w.add("leer", std::string_view(), zip::Method::deflated));
  ASSERT_TRUE(w.add("bilder/größe.txt", std::string_view("x"), zip::Method::stored));
  const Bytes b = *std::move(w).finish();
  auto other = zip::Archive::open(b);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->read("leer"), Bytes());
  EXPECT_EQ(other->read("bilder/größe.txt"), zip_test_bytes("x"));
}

// A large member is deflated in blocks on several threads: one stream that our reader and unzip
// inflate whole, the same bytes every time, and hardly larger than one stream made alone.
TEST(ZipWriter, LargeMembersDeflateInBlocksAsOneStream) {
  const std::string part = zip_test_json(60'000);
  struct Case {
    int parts;             // of JSON, with noise in the middle
    std::size_t noise;
  };
  for (const Case c : {Case{3, 20'000}, Case{11, 100'000}, Case{26, 300'000}}) {
    std::string text;
    for (int i = 0; i < c.parts; ++i) text += part;
    const Bytes noise = zip_test_noise(c.noise, 11);
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(text.size() / 2), noise.begin(), noise.end());  // does not deflate
    const auto write = [&] {
      zip::Writer w;
      EXPECT_TRUE(w.add("big.json", text, zip::Method::deflated));
      return *std::move(w).finish();
    };
    const Bytes archive = write();
    EXPECT_EQ(archive, write()) << text.size();
    // Given as pieces (empty ones, ones shorter than a block, ones a block ends inside), deflated or
    // stored, the member is the same as given whole.
    for (const zip::Method method : {zip::Method::deflated, zip::Method::stored}) {
      const std::string_view t(text);
      const std::vector<std::string_view> pieces = {t.substr(0, 0), t.substr(0, 7), t.substr(7, 0),
                                                    t.substr(7, t.size() / 3), t.substr(7 + t.size() / 3)};
      zip::Writer whole, parts;
      EXPECT_TRUE(whole.add("big.json", text, method));
      EXPECT_TRUE(parts.add("big.json", std::span<const std::string_view>(pieces), method));
      EXPECT_TRUE(*std::move(parts).finish() == *std::move(whole).finish()) << text.size();
    }
    auto a = zip::Archive::open(archive);
    ASSERT_TRUE(a) << a.error().message;
    auto back = a->read("big.json");
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_TRUE(zip_test_text(*back) == text) << text.size();
    // Against one stream: at most a percent more.
    const Bytes whole = zip_test_deflate(zip_test_bytes(text));
    const std::uint32_t compressed = le32(archive, 18);
    EXPECT_LT(compressed, whole.size() + whole.size() / 100) << text.size() << ": " << whole.size();

    const auto path = test::temp_dir() / "blocks.zip";
    test::write_file(path, archive);
    const std::string tested = test::run("unzip -t '" + path.string() + "'");
    EXPECT_NE(tested.find("No errors detected in compressed data"), std::string::npos) << tested;
  }
}

// The blocks' bytes do not depend on how many threads deflate them: a forked child, which has no
// helper threads and so deflates every block on its own thread, writes the archive the parent does.
TEST(ZipWriter, LargeMembersGiveTheSameBytesOnOneThread) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += zip_test_json(60'000);
  const auto write = [&] {
    zip::Writer w;
    EXPECT_TRUE(w.add("big.json", text, zip::Method::deflated));
    return *std::move(w).finish();
  };
  const Bytes parent = write();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const Bytes child = write();
    const std::uint64_t size = child.size();
    const bool ok = ::write(fds[1], &size, sizeof size) == sizeof size &&
                    ::write(fds[1], child.data(), child.size()) == static_cast<ssize_t>(child.size());
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  std::uint64_t size = 0;
  Bytes child;
  if (read(fds[0], &size, sizeof size) == sizeof size && size < (std::uint64_t{1} << 30)) {
    child.resize(size);
    std::size_t got = 0;
    for (ssize_t n; got < child.size() && (n = read(fds[0], child.data() + got, child.size() - got)) > 0;)
      got += static_cast<std::size_t>(n);
    child.resize(got);
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(child == parent) << child.size() << " bytes on one thread, " << parent.size() << " on several";
}

// zipinfo and unzip (Info-ZIP) and file(1) see what the writer promises.
TEST(ZipWriter, PeerToolsAcceptIt) {
  const auto path = test::temp_dir() / "document.qvd";
  test::write_file(path, zip_test_document());
  const std::string info = test::run("zipinfo -v '" + path.string() + "'");
  EXPECT_NE(info.find("There is no zipfile comment."), std::string::npos) << info;
  const auto count = [&](std::string_view line) {
    std::size_t n = 0;
    for (std::size_t pos = 0; (pos = info.find(line, pos)) != std::string::npos; ++pos) ++n;
    return n;
  };
  for (const char* line : {"file last modified on (DOS date/time):          1980 Jan 1 00:00:00",
                           "length of extra field:                          0 bytes",
                           "extended local header:                          no",
                           "Unix file attributes (100644 octal):            -rw-r--r--"}) {
    EXPECT_EQ(count(line), 4u) << line << "\n" << info;
  }
  const std::string test = test::run("unzip -t '" + path.string() + "'");
  EXPECT_NE(test.find("No errors detected in compressed data"), std::string::npos) << test;
  const std::string kind = test::run("file -b '" + path.string() + "'");
  EXPECT_EQ(kind, "Zip data (MIME type \"application/vnd.quorvel+zip\"?)\n");
}

// The window opens the reading library on a thread of its own while it waits for input, and a file
// opened meanwhile reads on the frame's thread: both find it opened once, and the archive reads as it
// does without.
TEST(ZipReader, ReadingPreparedOnAnotherThreadMeanwhileReadsAsBefore) {
  const Bytes a = zip_test_document();
  std::vector<int> prepared(4, 0);
  std::vector<std::thread> threads;
  for (int& ok : prepared) threads.emplace_back([&ok] { ok = zip::prepare_reading() ? 1 : 0; });
  auto archive = zip::Archive::open(a);
  const auto text = archive ? archive->read_text("document.json") : decltype(archive->read_text("")){};
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(prepared, std::vector<int>(4, 1));
  ASSERT_TRUE(archive) << archive.error().message;
  ASSERT_TRUE(text);
  EXPECT_TRUE(*text == zip_test_json(5000));
  EXPECT_TRUE(zip::prepare_reading());
}

// Archives of other programs, with their data descriptors, ZIP64 records, extra fields and
// directory entries, read back member by member.
TEST(ZipReader, ReadsArchivesOfOtherPrograms) {
  const auto dir = test::temp_dir() / "peers";
  std::filesystem::create_directories(dir / "in" / "sub");
  const std::string text = zip_test_json(40000);
  const Bytes noise = zip_test_noise(20000, 3);
  test::write_file(dir / "in" / "text.json", text);
  test::write_file(dir / "in" / "sub" / "noise.bin", noise);
  test::write_file(dir / "in" / "empty", std::string());
  const std::string in = "cd '" + (dir / "in").string() + "' && ";
  const std::string py =
      "import zipfile,sys\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "  for name, method in (('text.json', zipfile.ZIP_DEFLATED), ('sub/noise.bin', zipfile.ZIP_STORED),\n"
      "                       ('empty', zipfile.ZIP_DEFLATED)):\n"
      "    info = zipfile.ZipInfo(name)\n"
      "    info.compress_type = method\n"
      "    with open(name, 'rb') as f, z.open(info, 'w', force_zip64=True) as out:\n"
      "      out.write(f.read())\n";
  test::write_file(dir / "make.py", py);
  struct Case {
    const char* name;
    std::string command;  // makes ../NAME.zip from the files in "in"
  };
  const Case cases[] = {
      {"zip", "zip -q -X -r ../zip.zip text.json sub empty"},
      {"zip-fd", "zip -q -X -r -fd ../zip-fd.zip text.json sub empty"},
      {"zip-fz", "zip -q -X -r -fz ../zip-fz.zip text.json sub empty"},
      {"zip-stdin", "cat text.json | zip -q ../zip-stdin.zip - && zip -q ../zip-stdin.zip sub/noise.bin empty"},
      {"python", "python3 ../make.py ../python.zip"},
      {"7z", "7z a -tzip -bd ../7z.zip text.json sub empty >/dev/null"},
      {"bsdtar", "bsdtar -a -cf ../bsdtar.zip text.json sub empty"},
  };
  for (const Case& c : cases) {
    const auto zip_path = dir / (std::string(c.name) + ".zip");
    const std::string out = test::run(in + c.command);
    ASSERT_TRUE(std::filesystem::exists(zip_path)) << c.name << ": " << out;
    const Bytes bytes = test::read_file(zip_path);
    auto archive = zip::Archive::open(bytes);
    ASSERT_TRUE(archive) << c.name << ": " << archive.error().message;
    // zip's standard input member is named "-".
    const std::string text_name = std::string(c.name) == "zip-stdin" ? "-" : "text.json";
    const auto text_read = archive->read(text_name);
    EXPECT_TRUE(text_read && zip_test_text(*text_read) == text) << c.name;
    const auto noise_read = archive->read("sub/noise.bin");
    EXPECT_TRUE(noise_read && *noise_read == noise) << c.name;
    EXPECT_EQ(archive->read("empty"), Bytes()) << c.name;
    for (std::size_t i = 0; i < archive->names().size(); ++i) {
      EXPECT_TRUE(archive->read(i)) << c.name << ": " << archive->names()[i];
    }
  }
}

// ---- Hostile and damaged archives -------------------------------------------------------------------

// The error of opening `archive` or, when it opens, of reading `member` from it.
zip::Error zip_test_error(const Bytes& archive, std::string_view member, const zip::Limits& limits = {}) {
  auto a = zip::Archive::open(archive, limits);
  if (!a) return a.error();
  auto r = a->read(member);
  EXPECT_FALSE(r) << member;
  // Read as text, the member is refused alike.
  if (auto b = zip::Archive::open(archive, limits); b && !r) {
    auto text = b->read_text(member);
    EXPECT_FALSE(text) << member;
    if (!text) {
      EXPECT_EQ(text.error().fault, r.error().fault) << member;
      EXPECT_EQ(text.error().message, r.error().message) << member;
    }
  }
  return r ? zip::Error{zip::Fault::io, "(read)"} : r.error();
}

TEST(ZipReader, BuiltArchivesReadAsTheWriterOnes) {
  // The builder below makes what the hostile cases change, so first: its plain form reads.
  const Bytes data = zip_test_bytes(zip_test_json(3000));
  ZipTestMember stored{"a", data, 0, static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))),
                       data.size()};
  ZipTestMember wide = stored;
  wide.name = "b";
  wide.zip64 = true;
  for (bool end64 : {false, true}) {
    const Bytes bytes = zip_test_build({stored, zip_test_deflated("c", data), wide}, end64);
    auto a = zip::Archive::open(bytes);
    ASSERT_TRUE(a) << a.error().message;
    for (const char* name : {"a", "b", "c"}) EXPECT_TRUE(a->read(name) == data) << name << end64;
  }
}

TEST(ZipReader, RefusesWhatIsOverItsLimits) {
  const Bytes data = zip_test_bytes(zip_test_json(3000));
  // A member declaring 4 GiB: refused before anything is allocated or inflated.
  ZipTestMember huge = zip_test_deflated("huge", data);
  huge.size = std::uint64_t{4} << 30;
  huge.zip64 = true;
  const Bytes huge_bytes = zip_test_build({huge});
  auto a = zip::Archive::open(huge_bytes);
  ASSERT_TRUE(a) << a.error().message;
  auto r = a->read("huge");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (zip::Error{zip::Fault::over_limit,
                                   "Zip archive over a limit: member \"huge\" declares 4294967296 bytes, more "
                                   "than the 2147483648 a member may hold"}));
  EXPECT_EQ(a->total_read(), 0u);

}

TEST(ZipReader, RefusesMoreMembersThanItsLimit) {
  // More members than the limit: the open fails and says why.
  const Bytes crowd_bytes = zip_test_crowd(200'000);
  auto crowd = zip::Archive::open(crowd_bytes);
  ASSERT_FALSE(crowd);
  EXPECT_EQ(crowd.error().message, "Zip archive over a limit: it lists 200000 members, more than the 100000 read");
  // The same form, within the limit, opens with every member.
  const Bytes some = zip_test_crowd(1000);
  zip::Limits limits;
  limits.max_members = 1000;
  auto a = zip::Archive::open(some, limits);
  ASSERT_TRUE(a) << a.error().message;
  EXPECT_EQ(a->names().size(), 1000u);
  EXPECT_EQ(a->names()[999], "000003e7");
  EXPECT_EQ(a->read("000003e7"), Bytes());
  limits.max_members = 999;
  EXPECT_EQ(zip::Archive::open(some, limits).error().fault, zip::Fault::over_limit);
}

TEST(ZipReader, BoundsWhatAllReadsUnpackTo) {
  // Forty members of a mebibyte each, deflated to a kilobyte: what all reads unpack to is bounded.
  const Bytes zeros(1 << 20, 0);
  const ZipTestMember first = zip_test_deflated("m0", zeros);
  std::vector<ZipTestMember> bomb;
  for (int i = 0; i < 40; ++i) {
    ZipTestMember m = first;
    m.name = "m" + std::to_string(i);
    bomb.push_back(m);
  }
  const Bytes bomb_bytes = zip_test_build(bomb);
  zip::Limits small;
  small.min_total_bytes = 16 << 20;
  auto b = zip::Archive::open(bomb_bytes, small);
  ASSERT_TRUE(b) << b.error().message;
  std::size_t read = 0;
  zip::Result<Bytes> last;
  for (std::size_t i = 0; i < b->names().size(); ++i) {
    last = b->read(i);
    if (!last) break;
    ++read;
  }
  EXPECT_EQ(read, 16u);
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().message, "Zip archive over a limit: member \"m16\" would bring what the archive unpacks "
                                  "to past 16777216 bytes");
  EXPECT_LE(b->total_read(), b->total_limit());
  // With the default limit the floor is 512 MiB, and 100 times the archive's own size when larger.
  auto d = zip::Archive::open(bomb_bytes);
  EXPECT_EQ(d->total_limit(), std::uint64_t{512} << 20);
  zip::Limits ratio;
  ratio.min_total_bytes = 0;
  EXPECT_EQ(zip::Archive::open(bomb_bytes, ratio)->total_limit(), 100 * bomb_bytes.size());
}

TEST(ZipReader, DamagedArchivesFailClearly) {
  const Bytes good = zip_test_document();
  const std::size_t dir = zip_test_directory(good);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* member;
    zip::Fault fault;
    const char* message = nullptr;  // checked when given
  };
  std::vector<Case> cases;
  std::string declares_too_much;  // outlives the cases, which point at it
  {
    // Inflates past the size it declares.
    const Bytes data = zip_test_bytes(zip_test_json(3000));
    ZipTestMember m = zip_test_deflated("long", data);
    m.size = 100;
    cases.push_back({"inflates past its size", zip_test_build({m}), "long", zip::Fault::damaged,
                     "invalid Zip archive: member \"long\" holds more than it declares"});
    m.size = data.size() + 100;
    cases.push_back({"inflates short of its size", zip_test_build({m}), "long", zip::Fault::damaged,
                     "invalid Zip archive: member \"long\" is shorter than it declares"});
    // Deflated members are inflated whole, apart from libzip's reading: they fail as its reading did.
    m.size = data.size();
    ZipTestMember bad_crc = m;
    bad_crc.crc ^= 1;
    cases.push_back({"CRC of a deflated member", zip_test_build({bad_crc}), "long", zip::Fault::damaged,
                     "invalid Zip archive: CRC mismatch"});
    ZipTestMember bad_data = m;
    bad_data.data[0] = 0xff;  // a last block of the reserved type
    cases.push_back({"damaged deflate data", zip_test_build({bad_data}), "long", zip::Fault::damaged,
                     "invalid Zip archive: damaged compressed data"});
    ZipTestMember cut = m;
    cut.data.resize(cut.data.size() / 2);
    cases.push_back({"deflate data cut short", zip_test_build({cut}), "long", zip::Fault::damaged});
    Bytes encrypted = zip_test_build({m});
    set_le16(encrypted, 6, 1);
    set_le16(encrypted, zip_test_directory(encrypted) + 8, 1);
    cases.push_back({"encrypted deflated member", encrypted, "long", zip::Fault::unsupported,
                     "unsupported Zip archive: encrypted member"});
    // Declaring more than its compressed bytes can give: refused before anything of that size is
    // allocated (400 MiB is within every limit of the reader).
    m.size = std::uint64_t{400} << 20;
    declares_too_much = "invalid Zip archive: member \"long\" declares 419430400 bytes, more than its " +
                        std::to_string(m.data.size()) + " compressed bytes can give";
    cases.push_back({"declares more than deflate can give", zip_test_build({m}), "long", zip::Fault::damaged,
                     declares_too_much.c_str()});
    ZipTestMember stored{"stored", zip_test_bytes("x"), 0, 0x8cdc1683, 2};
    cases.push_back({"declares more than it stores", zip_test_build({stored}), "stored", zip::Fault::damaged,
                     "invalid Zip archive: member \"stored\" declares 2 bytes, more than its 1 stored bytes hold"});
  }
  {
    // Overlapping members: forty directory entries naming one local header, and two names for one.
    const ZipTestMember first = zip_test_deflated("first", Bytes(1 << 16, 0));
    std::vector<ZipTestMember> same{first};
    for (int i = 0; i < 40; ++i) {
      ZipTestMember again = first;
      again.offset = 0;
      same.push_back(again);
    }
    cases.push_back({"one header for forty members", zip_test_build(same), "first", zip::Fault::damaged,
                     "invalid Zip archive: members overlap"});
    // Bytes after the end record (libzip still finds it) are no way past the check.
    Bytes tail = zip_test_build(same);
    tail.insert(tail.end(), 40, 0x5a);
    cases.push_back({"forty members, forty bytes after the end", tail, "first", zip::Fault::damaged,
                     "invalid Zip archive: members overlap"});
    ZipTestMember a{"a", zip_test_bytes("x"), 0, 0x8cdc1683, 1};
    ZipTestMember b = a;
    b.name = "b";
    b.offset = 0;
    cases.push_back({"two names for one header", zip_test_build({a, b}), "a", zip::Fault::damaged,
                     "invalid Zip archive: members overlap"});
    // The second member's header lies inside the first one's data.
    Bytes inside = zip_test_build({a, ZipTestMember{"c", zip_test_bytes("y"), 0, 0xd5ddb25d, 1}});
    set_le32(inside, 18, 2);                             // the first member's compressed size, local
    set_le32(inside, zip_test_directory(inside) + 20, 2);  // and central
    cases.push_back({"data into the next member", inside, "a", zip::Fault::damaged,
                     "invalid Zip archive: members overlap"});
    Bytes into = zip_test_build({a});
    set_le32(into, 18, 5);
    set_le32(into, zip_test_directory(into) + 20, 5);
    cases.push_back({"data into the directory", into, "a", zip::Fault::damaged,
                     "invalid Zip archive: member data runs into the directory"});
  }
  {
    Bytes b = good;
    set_le32(b, b.size() - 6, static_cast<std::uint32_t>(b.size() + 1000));
    cases.push_back({"directory past the end", b, "mimetype", zip::Fault::damaged});
  }
  {
    Bytes b = good;
    b[40] ^= 1;  // in the stored MIME type
    cases.push_back({"CRC", b, "mimetype", zip::Fault::damaged});
  }
  {
    Bytes b = good;
    set_le16(b, 8, 1);        // "shrunk", local
    set_le16(b, dir + 10, 1);  // and central
    cases.push_back({"method", b, "mimetype", zip::Fault::unsupported});
  }
  {
    Bytes b = good;
    set_le16(b, 6, 1);        // encrypted, local
    set_le16(b, dir + 8, 1);  // and central
    cases.push_back({"encrypted", b, "mimetype", zip::Fault::unsupported});
  }
  cases.push_back({"missing", good, "Mimetype", zip::Fault::not_found});
  cases.push_back({"empty", Bytes(), "mimetype", zip::Fault::damaged});
  cases.push_back({"not an archive", zip_test_bytes("PK not really"), "mimetype", zip::Fault::damaged});
  for (const Case& c : cases) {
    const zip::Error e = zip_test_error(c.bytes, c.member);
    EXPECT_EQ(e.fault, c.fault) << c.what << ": " << e.message;
    if (c.message) {
      EXPECT_EQ(e.message, c.message) << c.what;
    }
  }

  // Cut anywhere: never opens or reads wrongly. Cut in the directory or its end record, the open fails.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + n);
    auto a = zip::Archive::open(cut);
    ASSERT_FALSE(a) << n;
    EXPECT_EQ(a.error().fault, zip::Fault::damaged) << n;
    EXPECT_TRUE(a.error().message.starts_with("invalid Zip archive: ")) << n;
  }
}

// Each side of the bounds on what a member may declare against the bytes it holds: a stored member
// holds exactly its size, a deflated one at most 1,032 bytes per compressed byte and 1,032 more; and
// one holding more than it declares (stored, or written with a data descriptor) is damaged, not cut
// to its declared size.
TEST(ZipReader, DeclaredSizesAgainstTheBytesHeld) {
  const Bytes x = zip_test_bytes("x"), xy = zip_test_bytes("xy");
  const std::uint32_t crc_x = 0x8cdc1683;
  const ZipTestMember deflated = zip_test_deflated("d", zip_test_bytes(zip_test_json(3000)));
  const std::uint64_t most = deflated.data.size() * 1032 + 1032;
  constexpr std::uint16_t kDescriptor = 1 << 3;
  struct Case {
    std::string what;
    ZipTestMember member;
    std::uint16_t flags = 0;
    std::string want;  // the member's text, or the read's error
  };
  const auto with_size = [](ZipTestMember m, std::uint64_t size) {
    m.size = size;
    return m;
  };
  const std::string cut = "invalid Zip archive: member \"d\" is shorter than it declares";
  const Case cases[] = {
      {"stored, as large as it declares", {"s", x, 0, crc_x, 1}, 0, "x"},
      {"stored, declaring a byte more", {"s", x, 0, crc_x, 2}, 0,
       "invalid Zip archive: member \"s\" declares 2 bytes, more than its 1 stored bytes hold"},
      {"stored, holding a byte more", {"s", xy, 0, crc_x, 1}, 0,
       "invalid Zip archive: member \"s\" holds more than it declares"},
      {"stored with a data descriptor, holding a byte more", {"s", xy, 0, crc_x, 1}, kDescriptor,
       "invalid Zip archive: member \"s\" holds more than it declares"},
      {"deflated with a data descriptor, holding more", with_size(deflated, 100), kDescriptor,
       "invalid Zip archive: member \"d\" holds more than it declares"},
      {"deflated, declaring what deflate can give at most", with_size(deflated, most), 0, cut},
      {"deflated, declaring a byte more than deflate can give", with_size(deflated, most + 1), 0,
       "invalid Zip archive: member \"d\" declares " + std::to_string(most + 1) + " bytes, more than its " +
           std::to_string(deflated.data.size()) + " compressed bytes can give"},
  };
  for (const Case& c : cases) {
    Bytes archive = zip_test_build({c.member});
    set_le16(archive, 6, c.flags);                                  // local header
    set_le16(archive, zip_test_directory(archive) + 8, c.flags);  // directory entry
    auto a = zip::Archive::open(archive);
    ASSERT_TRUE(a) << c.what << ": " << a.error().message;
    const auto r = a->read(c.member.name);
    EXPECT_EQ(r ? zip_test_text(*r) : r.error().message, c.want) << c.what;
  }
}

// Members that cannot be read (a damaged CRC, a method and an encryption not read here) are copied as
// they lie: written back with their own method, flags, CRC and data, they read as before (the same
// fault, or the same bytes), and a copy of the copy is the same again. ZIP64 fields are left out.
TEST(ZipReader, MembersThatCannotBeReadAreCopiedAsTheyLie) {
  using test::ZipTestMember;
  ZipTestMember plain{"plain", zip_test_bytes("abc"), 0, 0x352441c2, 3};
  ZipTestMember crc = plain;
  crc.name = "crc";
  crc.crc ^= 1;
  ZipTestMember deflate64{"deflate64", zip_test_bytes("not really Deflate64"), 9, 0x12345678, 40};
  ZipTestMember wide = zip_test_deflated("wide", zip_test_bytes(zip_test_json(200)));
  wide.zip64 = true;
  Bytes original = zip_test_build({plain, crc, deflate64, wide});
  ZipTestMember locked = plain;
  locked.name = "locked";
  Bytes encrypted = zip_test_build({locked});
  set_le16(encrypted, 6, 1);
  set_le16(encrypted, zip_test_directory(encrypted) + 8, 1);
  for (const Bytes* archive : {&original, &encrypted}) {
    auto a = zip::Archive::open(*archive);
    ASSERT_TRUE(a) << a.error().message;
    zip::Writer w;
    for (std::size_t i = 0; i < a->names().size(); ++i) {
      auto raw = a->raw(i);
      ASSERT_TRUE(raw) << a->names()[i] << ": " << raw.error().message;
      EXPECT_TRUE(w.add_raw(a->names()[i], std::make_shared<const zip::RawMember>(*raw)));
    }
    const Bytes copy = *std::move(w).finish();
    auto b = zip::Archive::open(copy);
    ASSERT_TRUE(b) << b.error().message;
    ASSERT_EQ(b->names(), a->names());
    for (std::size_t i = 0; i < a->names().size(); ++i) {
      const std::string& name = a->names()[i];
      EXPECT_EQ(b->read(i), a->read(i)) << name;
      const auto before = a->raw(i), after = b->raw(i);
      ASSERT_TRUE(before && after) << name;
      EXPECT_EQ(std::tie(after->method, after->flags, after->crc, after->size, after->data, after->extra),
                std::tie(before->method, before->flags, before->crc, before->size, before->data, before->extra))
          << name;
    }
  }
  auto a = zip::Archive::open(original);
  EXPECT_EQ(a->read("crc").error().message, "invalid Zip archive: CRC mismatch");
  EXPECT_EQ(a->read("deflate64").error().fault, zip::Fault::unsupported);
  EXPECT_TRUE(a->raw(3)->extra.empty());  // the ZIP64 field of "wide"
}

TEST(ZipWriter, RefusesWhatItCannotExpress) {
  // 4 GiB less a byte of data that is never touched: mapped, not allocated, refused before any byte
  // is read. A size of 0xffffffff would say that a ZIP64 field holds the size.
  const std::size_t four_gib = (std::size_t{4} << 30) - 1;
  void* p = ::mmap(nullptr, four_gib, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  zip::Writer w;
  auto r = w.add("big.tif", std::span(static_cast<const std::uint8_t*>(p), four_gib), zip::Method::deflated);
  ::munmap(p, four_gib);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), (zip::Error{zip::Fault::over_limit,
                                   "Zip archive over a limit: member \"big.tif\" of 4294967295 bytes cannot be "
                                   "written without ZIP64 (at most 4294967294)"}));
  // Nor is a member copied as it lies that declares that size (its ZIP64 field said so).
  zip::RawMember declared;
  declared.method = 8;
  declared.size = 0xffff'ffff;
  declared.data = {0x03, 0x00};
  EXPECT_EQ(w.add_raw("declared", std::make_shared<const zip::RawMember>(declared)).error().fault,
            zip::Fault::over_limit);
  // The refused member left nothing behind.
  ASSERT_TRUE(w.add("a", std::string_view("x"), zip::Method::stored));
  const Bytes one_bytes = *std::move(w).finish();
  auto one = zip::Archive::open(one_bytes);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->names(), std::vector<std::string>{"a"});

  // 65,536 members.
  zip::Writer crowd;
  for (int i = 0; i < 0xffff; ++i) ASSERT_TRUE(crowd.add(std::to_string(i), std::string_view(), zip::Method::stored));
  EXPECT_EQ(crowd.add("one more", std::string_view(), zip::Method::stored).error().message,
            "Zip archive over a limit: more than 65535 members cannot be written without ZIP64");
  const Bytes crowd_bytes = *std::move(crowd).finish();
  EXPECT_EQ(zip::Archive::open(crowd_bytes)->names().size(), 0xffffu);

  // Offsets past 32 bits, at a lowered limit: a member, then the directory.
  zip::WriteLimits near;
  near.max_offset = 100;
  zip::Writer far(near);
  ASSERT_TRUE(far.add("a", std::string(80, 'x'), zip::Method::stored));
  EXPECT_EQ(far.add("b", std::string_view("x"), zip::Method::stored).error().message,
            "Zip archive over a limit: member \"b\" would start at byte 111, past what an archive without ZIP64 "
            "can address");
  EXPECT_EQ(std::move(far).finish().error().message,
            "Zip archive over a limit: the directory would start at byte 111, past what an archive without ZIP64 "
            "can address");
  // A name too long for its 16-bit length.
  zip::Writer names;
  EXPECT_EQ(names.add(std::string(70000, 'n'), std::string_view(), zip::Method::stored).error().fault,
            zip::Fault::over_limit);
}

}  // namespace
}  // namespace qv
