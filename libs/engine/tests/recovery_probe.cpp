// A second process for the recovery tests.
//   recovery_probe ROOT: takes this process's run folder under ROOT, prints its path and exits,
//     leaving the folder behind as a run that ended without cleaning up.
//   recovery_probe --save ROOT N: the same with N open documents with unsaved changes (titled
//     "probe 0", "probe 1", ...) whose recovery entries are written before it exits.
//   recovery_probe --hold ROOT N: as --save, then waits, holding its run lock, until it is killed.
// Prints the error and exits 1 on failure.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/recovery/dirs.hpp"
#include "engine/recovery/store.hpp"
#include "engine/session.hpp"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool save = argc == 4 && std::strcmp(argv[1], "--save") == 0;
  const bool hold = argc == 4 && std::strcmp(argv[1], "--hold") == 0;
  if (argc != 2 && !save && !hold) {
    std::fprintf(stderr, "usage: recovery_probe [--save|--hold] ROOT [N]\n");
    return 2;
  }
  const char* root = argc == 2 ? argv[1] : argv[2];
  const auto dir = qv::recovery::run_dir(root);
  if (!dir) return fail(dir.error().message());
  if (save || hold) {
    qv::Session session;
    session.recovery_dir = *dir;
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
      qv::Document doc = qv::Document::new_(qv::NewDocument{});
      doc.title = "probe " + std::to_string(i);
      qv::DocState state(doc, std::nullopt);
      state.saved = std::make_shared<const qv::Document>(std::move(doc));  // differs: unsaved changes
      session.add_document(std::move(state));
    }
    if (auto saved = qv::recovery::save_tracked(session, *dir); !saved) return fail(saved.error().message());
    std::printf("%s\n", dir->c_str());
    std::fflush(stdout);
    if (hold)
      for (;;) ::pause();
    // Leave without closing the documents, whose entries would otherwise go.
    std::_Exit(0);
  }
  std::printf("%s\n", dir->c_str());
  return 0;
}
