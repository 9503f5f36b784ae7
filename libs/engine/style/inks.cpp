// How spot inks print: "ink.list" reports every spot ink with the ink it finally prints on, and
// "ink.options" sends inks to process and aliases one ink to another.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "color/swatch.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kInkOptions = "ink.options";

// Takes a null pointer so that a failed name lookup and a swatch that is not a spot colour give
// the same answer, false; callers pass the lookup result straight in.
bool spot_ink(const Swatch* s) {
  const auto* c = s ? s->value.get_if<SwatchValue::Color>() : nullptr;
  return c && c->color_type == ColorType::Spot;
}

}  // namespace

EngineResult<json::Value> list_inks(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  // The first alias pair of each ink, gathered once.
  std::unordered_map<std::string_view, std::string_view> aliases;
  // The map holds views of the document's own strings, which works because nothing here changes
  // the alias list while the map is in use.
  for (const auto& [from, to] : doc.inks.aliases) aliases.try_emplace(from, to);
  json::Array inks;
  for (const Swatch& s : doc.swatches) {
    if (!spot_ink(&s)) continue;
    json::Object ink;
    ink.insert_or_assign("name", json::Value(s.name));
    ink.insert_or_assign("process", json::Value(doc.inks.resolve(s.name).process));
    const auto alias = aliases.find(s.name);
    // This is the stored pair, not the end of a chain: with A aliased to B and B to C, A reports
    // B. An ink without a pair reports null.
    ink.insert_or_assign("alias", alias == aliases.end() ? json::Value() : json::Value(std::string(alias->second)));
    inks.push_back(json::Value(std::move(ink)));
  }
  json::Object out;
  out.insert_or_assign("allToProcess", json::Value(doc.inks.all_to_process));
  out.insert_or_assign("inks", json::Value(std::move(inks)));
  return json::Value(std::move(out));
}

EngineResult<json::Value> ink_options(Session& session, const json::Value& params) {
  const std::optional<bool> all = bool_param(params, "allToProcess");
  const std::optional<std::string> ink = str_param(params, "ink");
  const std::optional<bool> to_process = bool_param(params, "toProcess");
  // A string names the ink to print on, null removes the alias; any other value leaves it.
  const json::Value* alias_value = params.if_object() ? params.find("alias") : nullptr;
  const bool clear_alias = alias_value && alias_value->is_null();
  const std::optional<std::string> alias = str_param(params, "alias");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // Set before the ink is checked; if a check below fails, the edit fails as a whole and this
    // change goes with it.
    if (all) doc.inks.all_to_process = *all;
    // Without `ink`, `toProcess` and `alias` have nothing to act on and are ignored.
    if (!ink) return json::Value();
    if (!spot_ink(doc.swatch(*ink))) return std::unexpected(bad(kInkOptions, "`" + *ink + "` isn't a spot ink"));
    // An alias must name another existing spot ink; naming the ink itself is refused.
    if (alias && (*alias == *ink || !spot_ink(doc.swatch(*alias)))) {
      return std::unexpected(bad(kInkOptions, "can't alias to `" + *alias + "`"));
    }
    if (to_process) {
      // Removing the name first keeps it listed at most once: sending true twice leaves one entry,
      // and false leaves none.
      std::erase(doc.inks.to_process, *ink);
      if (*to_process) doc.inks.to_process.push_back(*ink);
    }
    if (clear_alias || alias) {
      // Old pairs go before the new one is added, so changing A from B to C leaves only A to C,
      // the pair `list_inks` then reports.
      std::erase_if(doc.inks.aliases, [&](const auto& pair) { return pair.first == *ink; });
      if (alias) doc.inks.aliases.emplace_back(*ink, *alias);
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::style
