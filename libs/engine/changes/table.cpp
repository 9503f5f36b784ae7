// The tracked-changes module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/changes/changes.hpp"
#include "engine/checks.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::changes {
namespace {

// `changes.list` is the one row with both flags false, since its handler only reads the document;
// the other five make their change through `Session::edit`. The order of the rows is the order
// `specs` returns.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  return {
      {"changes.track", "Track Changes", none, {"Type", "Track Changes"}, has_doc, true, true,
       "{on?: bool (default: toggle)}", track},
      {"changes.list", "Changes", none, {}, has_doc, false, false,
       "{} → [{story, start, end, kind: inserted|deleted, text}]", list},
      {"changes.accept", "Accept Change", none, {}, has_doc, true, true, "{story, start} — the change at that position",
       accept},
      {"changes.reject", "Reject Change", none, {}, has_doc, true, true, "{story, start} — the change at that position",
       reject},
      {"changes.acceptAll", "Accept All Changes", none, {"Type", "Track Changes"}, has_doc, true, true,
       "{story?} — deleted text goes, added text stays", accept_all},
      {"changes.rejectAll", "Reject All Changes", none, {"Type", "Track Changes"}, has_doc, true, true,
       "{story?} — added text goes, deleted text comes back", reject_all},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The loop keeps the temporary vector from `rows()` alive until it ends, so a row can be bound
  // by reference and moved from. Nothing is cached: each call builds the rows again and gives the
  // caller its own list.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::changes
