#include "quorvel/cli.hpp"

#include <cstdio>

#include "base/version.hpp"

namespace qv::app {

std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string_view> args) {
  CommandLine line;
  for (std::string_view arg : args) {
    if (arg == "--version") {
      line.version = true;
    } else {
      return std::unexpected("unknown argument `" + std::string(arg) + "`");
    }
  }
  return line;
}

int run_main(std::span<const std::string_view> args, std::FILE* out, std::FILE* err) {
  auto line = parse_command_line(args);
  if (!line) {
    std::fprintf(err, "quorvel: %s\n", line.error().c_str());
    std::fprintf(err, "usage: quorvel [--version]\n");
    return 2;
  }
  if (line->version) {
    std::fprintf(out, "%.*s %.*s\n", int(kAppName.size()), kAppName.data(), int(kAppVersion.size()),
                 kAppVersion.data());
    return 0;
  }
  std::fprintf(err, "quorvel: this build has no window yet; try --version\n");
  return 0;
}

}  // namespace qv::app
