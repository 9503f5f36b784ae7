/*
 * Drives a session with reproducible random commands and compares its active document's state
 * before and after each one. The outer loop builds a session for a seed and hands it to the
 * single-seed run, which lets the caller's step pick a command, executes it, then sorts the
 * outcome into refusal, history move or change. Both use gtest fatal assertions, which return only
 * from the function they stand in, so callers must test for a fatal failure themselves.
 */
#include "random_run.hpp"

#include <gtest/gtest.h>

#include "base/json_write.hpp"

#include "text_fixture.hpp"

namespace qv::test {
namespace {

std::string random_run_where(std::uint32_t seed, int step, const RandomCommand* command) {
  // Seed and step come first so that the cut at 300 characters loses only the tail of the
  // parameters.
  std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
  if (command) where += ": " + command->name + " " + json::to_compact(command->params).value_or("?");
  // Parameters can carry whole files in Base64.
  if (where.size() > 300) where.resize(300);
  return where;
}

}  // namespace

void random_command_run(Session& session, std::uint32_t seed, const RandomRunOptions& options, const RandomStep& step,
                        const RandomCheck& after_step, const RandomCheck& after_run) {
  std::mt19937 rng(seed);
  Session* s = &session;
  ASSERT_TRUE(s->active_doc()) << "seed " << seed;
  // Bound once for the whole run: steps and commands must leave this document in the session, and
  // a later change of active document does not redirect the checks.
  DocState& d = *s->active_doc();
  const DocPtr first = d.document;
  for (int k = 0; k < options.steps; ++k) {
    const std::optional<RandomCommand> command = step(*s, rng, k);
    const std::string where = random_run_where(seed, k, command ? &*command : nullptr);
    if (command) {
      const bool history_move = command->name == "edit.undo" || command->name == "edit.redo";
      // Taken after the step has run, since a step may itself undo or change the selection, and
      // that must not count as the command's doing.
      const DocPtr ran_on = d.document;
      const Selection selection = d.selection;
      const std::size_t ran_steps = d.history.undo.size();
      const EngineResult<json::Value> r = s->execute(command->name, command->params);
      const auto checked = d.document->check();
      ASSERT_TRUE(checked) << where << ": " << checked.error().message();
      if (!r && d.document != ran_on && options.refusal_may_edit) {
        // An edit kept from before the failure: one step back to the document it ran on.
        ASSERT_TRUE(options.refusal_may_edit(*command)) << where << " -> " << r.error().message();
        ASSERT_EQ(d.history.undo.size(), ran_steps + 1) << where;
        ASSERT_EQ(d.history.undo.back().document, ran_on) << where;
      } else if (!r) {
        ASSERT_EQ(d.document, ran_on) << where << " -> " << r.error().message();
        ASSERT_EQ(d.history.undo.size(), ran_steps) << where;
        if (options.refusal_keeps_selection) {
          ASSERT_EQ(d.selection, selection) << where << " -> " << r.error().message();
        }
      } else if (history_move) {
        // An undo or a redo: the history moved, which is no change of its own to check.
      } else if (d.history.undo.size() > ran_steps || d.document != ran_on) {
        ASSERT_FALSE(d.history.undo.empty()) << where;
        ASSERT_EQ(d.history.undo.back().document, ran_on) << where;
      }
      if (options.after_command) {
        options.after_command(*s, where, *command, r);
        if (::testing::Test::HasFatalFailure()) return;
      }
      // Undo count growth decides, not success, so a refused command that kept its edit goes
      // through here too.
      if (options.undo_redo_each && !history_move && d.history.undo.size() > ran_steps) {
        const DocPtr after = d.document;
        const EngineResult<json::Value> undone = s->execute("edit.undo", json::Value(json::Object{}));
        ASSERT_TRUE(undone && undone->find("undone")) << where;
        ASSERT_EQ(d.document, ran_on) << where;
        const EngineResult<json::Value> redone = s->execute("edit.redo", json::Value(json::Object{}));
        ASSERT_TRUE(redone && redone->find("redone")) << where;
        ASSERT_EQ(d.document, after) << where;
      }
    } else {
      const auto checked = d.document->check();
      ASSERT_TRUE(checked) << where << ": " << checked.error().message();
    }
    if (after_step) after_step(*s, where);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Undoes every entry, including any present at the start, so this option needs a session whose
  // undo history begins empty.
  if (options.undo_all_to_start) {
    while (!d.history.undo.empty()) text_undo_step(d, false);
    EXPECT_EQ(d.document, first) << "seed " << seed;
  }
  if (after_run) after_run(*s, "seed " + std::to_string(seed));
}

void random_command_runs(const RandomRunOptions& options, const RandomStart& start, const RandomStep& step,
                         const RandomCheck& after_step, const RandomCheck& after_run) {
  for (std::uint32_t seed = 1; seed <= options.seeds; ++seed) {
    const std::unique_ptr<Session> s = start(seed);
    ASSERT_TRUE(s) << "seed " << seed;
    random_command_run(*s, seed, options, step, after_step, after_run);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace qv::test
