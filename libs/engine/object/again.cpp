// "transform.again": the transforms the session recorded, run again by their own handlers on new
// targets. Given all targets at once a rotation or scaling turns them about their common centre;
// given one target at a time, each about its own.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/xform.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {

EngineResult<json::Value> transform_again(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "transform.again";
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  if (session.transform_again.steps.empty()) return std::unexpected(bad(kName, "no transform to repeat"));
  const bool sequence = xform_flag(params, "sequence");
  const bool individually = xform_flag(params, "individually");

  std::vector<std::vector<ItemId>> groups;
  if (individually) {
    for (const ItemId id : *targets) groups.push_back({id});
  } else {
    groups.push_back(*targets);
  }

  // The replayed handlers leave the record alone, but the record is put back whatever they do, so
  // repeating never changes what is repeated next.
  const TransformAgain kept = session.transform_again;
  const auto steps = sequence ? std::span(kept.steps) : std::span(kept.steps).last(1);
  const auto finish = [&](EngineResult<json::Value> r) {
    session.transform_again = kept;
    return r;
  };
  for (const auto& [name, step_params] : steps) {
    const CommandSpec* spec = find_command(session.registry(), name);
    // Its own name would replay itself without end.
    if (!spec || !spec->run || name == kName) return finish(std::unexpected(bad(kName, "unknown transform")));
    const bool copies = xform_flag(step_params, "copy");
    std::vector<ItemId> made;
    for (const std::vector<ItemId>& group : groups) {
      EngineResult<json::Value> r = spec->run(session, with_param(step_params, "ids", xform_id_array(group)));
      if (!r) return finish(std::unexpected(std::move(r).error()));
      if (copies) {
        // Each group's copies replace the selection; the next steps act on all of them.
        const DocState* d = session.active_doc();
        if (!d) return finish(std::unexpected(EngineError::no_document()));
        made.insert(made.end(), d->selection.items.begin(), d->selection.items.end());
      }
    }
    if (copies && !groups.empty()) {
      DocState* d = session.active_doc();
      if (!d) return finish(std::unexpected(EngineError::no_document()));
      if (d->selection.items != made) {
        d->selection = Selection{};
        d->selection.items = made;
        d->raise_selection_revision();
      }
      groups.assign(1, std::move(made));
    }
  }
  json::Object o;
  o.insert_or_assign("repeated", json::Value(static_cast<std::uint64_t>(steps.size())));
  return finish(json::Value(std::move(o)));
}

}  // namespace qv::cmd::object
