/*
 * Folds the arguments left to right over a control port seeded from the environment, so a later
 * `--control` wins and `--version` stops the reading at once.
 */
#include "quorvel/cli.hpp"

namespace qv::app {

CommandLine parse_command_line(std::span<const std::string_view> args, std::optional<std::string_view> env_port) {
  CommandLine line;
  if (env_port) line.control = PortText{"QUORVEL_CONTROL_PORT", std::string(*env_port)};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--control") {
      line.control = PortText{"--control", std::nullopt};
      // The argument after `--control` is consumed whatever it looks like: `--control --sample`
      // takes "--sample" as the port text.
      if (i + 1 < args.size()) line.control->text = std::string(args[++i]);
    } else if (arg == "--version") {
      line.version = true;
      return line;
    } else if (arg == "--sample") {
      line.sample = true;
    } else {
      line.paths.emplace_back(arg);
    }
  }
  return line;
}

}  // namespace qv::app
