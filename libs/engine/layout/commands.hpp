#pragma once
// The layout commands: pages and spreads (insert, delete, move, duplicate, regroup, shuffle, turn on
// screen, the Page tool's page) and parent spreads (new, apply, show). Page indexes are 0-based
// positions among the pages of the document spreads, spread by spread; page numbers, which
// "layout.pages.toSpread" and "layout.selectPage" take, are those indexes plus one.
//
// Every command that changes the document does so in one Session::edit, so a refusal leaves document
// and selection as they were; "layout.selectPage" and "layout.parents.edit" change only the open
// document's state and raise its revision.
#include <cstdint>
#include <span>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/shared.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Spread;
}  // namespace qv

namespace qv::cmd::layout {

// The most pages one "layout.pages.insert" adds; a larger count is taken as this.
inline constexpr std::uint64_t kMaxInsertPages = 9999;

// The module's 25 records in registry order. Those whose handler is not part of the program yet are
// listed disabled ("not available yet").
std::vector<CommandSpec> specs();

// What a parent reference in command arguments names.
struct ParentRef {
  enum class Kind : std::uint8_t {
    not_given,  // absent, or neither null nor a string
    none,       // null, "[None]", or a string naming no parent spread
    parent,     // the parent spread `id`
  };
  Kind kind = Kind::not_given;
  SpreadId id;
};

// Reads `value` (null when the key is absent) against the parent spreads in list order: null and
// "[None]" name no parent; a string equal to a spread's prefix, or to its prefix, "-" and its name,
// names the first such spread (exact bytes, no trimming); any other string names no parent; any other
// type is not given. In a document without parent spreads every string names no parent.
ParentRef parent_ref(std::span<const Shared<Spread>> parents, const json::Value* value);

// ---- Handlers ----

EngineResult<json::Value> pages_insert(Session& session, const json::Value& params);
EngineResult<json::Value> pages_delete(Session& session, const json::Value& params);
EngineResult<json::Value> pages_move(Session& session, const json::Value& params);
EngineResult<json::Value> duplicate_spread(Session& session, const json::Value& params);
EngineResult<json::Value> page_to_spread(Session& session, const json::Value& params);
EngineResult<json::Value> spread_shuffle(Session& session, const json::Value& params);
EngineResult<json::Value> rotate_spread_view(Session& session, const json::Value& params);
EngineResult<json::Value> select_page(Session& session, const json::Value& params);
EngineResult<json::Value> apply_parent(Session& session, const json::Value& params);
EngineResult<json::Value> new_parent(Session& session, const json::Value& params);
EngineResult<json::Value> edit_parents(Session& session, const json::Value& params);

}  // namespace qv::cmd::layout
