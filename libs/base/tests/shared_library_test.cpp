#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace qv
