#pragma once
// Reading tables of the page-item records: a JSON text, what it reads as straight from the parsed
// document (a spread's item) and what it reads as from buffered content (a group's member). Where the
// two settings agree the second column is left empty.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>

#include "base/tests/json_test_util.hpp"

namespace qv::format::test {

struct SettingCase {
  SettingCase(std::string text, std::string direct_result, std::string buffered_result = "")
      : json(std::move(text)), direct(std::move(direct_result)), buffered(std::move(buffered_result)) {}

  std::string json;
  std::string direct;    // the record written back compactly by its codec, or the error
  std::string buffered;  // "" when it is the direct column
};

// What `text` reads as in setting `s`, written back compactly; or the error.
template <typename T>
std::string read_in(std::string_view text, json::Setting s) {
  auto r = json::read<T>(json::test::json(text), s);
  return r ? json::test::compact(*r) : r.error().text();
}

template <typename T>
void expect_settings(std::span<const SettingCase> cases) {
  for (const SettingCase& c : cases) {
    EXPECT_EQ(read_in<T>(c.json, json::Setting::direct), c.direct) << c.json;
    EXPECT_EQ(read_in<T>(c.json, json::Setting::buffered), c.buffered.empty() ? c.direct : c.buffered) << c.json;
  }
}

}  // namespace qv::format::test
