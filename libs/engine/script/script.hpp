#pragma once
// Command scripts: a plain text listing engine commands with their JSON parameters, run one after the
// other, where a step may use the results of the steps before it ("$0.story", "frame ${0.id}").
//
// The reader takes two forms. A text that begins with "[" (after byte-order marks and white space)
// is one JSON array of {"command", "params"} objects. Any other text is read a line at a time: blank
// lines and lines beginning with "#" or "//" are skipped, a line beginning with "{" is one such JSON
// object, and any other line is a command name, then spaces, tabs or "=" in any mix, then the JSON
// parameters (none: {}).
//
// Nothing here knows the session: `run` is handed the operation that runs one command, so the
// session's bookkeeping around a run (its undo history) stays with the session.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv::script {

// One step, in script order. The name is kept exactly as written (an unknown one fails when the step
// runs); the parameters may hold references, resolved only when the step is about to run.
struct Step {
  std::string command;
  json::Value params;

  friend bool operator==(const Step&, const Step&) = default;
};

// The messages of this module are plain texts; "script.run" wraps them in its invalid-parameters
// error.
using Message = std::string;

// The steps of a script text, or the first fault: "script: {}" and "script: expected an array" for
// the array form, "step {}: {}" for one of its elements, "line {}: {}" for the line form (lines
// counted from 1 after leading byte-order marks and white space, blank and comment lines included).
// JSON goes through the depth-limited reader, whose description (with line and column) fills the
// braces.
std::expected<std::vector<Step>, Message> parse(std::string_view text);

// The step an object {"command": non-empty string, "params"?: object | null} stands for; other
// members are ignored. "missing `command`" or "`params` must be an object" otherwise.
std::expected<Step, Message> step_of(const json::Value& value);

// A copy of `value` with every reference in its strings replaced from `results` (the results of the
// steps that ran, step n at position n). Object keys are never resolved. A string that is "$" and a
// reference with neither a space nor "{" is replaced by the value named, keeping its JSON type;
// "${ref}" inside a string is replaced by the text of the value (a string's characters, any other
// value's compact JSON), and the result stays a string.
std::expected<json::Value, Message> resolve(const json::Value& value, std::span<const json::Value> results);

// The value one reference names: segments split at ".", the first a step number (from 0, an optional
// "+") or "last", each further one a member key or an array index.
std::expected<json::Value, Message> lookup(std::string_view reference, std::span<const json::Value> results);

// A step that failed: its command name, its number from 0 and the message (the engine error's text
// for a failed command).
struct Failure {
  std::string command;
  std::size_t step = 0;
  Message message;

  friend bool operator==(const Failure&, const Failure&) = default;
};

struct Outcome {
  std::vector<json::Value> results;  // of the steps that succeeded, in step order
  std::optional<Failure> failure;    // the step that stopped the run
};

using RunCommand = std::function<EngineResult<json::Value>(std::string_view name, json::Value params)>;

// The steps a run may still take. One top-level run shares it with the scripts its steps run, so a
// script that runs itself ends within the budget rather than fanning out to the nesting limit
// (two self-calls a level are 2^32 runs).
struct Budget {
  std::uint64_t steps_left = 0;
  std::uint64_t total = 0;  // what it started with, for the message
};

// Runs the steps in order: each one's parameters are resolved against the results so far, then its
// command is run; the first failure (a reference, the command, an exhausted budget) stops the run.
Outcome run(std::span<const Step> steps, const RunCommand& run_command, Budget* budget = nullptr);

}  // namespace qv::script
