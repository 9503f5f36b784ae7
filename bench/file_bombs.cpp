// Archives of about 500 KB built to make opening a document take gigabytes, and their opening:
//   file_bombs write DIR   writes unpacked.qvd (a document.json of 500 MiB), values.qvd (60 MiB of
//                          "0,": 30 million values) and deep.qvd (60 MiB of "[") into DIR, and the
//                          last two at 15 MiB (values15.qvd, deep15.qvd), below the size from which
//                          the fast reader looks a text over before indexing it
//   file_bombs open FILE   opens FILE as the file commands do; prints the error and the time taken,
//                          exit status 0 when it was refused, 1 when it opened
// file_bombs.sh runs each opening under /usr/bin/time -v against the targets: refused within 1 s and
// 300 MB of peak memory.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/zip_build.hpp"
#include "format/container.hpp"

namespace {

using namespace qv;

// The root record up to the member that carries the bomb (the smallest document that opens).
const std::string kPrefix =
    R"({"title": "M", "settings": {}, "spreads": [], "parents": [], "layers": [], "stories": {}, )"
    R"("styles": {"paragraph": [{"name": "Root", "para": {}, "chars": {}}], "character": [], "object": [], )"
    R"("defaultParagraph": "Root", "defaultCharacter": "", "defaultTextFrame": "", "defaultGraphicFrame": ""}, )"
    R"("swatches": [], "sections": [], "textVariables": [], "xrefFormats": [], "nextId": 0, "deep": )";

int write(const std::filesystem::path& dir) {
  std::string zeros;
  for (int i = 0; i < (1 << 19); ++i) zeros += "0,";
  const std::string brackets(std::size_t{1} << 20, '[');
  struct Bomb {
    const char* file;
    test::ZipTestMember text;
  };
  const Bomb bombs[] = {
      {"unpacked.qvd", test::zip_test_repeat("document.json", kPrefix + "[", zeros, 500, "0]}")},
      {"values.qvd", test::zip_test_repeat("document.json", kPrefix + "[", zeros, 60, "0]}")},
      {"values15.qvd", test::zip_test_repeat("document.json", kPrefix + "[", zeros, 15, "0]}")},
      {"deep15.qvd", test::zip_test_repeat("document.json", kPrefix, brackets, 15, "")},
      {"deep.qvd", test::zip_test_repeat("document.json", kPrefix, brackets, 60, "")},
  };
  std::filesystem::create_directories(dir);
  for (const Bomb& b : bombs) {
    const test::ZipBytes bytes = test::zip_test_build({b.text});
    std::ofstream(dir / b.file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    std::printf("%s: %zu bytes, document.json of %llu bytes\n", b.file, bytes.size(),
                static_cast<unsigned long long>(b.text.size));
  }
  return 0;
}

int open(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto t0 = std::chrono::steady_clock::now();
  const auto doc = format::load(bytes);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (doc) {
    std::printf("%s: opened in %.1f ms\n", file.c_str(), ms);
    return 1;
  }
  std::printf("%s: refused in %.1f ms: %s\n", file.c_str(), ms, doc.error().text().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc == 3 ? argv[1] : "";
  if (what == "write") return write(argv[2]);
  if (what == "open") return open(argv[2]);
  std::fprintf(stderr, "usage: file_bombs write DIR | file_bombs open FILE\n");
  return 2;
}
