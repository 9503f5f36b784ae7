#include <cstdio>
#include <string_view>
#include <vector>

#include "base/heap.hpp"
#include "quorvel/cli.hpp"

int main(int argc, char** argv) {
  qv::heap::prefer_huge_pages();
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qv::app::run_main(args, stdout, stderr);
}
