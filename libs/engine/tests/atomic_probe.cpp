// atomic_probe PATH TEXT: replaces PATH with TEXT; prints the error and exits 1 on failure.
// atomic_probe --hang PATH: starts replacing PATH, writes a little, prints "writing" and waits in the
// writer until killed (a writer interrupted mid-write).
#include "engine/atomic.hpp"

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--hang") == 0) {
    (void)qv::atomic::write_atomic_with(argv[2], [](qv::atomic::TempFile& file) -> qv::atomic::IoResult<> {
      if (auto r = file.write("partial"); !r) return r;
      std::printf("writing\n");
      std::fflush(stdout);
      for (;;) ::pause();
    });
    return 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: atomic_probe PATH TEXT | atomic_probe --hang PATH\n");
    return 2;
  }
  if (auto r = qv::atomic::write_file(argv[1], std::string_view(argv[2])); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  return 0;
}
