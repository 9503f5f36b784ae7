// atomic_probe PATH TEXT: replaces PATH with TEXT; prints the error and exits 1 on failure.
#include "engine/atomic.hpp"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: atomic_probe PATH TEXT\n");
    return 2;
  }
  if (auto r = qv::atomic::write_file(argv[1], std::string_view(argv[2])); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
