#pragma once
// The digits of 32-bit numbers as numpy gives them (format_float_scientific of a float32 with
// unique=True, python3-numpy from scripts/setup), to compare with the fewest digits the writer puts
// in a file.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/tool_util.hpp"

namespace qv::format::test {

// A number as the writer wrote it ("0.3", "1e-7", "12.0") in numpy's scientific form "d.ddde±XX".
inline std::string numpy_scientific(std::string_view written) {
  std::string sign, digits;
  int point = -1;  // digits before the point
  for (const char ch : written) {
    if (ch == '-') sign = "-";
    else if (ch == '.') point = static_cast<int>(digits.size());
    else if (ch == 'e') break;
    else digits += ch;
  }
  if (point < 0) point = static_cast<int>(digits.size());
  int exponent = 0;
  if (const auto e = written.find('e'); e != std::string_view::npos) exponent = std::stoi(std::string(written.substr(e + 1)));
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return sign + "0.e+00";
  exponent += point - static_cast<int>(first) - 1;
  digits = digits.substr(first);
  digits.erase(digits.find_last_not_of('0') + 1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  return sign + digits.substr(0, 1) + "." + digits.substr(1) + exp;
}

// numpy's shortest digits of each value, in numpy_scientific's form; one run of python for all.
inline std::vector<std::string> numpy_digits(std::span<const float> values, const std::string& file_name) {
  std::string bits;
  for (const float x : values) bits += std::to_string(std::bit_cast<std::uint32_t>(x)) + "\n";
  const auto path = qv::test::temp_dir() / file_name;
  qv::test::write_file(path, bits);
  const std::string numpy = qv::test::run(
      "/usr/bin/python3 -c 'import sys, numpy as np\n"
      "for line in open(sys.argv[1]): print(np.format_float_scientific(np.array([int(line)], np.uint32).view(np.float32)[0], unique=True))' " +
      path.string());
  std::vector<std::string> out;
  std::istringstream lines(numpy);
  for (std::string line; std::getline(lines, line);) out.push_back(line);
  EXPECT_EQ(out.size(), values.size()) << numpy.substr(0, 2000);
  return out;
}

}  // namespace qv::format::test
