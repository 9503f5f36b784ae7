#pragma once
// The command line of the quorvel program.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qv::app {

struct CommandLine {
  bool version = false;  // print the version and exit
};

// Parses the arguments after the program name. The error is a sentence for standard error, without
// the "quorvel: " prefix.
std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string_view> args);

// Runs the program for the given arguments, writing to the given streams; returns the exit code.
int run_main(std::span<const std::string_view> args, std::FILE* out, std::FILE* err);

}  // namespace qv::app
