// recovery_probe ROOT: takes this process's run folder under ROOT, prints its path and exits, leaving
// the folder behind as a run that ended without cleaning up. Prints the error and exits 1 on failure.
#include <cstdio>

#include "engine/recovery/dirs.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recovery_probe ROOT\n");
    return 2;
  }
  const auto dir = qv::recovery::run_dir(argv[1]);
  if (!dir) {
    std::fprintf(stderr, "%s\n", dir.error().message().c_str());
    return 1;
  }
  std::printf("%s\n", dir->c_str());
  return 0;
}
