// Leaves two unsaved documents in the recovery store of a configuration folder, as a run that ended
// without its exit would: the window test then starts the program over them. Argument: the folder.
#include <cstdio>

#include "base/json.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/session.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  qv::Session session;
  auto dir = qv::recovery::run_dir(std::filesystem::path(argv[1]) / "Recovery");
  if (!dir) {
    std::fprintf(stderr, "recovery_seed: %s\n", dir.error().message().c_str());
    return 1;
  }
  session.recovery_dir = *dir;
  for (int i = 0; i < 2; ++i) {
    qv::json::Object rect;
    rect.insert_or_assign("rect", qv::json::Array{10.0 + i, 10.0, 200.0, 100.0});
    if (!session.execute("file.new", qv::json::Object()) || !session.execute("frame.create", std::move(rect))) return 1;
  }
  if (auto r = session.execute("file.recovery.save", qv::json::Object()); !r) {
    std::fprintf(stderr, "recovery_seed: %s\n", r.error().message().c_str());
    return 1;
  }
  return 0;
}
