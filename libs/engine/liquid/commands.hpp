#pragma once
// Liquid layout: the rule each page follows when its size changes, the liquid settings of items for
// object-based pages and liquid guides for guide-based ones, and the rule's application to the items
// of one page after it was resized.
//
// A page follows one of the rules scale, re-centre, guide-based or object-based (with the items'
// pins and resize flags), or its parent page's rule. After a page's size changed, its items are
// moved and sized by that rule; an item whose transform has no inverse, or that is too thin to
// scale, is left as it was. "layout.createAlternate" adds a second version of the whole document at
// another page size after the existing pages, its stories linked to the ones they were copied from.
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/items/item.hpp"
#include "doc/pages/page.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "geom/rect.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::liquid {

// The module's four records in registry order.
std::vector<CommandSpec> specs();

// The settings an item without its own follows: both sizes follow the page, no edge is pinned.
ObjectLiquid default_settings();

// The rule that governs a page of a spread of that kind: its own, or for "controlledByParent" on a
// document page the rule of its parent page (the first page of a parent spread for a left page, the
// last for any other). None where the rule cannot be settled.
std::optional<LiquidRule> governing_rule(const Document& doc, SpreadRef::Kind kind, const Page& page);

// The page rule under `rule`: off when absent; otherwise its name, or a one-key object naming it.
// Anything else is refused with the list of rules, under `name`.
EngineResult<LiquidRule> rule_param(const json::Value& params, std::string_view name);

// Makes the top-level items of page `page` of the spread follow the page's rule, the page having had
// the rectangle `former` (spread coordinates, moved as the caller moved the page's items) before its
// size changed. The page's items are those whose centre lies in the former span, the outer pages of
// the spread taking the pasteboard beside them. A parent page's rule stands in for
// "controlledByParent" on a document page. Never fails: pages, rules, parents and items it cannot use
// are passed over, and so is an item whose transform has no inverse or whose result would not be
// finite.
void apply(Document& doc, SpreadRef::Kind kind, std::size_t spread, std::size_t page, const Rect& former);

// ---- Handlers ----

EngineResult<json::Value> page_rule(Session& session, const json::Value& params);
EngineResult<json::Value> object(Session& session, const json::Value& params);
EngineResult<json::Value> guide_liquid(Session& session, const json::Value& params);
// "layout.createAlternate": every page copied after the last at a new size, in a section of its own,
// the copied items following the liquid rules and the copied text linked to the text it came from.
EngineResult<json::Value> create_alternate(Session& session, const json::Value& params);

}  // namespace qv::cmd::liquid
