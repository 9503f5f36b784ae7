#pragma once
// Seeded random command runs, the invariant check most command families share: from a fresh session
// per seed, each step runs a command a test draws at random (or does something that is no command:
// an undo, a redo, a new selection), and after every step the document passes its check, a refused
// command changes neither the document nor the undo history, and a change undoes to the document
// from before. A step may also run "edit.undo" or "edit.redo" as its command: its refusal is checked
// as any other's, and its success, a move through the history, is not taken for a change. Failures
// name the seed, the step and the command, so a failing seed can become a row.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "base/json.hpp"
#include "engine/session.hpp"

namespace qv::test {

// The command a step runs; none for a step that ran no command, after which only the document check
// is made.
struct RandomCommand {
  std::string name;
  json::Value params;
};

struct RandomRunOptions {
  std::uint32_t seeds = 1;  // seeds 1 to `seeds`
  int steps = 40;           // steps a seed
  // A step that added an undo entry is undone and redone through "edit.undo" and "edit.redo": the
  // document goes back to the one before it and forward to the one after.
  bool undo_redo_each = false;
  // At the end of a seed, undoing every step gives back the document the run started from.
  bool undo_all_to_start = false;
  // A refused command leaves the selection as it was, as well as the document.
  bool refusal_keeps_selection = false;
  // The commands whose refusal may keep an edit made before the failure: the document then changed
  // with one undo step back to the one before (undone and redone as a success's is, with
  // undo_redo_each). None: every refusal changes nothing.
  std::function<bool(const RandomCommand&)> refusal_may_edit;
  // A test's own check of a step's command and its answer, made after the shared checks of that
  // command and before any undo and redo of it.
  std::function<void(Session& s, const std::string& where, const RandomCommand& command,
                     const EngineResult<json::Value>& result)>
      after_command;
};

// The session a seed starts from.
using RandomStart = std::function<std::unique_ptr<Session>(std::uint32_t seed)>;
// The next step of a run, drawn from `rng`.
using RandomStep = std::function<std::optional<RandomCommand>(Session& s, std::mt19937& rng, int step)>;
// A test's own check after each step or at the end of a seed; `where` names the seed and step.
using RandomCheck = std::function<void(Session& s, const std::string& where)>;

// One seed's run on session `s`, from its active document; its generator is seeded with `seed`.
void random_command_run(Session& s, std::uint32_t seed, const RandomRunOptions& options, const RandomStep& step,
                        const RandomCheck& after_step = {}, const RandomCheck& after_run = {});

// Runs seeds 1 to `options.seeds`, each on a session of its own from `start`; the first fatal failure
// ends them.
void random_command_runs(const RandomRunOptions& options, const RandomStart& start, const RandomStep& step,
                         const RandomCheck& after_step = {}, const RandomCheck& after_run = {});

}  // namespace qv::test
