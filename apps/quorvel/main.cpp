#include <cstdio>
#include <string_view>
#include <vector>

#include "base/heap.hpp"
#include "quorvel/cli.hpp"

int main(int argc, char** argv) {
  // The interactive program keeps memory ready ahead of its heap's top: a huge page first touched in
  // a frame (glyph masks drawn while typing) cost the frame milliseconds.
  if (qv::heap::prefer_huge_pages()) qv::heap::keep_ahead();
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qv::app::run_main(args, stdout, stderr);
}
