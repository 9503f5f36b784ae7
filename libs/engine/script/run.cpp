// Running a script on the session, and the "script.run" command.
#include <algorithm>
#include <iterator>
#include <string>

#include "engine/command.hpp"
#include "engine/script/commands.hpp"
#include "engine/script/script.hpp"
#include "engine/session.hpp"

namespace qv {
namespace {

constexpr std::string_view kRunName = "script.run";

// Sets a value for as long as it lives and puts the old one back, also when a fault unwinds it.
template <typename T>
class SetAside {
 public:
  SetAside(T& slot, T value) : slot_(slot), old_(slot) { slot_ = value; }
  ~SetAside() { slot_ = old_; }
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;

 private:
  T& slot_;
  T old_;
};

}  // namespace

script::Outcome Session::run_script(std::span<const script::Step> steps) {
  // The outermost run owns the budget; the scripts its steps run take from it.
  script::Budget budget{script_step_budget, script_step_budget};
  const SetAside<script::Budget*> owns(script_budget_, script_budget_ ? script_budget_ : &budget);

  struct Noted {
    std::uint64_t uid = 0;
    std::size_t index = 0;
    std::size_t undo_length = 0;
    std::size_t kept = 0;
    bool scripting = false;
  };
  std::optional<Noted> noted;
  if (const DocState* d = active_doc()) {
    noted = Noted{d->uid, *active, d->history.undo.size(), d->history.kept, d->history.scripting};
    History& h = docs[noted->index].history;
    h.kept = noted->undo_length;
    h.scripting = true;
  }

  script::Outcome outcome;
  {
    // Every step runs as a command of its own, not as part of the command running the script: that
    // one makes the undo step once the steps' own are taken off.
    const SetAside<std::size_t> top_level(undoable_depth_, 0);
    outcome = script::run(
        steps, [this](std::string_view name, json::Value params) { return execute(name, std::move(params)); },
        script_budget_);
  }

  if (!noted) return outcome;
  DocState* doc = doc_with_uid(noted->uid, noted->index);
  if (!doc) return outcome;  // closed by a step
  History& h = doc->history;
  const std::size_t script_kept = h.kept;
  h.kept = noted->kept;
  h.scripting = noted->scripting;
  const DocState* now = active_doc();
  if (now && now->uid == noted->uid) {
    // The entry below the steps taken off was the top when the script began and stayed whole
    // (History::kept), so it can be the top again.
    if (h.undo.size() > noted->undo_length) {
      h.undo.erase(h.undo.begin() + static_cast<std::ptrdiff_t>(noted->undo_length), h.undo.end());
    }
  } else {
    // The steps stay, as the one entry they kept, and the limit applies to it as to any. It takes
    // back every step the script made on this document, so it is named after the script. The oldest
    // of those not kept goes each time, which no delta takes as its base.
    if (const CommandSpec* spec = find_command(registry(), kRunName)) {
      for (std::size_t i = script_kept; i < h.undo.size(); ++i) h.undo[i].label = std::string(spec->label);
    }
    const std::size_t limit = std::max<std::size_t>(h.limit, 1);
    while (h.undo.size() - std::min(h.kept, h.undo.size()) > limit) {
      h.undo.erase(h.undo.begin() + static_cast<std::ptrdiff_t>(std::min(h.kept, h.undo.size())));
    }
  }
  return outcome;
}

namespace cmd::scripts {

EngineResult<json::Value> run(Session& session, const json::Value& params) {
  const json::Value* text = params.find("text");
  const std::optional<std::string_view> source = text ? text->as_string() : std::nullopt;
  if (!source) return std::unexpected(bad(kRunName, "`text` required"));
  std::expected<std::vector<script::Step>, script::Message> steps = script::parse(*source);
  if (!steps) return std::unexpected(bad(kRunName, std::move(steps).error()));
  script::Outcome outcome = session.run_script(*steps);
  if (outcome.failure) {
    const script::Failure& f = *outcome.failure;
    return std::unexpected(
        bad(kRunName, "step " + std::to_string(f.step) + " (" + f.command + "): " + f.message));
  }
  json::Object result;
  result.insert_or_assign("results", json::Value(json::Array(std::make_move_iterator(outcome.results.begin()),
                                                             std::make_move_iterator(outcome.results.end()))));
  result.insert_or_assign("steps", json::Value(steps->size()));
  return json::Value(std::move(result));
}

}  // namespace cmd::scripts
}  // namespace qv
