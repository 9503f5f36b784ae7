#pragma once
// The command line of the quorvel program and its start.
//
// `quorvel [--sample] [--control PORT] [PATH…]` reopens the documents an earlier run left in its recovery
// folder, reads `ui.json` and `prefs.json` from the configuration folder (not with `QUORVEL_NO_PREFS` set;
// a file that does not read as a whole leaves the defaults and is kept as `ui.json.bad` or
// `prefs.json.bad`, with one line in the log; a key given twice fails `prefs.json` and keeps its last
// value in `ui.json`; links queued in `ui.json` are never opened), installs the saved colour settings on
// the first frame, opens each PATH, saves unsaved documents into the recovery folder at the preferences'
// interval (a window left alone included), and on closing (the window's close button, SIGTERM, SIGINT or
// SIGHUP; a stop signal first writes the recovery entries, and a second one while the question is open
// quits without asking) asks about each unsaved document, keeps what is left in the recovery folder and
// writes both files back, each replaced atomically (a run killed midway leaves the last ones whole; a file
// that cannot be written is named in the log, and the other is written all the same).
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::app {

// Where the control port comes from: its source's name ("QUORVEL_CONTROL_PORT" or "--control") and its
// text (none: `--control` was the last argument).
struct PortText {
  std::string source;
  std::optional<std::string> text;
  friend bool operator==(const PortText&, const PortText&) = default;
};

struct CommandLine {
  bool version = false;            // print the version and exit; later arguments are not read
  std::optional<PortText> control;  // the last word on the control port, the environment's first
  bool sample = false;              // open the sample document
  std::vector<std::string> paths;   // every other argument, its bytes as given, in order
};

// Reads the arguments after the program name. `env_port` is QUORVEL_CONTROL_PORT's value when it is
// set and valid UTF-8; `--control` replaces it, even with no port.
CommandLine parse_command_line(std::span<const std::string_view> args, std::optional<std::string_view> env_port);

// Runs the program for the given arguments, writing to the given streams; returns the exit code.
int run_main(std::span<const std::string_view> args, std::FILE* out, std::FILE* err);

}  // namespace qv::app
