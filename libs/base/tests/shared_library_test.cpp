#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "base/shared_library.hpp"

namespace qv {
namespace {

// A library found by its soname gives its functions, typed, and those of the libraries it needs; a
// missing function or library gives none and says why, and nothing is called through a null pointer.
TEST(SharedLibrary, OpensOnDemandAndSaysWhatIsMissing) {
  shared_library::Library deflate("libdeflate.so.0");
  ASSERT_TRUE(deflate.loaded()) << deflate.error();
  using Crc32 = unsigned (unsigned, const void*, std::size_t);
  Crc32* crc32 = nullptr;
  ASSERT_TRUE(deflate.bind(crc32, "libdeflate_crc32"));
  EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);  // the CRC-32 check value
  using Strlen = std::size_t(const char*);
  Strlen* from_libc = nullptr;
  EXPECT_TRUE(deflate.bind(from_libc, "strlen"));  // libc, which libdeflate needs
  EXPECT_TRUE(deflate.error().empty());

  Crc32* none = crc32;
  EXPECT_FALSE(deflate.bind(none, "libdeflate_no_such_function"));
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(deflate.error().find("libdeflate_no_such_function"), std::string::npos) << deflate.error();

  shared_library::Library missing("libqv-no-such-library.so.1");
  EXPECT_FALSE(missing.loaded());
  EXPECT_NE(missing.error().find("libqv-no-such-library.so.1"), std::string::npos) << missing.error();
  Crc32* never = crc32;
  EXPECT_FALSE(missing.bind(never, "libdeflate_crc32"));
  EXPECT_EQ(never, nullptr);
}

struct Lines final : log::Sink {
  std::mutex mutex;
  std::vector<std::string> lines;
  void write(const log::Record&, std::string_view line) override {
    const std::lock_guard lock(mutex);
    lines.emplace_back(line);
  }
};

// A plugin that is not where the build puts plugins is an error that names it and the path it was
// looked for at, written to the log as it is returned: never a null function a caller could take
// for "the operation failed".
TEST(SharedLibrary, MissingPluginIsAnErrorNamingItAndWhere) {
  const auto lines = std::make_shared<Lines>();
  const std::shared_ptr<log::Sink> previous = log::set_sink(lines);
  const log::Filter before = log::filter();
  log::set_filter(log::Filter::parse("error"));
  using Entry = int();
  const auto got = shared_library::open_plugin<Entry>("libqv_no_such_door.so", "qv_no_such_entry");
  log::set_sink(previous);
  log::set_filter(before);

  ASSERT_FALSE(got);
  const std::string path = shared_library::plugin_path("libqv_no_such_door.so");
  EXPECT_NE(got.error().find("libqv_no_such_door.so"), std::string::npos) << got.error();
  EXPECT_NE(got.error().find(path), std::string::npos) << got.error();
  ASSERT_EQ(lines->lines.size(), 1u);
  EXPECT_NE(lines->lines[0].find(got.error()), std::string::npos) << lines->lines[0];
}

}  // namespace
}  // namespace qv
