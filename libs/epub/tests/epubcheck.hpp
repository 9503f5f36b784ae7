#pragma once
// The W3C's epubcheck on packages the tests write: every package one Java machine checks.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test/source_dir.hpp"

namespace qv::epub::test {

// Debian's epubcheck is the jar alone (its /usr/bin link runs only where the kernel runs jars).
inline constexpr std::string_view kEpubcheckJar = "/usr/share/java/epubcheck.jar";
// The Java machine for short checks: compiled by its quick compiler only, which halves the run (the
// optimising one spends seconds on code that runs once), and collecting on its one thread (the
// parallel collector's threads cost a run more than they save it).
inline constexpr std::string_view kJavaForShortChecks = "java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC";

// epubcheck's report on each package (a name for its file and its bytes) when it finds anything, else
// "", in order: one Java machine checks them all (epubcheck_each.java).
// The packages are written to DIR (the caller's scratch folder) as NAME.epub; RUN runs a shell command
// and gives what it wrote to its standard output and error.
template <typename Run>
std::vector<std::string> epubcheck_each(
    const std::vector<std::pair<std::string, const std::vector<std::uint8_t>*>>& packages,
    const std::filesystem::path& dir, Run&& run) {
  // The runner as the build compiled it, else from its source (the launcher compiles it first).
  const std::filesystem::path compiled = ::qv::testing::build_file("libs/epub/epubcheck_each");
  std::string command = std::string(kJavaForShortChecks) + " -cp " + std::string(kEpubcheckJar);
  if (std::filesystem::exists(compiled / "EpubcheckEach.class"))
    command += ":'" + compiled.string() + "' EpubcheckEach";
  else
    command += " '" + std::string(QV_SOURCE_DIR) + "/libs/epub/tests/epubcheck_each.java'";
  std::vector<std::string> files;
  for (const auto& [name, bytes] : packages) {
    files.push_back((dir / (name + ".epub")).string());
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    command += " '" + files.back() + "'";
  }
  const std::string out = run(command);
  // Each package's "=== FILE STATUS SIZE" line, then SIZE bytes of what epubcheck said about it.
  std::vector<std::string> reports;
  std::size_t at = 0;
  for (const std::string& file : files) {
    const std::string head = "=== " + file + " ";
    const std::size_t eol = at < out.size() ? out.find('\n', at) : std::string::npos;
    if (eol == std::string::npos || out.compare(at, head.size(), head) != 0) {
      reports.push_back("no report on " + file + ": " + out.substr(std::min(at, out.size())));
      at = out.size();
      continue;
    }
    const std::string fields = out.substr(at + head.size(), eol - at - head.size());
    const std::size_t size = std::stoul(fields.substr(fields.find(' ') + 1));
    const std::string said = out.substr(eol + 1, size);
    reports.push_back(said.find("No errors or warnings detected") != std::string::npos ? "" : said);
    at = eol + 1 + size;
  }
  return reports;
}

}  // namespace qv::epub::test
