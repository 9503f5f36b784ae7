#pragma once
// Reading tables of the records that are read only straight from the parsed document: a JSON text
// and what it reads as, written back compactly by the record's codec, or the reading's error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/json_test_util.hpp"

namespace qv::format::test {

struct ReadTextCase {
  std::string json;
  std::string want;  // the record written back compactly, or the error
};

template <typename T>
void expect_reads(const std::vector<ReadTextCase>& cases) {
  for (const ReadTextCase& c : cases) EXPECT_EQ(json::test::read_text<T>(c.json), c.want) << c.json;
}

}  // namespace qv::format::test
