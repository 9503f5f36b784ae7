#include "quorvel/cli.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qv::app {
namespace {

struct Captured {
  int code;
  std::string out;
  std::string err;
};

Captured run(std::vector<std::string_view> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int code = run_main(args, out, err);
  auto slurp = [](std::FILE* f) {
    std::string s;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
    std::fclose(f);
    return s;
  };
  return {code, slurp(out), slurp(err)};
}

TEST(CommandLine, VersionPrintsNameAndVersion) {
  auto r = run({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "quorvel 0.8.3\n");
  EXPECT_EQ(r.err, "");
}

TEST(CommandLine, UnknownArgumentIsAnError) {
  auto r = run({"--bogus"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("quorvel: unknown argument `--bogus`\n", 0), 0u) << r.err;
}

}  // namespace
}  // namespace qv::app
