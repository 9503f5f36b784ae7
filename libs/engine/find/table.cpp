// The find module's list of commands, in the order the registry keeps them.
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/find/commands.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::find {
namespace {

// Ties the module's command names to their handlers and turns the list into the records the
// registry takes. rows() builds the list afresh on each call, and specs() converts it row by row
// in the same order, so moving a row here moves its record. Every row carries the has_doc check.
// The parameter summaries are plain text beside the handlers, which read their arguments
// themselves, so a changed parameter has to be changed in both places.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  const std::nullopt_t none = std::nullopt;
  return {
      {"find.objects", "Find Object", none, {}, has_doc, true, false,
       "{fill?, stroke?: swatch, strokeWeight?, opacity? (0–1), kind?: text|graphic|shape|line|group, layer?, "
       "label?, select?: bool (default true)} → {ids} — Find/Change › Object, through the document",
       objects},
      {"find.changeObjects", "Change All (Object)", none, {}, has_doc, true, true,
       "{…find.objects criteria, change: {fill?, stroke?, strokeWeight?, opacity?}} → {changed}", change_objects},
      {"find.find", "Find", none, {"Edit", "Find/Change"}, has_doc, false, false,
       "{find, grep?: bool, caseSensitive?: bool, wholeWord?: bool, scope?: document|story|selection, story?} → "
       "matches [{story, start, end, text}]",
       find},
      {"find.change", "Change All", none, {"Edit", "Find/Change"}, has_doc, true, true,
       "{find, change, grep?, caseSensitive?, wholeWord?, scope?, story?, first?: bool (change only the first "
       "match), attrs?: {character attributes applied to changed text}} → {count}",
       change},
      {"find.next", "Find Next", "Cmd+Alt+F", {"Edit"}, has_doc, true, false,
       "{find, grep?, caseSensitive?, wholeWord?, scope?: document|story|selection, story?} — Selection starts at "
       "its original beginning; later calls advance within the scope",
       find_next},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The temporary list lives until the loop ends, so its rows can be moved from.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::find
