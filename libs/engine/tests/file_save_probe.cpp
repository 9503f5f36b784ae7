// file_save_probe TARGET RECOVERY_DIR: makes a document, changes it, writes its recovery entry into
// RECOVERY_DIR and saves it to TARGET through the engine's commands, so a test can watch the save's
// system calls. Prints the first error and exits 1.
#include <cstdio>
#include <string>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "engine/session.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: file_save_probe TARGET RECOVERY_DIR\n");
    return 2;
  }
  const auto quoted = [](const char* text) { return qv::json::to_compact(qv::json::Value(text)).value(); };
  qv::Session session;
  session.prefs.smart_text_reflow = false;
  const std::pair<const char*, std::string> steps[] = {
      {"file.new", "{}"},
      {"frame.create", R"({"rect": [10, 10, 50, 50]})"},
      {"file.recovery.save", "{\"dir\": " + quoted(argv[2]) + "}"},
      {"file.save", "{\"path\": " + quoted(argv[1]) + "}"},
  };
  for (const auto& [name, params] : steps) {
    auto r = session.execute(name, qv::json::parse(params).value());
    if (!r) {
      std::fprintf(stderr, "%s: %s\n", name, r.error().message().c_str());
      return 1;
    }
  }
  return 0;
}
