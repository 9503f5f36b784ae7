// The replay driver: runs every file of a corpus through its target, under whatever sanitizers the
// build has. CI runs it on every corpus, so a fixed finding stays fixed.
//   fuzz_replay NAME PATH...   each PATH a file or a folder of files (not descended into further)
//   fuzz_replay --list         the registered target names
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"

namespace qv::fuzz {
namespace {

std::map<std::string, TargetFn>& targets() {
  static std::map<std::string, TargetFn> table;
  return table;
}

}  // namespace

bool register_target(const char* name, TargetFn fn) {
  targets().emplace(name, fn);
  return true;
}

}  // namespace qv::fuzz

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  auto& table = qv::fuzz::targets();
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& [name, fn] : table) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay NAME PATH... | fuzz_replay --list\n");
    return 2;
  }
  const auto it = table.find(argv[1]);
  if (it == table.end()) {
    std::fprintf(stderr, "fuzz_replay: no target named %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    const fs::path p(argv[i]);
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
      for (const auto& entry : fs::directory_iterator(p))
        if (entry.is_regular_file()) files.push_back(entry.path());
    } else if (fs::is_regular_file(p, ec)) {
      files.push_back(p);
    } else {
      std::fprintf(stderr, "fuzz_replay: cannot read %s\n", argv[i]);
      return 2;
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "fuzz_replay: no corpus files for %s\n", argv[1]);
    return 2;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Printed before the run, so a crash names the file that caused it.
    std::printf("%s\n", f.filename().c_str());
    std::fflush(stdout);
    it->second(bytes);
  }
  std::printf("%s: %zu corpus files replayed\n", argv[1], files.size());
  return 0;
}
