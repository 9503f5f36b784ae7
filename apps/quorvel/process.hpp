#pragma once
// Starting helper programs (the file dialogs, the link opener). A program gets its arguments as an
// argument vector, never through a shell, so no byte of a file name or link can become a command.
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/profile.hpp"

namespace qv::app {

// The first executable file called `name` in the folders of PATH. Only absolute folders count: an
// empty or relative entry would run whatever lies in the working folder under that name.
std::optional<std::filesystem::path> find_program(std::string_view name, profile::Getenv getenv = nullptr);

struct Finished {
  int exit_code = -1;  // -1 when a signal ended the program
  std::string output;  // its standard output, at most 64 KiB kept
};

// Runs `program` with `args` (argument vector without the program's name), standard input and error
// inherited, standard output read to the end, and waits for it. The error is the system's text when
// the program cannot be started.
std::expected<Finished, std::string> run_and_read(const std::filesystem::path& program,
                                                  std::span<const std::string> args);

// Starts `program` with `args` and does not wait: a detached thread collects its exit.
std::expected<void, std::string> start_detached(const std::filesystem::path& program,
                                                std::span<const std::string> args);

}  // namespace qv::app
