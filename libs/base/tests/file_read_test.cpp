// Reading a file named from outside: what is refused before anything is read or allocated (a path
// holding a NUL, a missing file, a folder, a FIFO, a device, a file past the limit), and a file read
// whole, into a vector or into storage the caller gives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/file_read.hpp"
#include "base/tests/tool_util.hpp"

namespace qv::file {
namespace {

namespace fs = std::filesystem;

std::string errno_text(int err) { return std::system_category().message(err); }

TEST(FileRead, RefusesWhatIsNoRegularFileOfAllowedSize) {
  const fs::path dir = test::temp_dir() / "file_read_refused";
  fs::create_directories(dir);
  test::write_file(dir / "ten", std::string("0123456789"));
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    fs::path path;
    std::uint64_t max_bytes;
    std::string error;
  } cases[] = {
      {"a NUL in the path", fs::path(std::string((dir / "ten").native() + std::string(1, '\0') + "x")), 100,
       errno_text(EINVAL)},
      {"no such file", dir / "missing", 100, errno_text(ENOENT)},
      {"a folder", dir, 100, "not a regular file"},
      {"a FIFO without a writer", fifo, 100, "not a regular file"},
      {"a device that never ends", "/dev/zero", 100, "not a regular file"},
      {"one byte past the limit", dir / "ten", 9, "file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int asked = 0;
    const auto into = read_regular_into(c.path, c.max_bytes, [&](std::size_t) -> std::uint8_t* {
      ++asked;
      return nullptr;
    });
    ASSERT_FALSE(into);
    EXPECT_EQ(into.error(), c.error);
    EXPECT_EQ(asked, 0) << "storage asked for before the checks passed";
    const auto bytes = read_regular(c.path, c.max_bytes);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.error);
  }
}

TEST(FileRead, ReadsTheWholeFileIntoGivenStorage) {
  const fs::path dir = test::temp_dir() / "file_read_whole";
  fs::create_directories(dir);
  std::vector<std::uint8_t> content(100000);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  test::write_file(dir / "data", content);
  test::write_file(dir / "empty", std::string());

  // Storage larger than asked for: only the file's bytes are written, the rest left as it was.
  std::vector<std::uint8_t> storage(content.size() + 16, 0xAB);
  std::vector<std::size_t> asked;
  const auto read = read_regular_into(dir / "data", content.size(), [&](std::size_t size) {
    asked.push_back(size);
    return storage.data();
  });
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, content.size());
  EXPECT_EQ(asked, std::vector<std::size_t>{content.size()});
  EXPECT_TRUE(std::equal(content.begin(), content.end(), storage.begin()));
  EXPECT_EQ(storage.back(), 0xAB);
  const auto bytes = read_regular(dir / "data", content.size());
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, content);

  // An empty file asks for no bytes, and needs none given.
  asked.clear();
  const auto empty = read_regular_into(dir / "empty", 0, [&](std::size_t size) -> std::uint8_t* {
    asked.push_back(size);
    return nullptr;
  });
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, 0u);
  EXPECT_EQ(asked, std::vector<std::size_t>{0});
  const auto none = read_regular(dir / "empty", 0);
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  // Storage that cannot be had for a file of bytes fails, rather than reading into nothing.
  const auto refused = read_regular_into(dir / "data", content.size(), [](std::size_t) -> std::uint8_t* { return nullptr; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), errno_text(ENOMEM));
}

}  // namespace
}  // namespace qv::file
