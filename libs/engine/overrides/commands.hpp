#pragma once
// Parent-page overrides: editable copies of a page's parent items placed on the page (which then
// hides those parent items), removed again, or cut loose as ordinary items.
//
// A page overrides the parent items of its own side of the parent spread: of a parent of two or
// more pages, a left page takes the items on the parent's first page and any other page those on
// its last; of a one-page parent, every item.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
}  // namespace qv

namespace qv::cmd::overrides {

// The three records in registry order.
std::vector<CommandSpec> specs();

// The document page `page` names (0-based over the document spreads), else the page of the first
// selected item, else 0; "no page {}" past the last page.
EngineResult<std::size_t> page_param(const Session& session, const json::Value& params, std::string_view command);
// The parent items a page shows, with the horizontal shift from the parent page onto the page; none
// for a page without a parent spread (or one naming no parent spread of the document).
std::optional<std::pair<std::vector<ItemId>, double>> parent_items(const Document& doc, std::size_t page);

EngineResult<json::Value> override_items(Session& session, const json::Value& params);
EngineResult<json::Value> remove_overrides(Session& session, const json::Value& params);
EngineResult<json::Value> detach_all(Session& session, const json::Value& params);

}  // namespace qv::cmd::overrides
