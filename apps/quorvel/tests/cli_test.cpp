/*
 * Runs the command line in-process and compares exit code, output and error text, then checks the
 * argument parser on its own. The first test goes through run_main with temporary files in place
 * of the standard streams; the second calls parse_command_line with a table of argument lists and
 * an environment port, so nothing is started or printed there.
 */
#include "quorvel/cli.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace qv::app {
namespace {

struct Captured {
  int code;
  std::string out;
  std::string err;
};

// run_main writes to two unnamed temporary files, which are read back from the start once it has
// returned. slurp also closes its file, so each may be passed to it only once.
Captured run(std::vector<std::string_view> args) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int code = run_main(args, out, err);
  auto slurp = [](std::FILE* f) {
    std::string s;
    std::rewind(f);
    // c is an int so that EOF stays distinct from the byte FF; a char would end the reading early
    // or never.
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

// Every argument the table does not list is a path; `--version` ends the reading; `--control` takes the
// next argument whatever it is and replaces the environment's port, even with none.
TEST(CommandLine, ReadsOptionsAndTakesEverythingElseAsPaths) {
  struct Case {
    std::vector<std::string_view> args;
    std::optional<std::string_view> env_port;
    bool version;
    // Two levels of none: no value at all means neither the option nor the environment gave a
    // port, while a PortText holding nullopt means `--control` came last with nothing after it.
    // That second form still hides the environment's "8123".
    std::optional<PortText> control;
    bool sample;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases = {
      {{"--version", "--control", "1"}, std::nullopt, true, std::nullopt, false, {}},
      {{"--control", "1", "--version"}, std::nullopt, true, PortText{"--control", "1"}, false, {}},
      {{"--control", "x"}, "8123", false, PortText{"--control", "x"}, false, {}},
      {{"--control"}, "8123", false, PortText{"--control", std::nullopt}, false, {}},
      {{}, "8123", false, PortText{"QUORVEL_CONTROL_PORT", "8123"}, false, {}},
      {{"--control", "--sample"}, std::nullopt, false, PortText{"--control", "--sample"}, false, {}},
      {{"--sample", "a.quorvel", "b.quorvel"}, std::nullopt, false, std::nullopt, true, {"a.quorvel", "b.quorvel"}},
      {{"--bogus", "--VERSION", "-", "\xff\xfe.quorvel"}, std::nullopt, false, std::nullopt, false,
       {"--bogus", "--VERSION", "-", "\xff\xfe.quorvel"}},
  };
  for (const Case& c : cases) {
    const CommandLine line = parse_command_line(c.args, c.env_port);
    EXPECT_EQ(line.version, c.version) << c.args.size();
    EXPECT_EQ(line.control, c.control) << c.args.size();
    EXPECT_EQ(line.sample, c.sample) << c.args.size();
    EXPECT_EQ(line.paths, c.paths) << c.args.size();
  }
}

}  // namespace
}  // namespace qv::app
