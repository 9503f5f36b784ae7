// Step and Repeat: copies of the targets, a row of them each a further step along, or a grid of rows
// and columns with the targets in its first cell. The work is bounded before anything changes: at
// most 1000 grid cells and at most 1000 item copies in all, group members counted.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/object/detail/xform.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kStepRepeat = "edit.stepAndRepeat";
constexpr std::uint64_t kMaxRepeat = 1000;
constexpr double kMaxOffset = 1000000000;

// `dx` or `dy`: 12 when absent, else a finite number.
EngineResult<double> step_repeat_delta(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v) return 12.0;
  const std::optional<double> n = v->is_number() ? v->as_f64() : std::nullopt;
  if (!n || !std::isfinite(*n)) return std::unexpected(bad(kStepRepeat, "`" + std::string(key) + "` must be a finite number"));
  return *n;
}

// `count`, `rows` or `columns`: 1 when absent, else a whole number written as one (2.0 is not), from
// 1 to 1000.
EngineResult<std::uint64_t> step_repeat_count(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v) return 1;
  const std::optional<std::uint64_t> n = v->as_u64();
  if (!n) return std::unexpected(bad(kStepRepeat, "`" + std::string(key) + "` must be an integer"));
  if (*n < 1 || *n > kMaxRepeat) {
    return std::unexpected(bad(kStepRepeat, "`" + std::string(key) + "` must be between 1 and 1000"));
  }
  return *n;
}

// The moves of the repetitions, in the order the copies are made.
EngineResult<std::vector<Vec2>> step_repeat_offsets(const json::Value& params, double dx, double dy) {
  const bool has_rows = params.find("rows") != nullptr;
  const bool has_columns = params.find("columns") != nullptr;
  if (params.if_object() && has_rows != has_columns) {
    return std::unexpected(bad(kStepRepeat, "`rows` and `columns` must be provided together"));
  }
  std::vector<Vec2> out;
  if (has_rows && has_columns) {
    const EngineResult<std::uint64_t> rows = step_repeat_count(params, "rows");
    if (!rows) return std::unexpected(rows.error());
    const EngineResult<std::uint64_t> columns = step_repeat_count(params, "columns");
    if (!columns) return std::unexpected(columns.error());
    // Both are at most 1000, so the product cannot overflow.
    if (*rows * *columns > kMaxRepeat) return std::unexpected(bad(kStepRepeat, "`rows` × `columns` must not exceed 1000"));
    out.reserve(*rows * *columns - 1);
    for (std::uint64_t r = 0; r < *rows; ++r) {
      for (std::uint64_t c = 0; c < *columns; ++c) {
        if (r == 0 && c == 0) continue;  // where the targets stand
        out.push_back({static_cast<double>(c) * dx, static_cast<double>(r) * dy});
      }
    }
  } else {
    const EngineResult<std::uint64_t> count = step_repeat_count(params, "count");
    if (!count) return std::unexpected(count.error());
    out.reserve(*count);
    for (std::uint64_t k = 1; k <= *count; ++k) out.push_back({static_cast<double>(k) * dx, static_cast<double>(k) * dy});
  }
  for (const Vec2& o : out) {
    if (!(std::abs(o.x) <= kMaxOffset) || !(std::abs(o.y) <= kMaxOffset)) {
      return std::unexpected(bad(kStepRepeat, "generated offsets must stay between -1000000000 and 1000000000"));
    }
  }
  return out;
}

struct RepeatTarget {
  ItemId id;
  SpreadRef spread;
};

// The targets to repeat, in order: repeats and ids naming nothing dropped, and so is every target
// inside another target (a member of a group that is repeated itself). Refused when nothing is left
// or when the copies would come to more than 1000 items, group members counted.
EngineResult<std::vector<RepeatTarget>> checked_step_repeat_targets(const Document& doc, std::span<const ItemId> ids,
                                                                    std::size_t offsets) {
  std::vector<ItemId> distinct;
  std::unordered_set<ItemId> seen;
  for (const ItemId id : ids) {
    if (seen.insert(id).second) distinct.push_back(id);
  }
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(distinct);
  std::unordered_set<ItemId> located;
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    if (found[k]) located.insert(distinct[k]);
  }
  std::vector<RepeatTarget> out;
  std::vector<const Item*> kept;
  for (std::size_t k = 0; k < distinct.size(); ++k) {
    if (!found[k]) continue;
    const ItemLocation& at = *found[k];
    // The groups on its way, outermost first: one of them being a target carries this one along.
    bool inside = false;
    ItemLocation up{at.spread, {}};
    for (std::size_t depth = 0; depth + 1 < at.path.size() && !inside; ++depth) {
      up.path.push_back(at.path[depth]);
      const Item* group = doc.item_at(up);
      inside = group && located.contains(group->id);
    }
    if (inside) continue;
    out.push_back({distinct[k], at.spread});
    kept.push_back(doc.item_at(at));
  }
  if (out.empty()) return std::unexpected(bad(kStepRepeat, "nothing to repeat"));

  // Every item the copies hold, each group with its members at every depth, counted once; the walk
  // stops as soon as the copies would pass the limit.
  const std::uint64_t limit = offsets == 0 ? std::numeric_limits<std::uint64_t>::max() : kMaxRepeat / offsets;
  std::uint64_t items = 0;
  std::vector<const Item*> stack(kept.begin(), kept.end());
  while (!stack.empty()) {
    const Item* it = stack.back();
    stack.pop_back();
    if (++items > limit) {
      return std::unexpected(bad(kStepRepeat, "a single command may create at most 1000 items, including group contents"));
    }
    if (const Content::Group* g = it->content.group()) {
      for (const Shared<Item>& m : g->items) {
        if (m) stack.push_back(m.get());
      }
    }
  }
  return out;
}

}  // namespace

EngineResult<json::Value> step_and_repeat(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> ids = cmd::targets(session, params);
  if (!ids) return std::unexpected(ids.error());
  const EngineResult<double> dx = step_repeat_delta(params, "dx");
  if (!dx) return std::unexpected(dx.error());
  const EngineResult<double> dy = step_repeat_delta(params, "dy");
  if (!dy) return std::unexpected(dy.error());
  const EngineResult<std::vector<Vec2>> offsets = step_repeat_offsets(params, *dx, *dy);
  if (!offsets) return std::unexpected(offsets.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const EngineResult<std::vector<RepeatTarget>> targets = checked_step_repeat_targets(*d->document, *ids, offsets->size());
  if (!targets) return std::unexpected(targets.error());

  return session.edit([&](Document& doc, Selection& selection) -> EngineResult<json::Value> {
    // Every repetition copies the targets themselves, never the copies made before it.
    const Document snapshot = doc;
    std::vector<ItemId> working;
    working.reserve(targets->size() * (offsets->size() + 1));
    for (const RepeatTarget& t : *targets) working.push_back(t.id);
    for (const Vec2& offset : *offsets) {
      for (const RepeatTarget& t : *targets) {
        // One call per target: frames of one thread repeated together each get a story of their own.
        EngineResult<std::vector<ItemId>> made = duplicate_from(doc, snapshot, std::span(&t.id, 1), t.spread, offset);
        if (!made) return std::unexpected(made.error());
        working.insert(working.end(), made->begin(), made->end());
      }
    }
    const std::span<const ItemId> copies = std::span(working).subspan(targets->size());
    json::Object o;
    o.insert_or_assign("created", json::Value(static_cast<std::uint64_t>(copies.size())));
    o.insert_or_assign("ids", xform_id_array(copies));
    selection = Selection{};
    selection.items = std::move(working);
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
