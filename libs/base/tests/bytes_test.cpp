#include "base/bytes.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qv {
namespace {

TEST(ByteReader, ReadsBothByteOrders) {
  const std::string data("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  ByteReader be(data);
  EXPECT_EQ(be.u16be(), 0x0102u);
  EXPECT_EQ(be.u32be(), 0x03040506u);
  EXPECT_EQ(be.pos(), 6u);
  ByteReader le(data);
  EXPECT_EQ(le.u32le(), 0x04030201u);
  EXPECT_EQ(le.u16le(), 0x0605u);
  ByteReader whole(data);
  EXPECT_EQ(whole.u64be(), 0x0102030405060708ull);
  EXPECT_TRUE(whole.at_end());
}

TEST(ByteReader, SignedAndFloatReads) {
  const std::string data("\xff\xfe\x3f\x80\x00\x00", 6);
  ByteReader r(data);
  EXPECT_EQ(r.i16be(), -2);
  EXPECT_EQ(r.f32be(), 1.0f);
}

// A read past the end fails and leaves the position alone, so the caller can name the offset.
TEST(ByteReader, ShortReadFailsWithoutMoving) {
  const std::string data("\x01\x02\x03", 3);
  ByteReader r(data);
  ASSERT_TRUE(r.u8());
  EXPECT_FALSE(r.u32be());
  EXPECT_EQ(r.pos(), 1u);
  EXPECT_FALSE(r.bytes(3));
  EXPECT_FALSE(r.skip(3));
  EXPECT_EQ(r.pos(), 1u);
  EXPECT_TRUE(r.skip(2));
  EXPECT_FALSE(r.u8());
  EXPECT_FALSE(r.seek(4));
  EXPECT_TRUE(r.seek(3));
}

// Lengths from a file can be anything: a huge length must not wrap around the bounds check.
TEST(ByteReader, SubRangeRejectsOverflowingLengths) {
  const std::string data(16, 'x');
  ByteReader r(data);
  constexpr auto huge = std::numeric_limits<std::size_t>::max();
  EXPECT_FALSE(r.sub(8, huge));
  EXPECT_FALSE(r.sub(huge, 1));
  EXPECT_FALSE(r.sub(17, 0));
  EXPECT_FALSE(r.bytes(huge));
  auto inner = r.sub(4, 12);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->size(), 12u);
  EXPECT_TRUE(r.sub(16, 0));
}

}  // namespace
}  // namespace qv
