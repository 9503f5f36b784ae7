/*
 * Decides whether a command can run in the session's present state, and turns JSON parameters into
 * the objects or spread it acts on. The checks give an empty success or a refusal text, and those
 * that look at the selection first make sure a document is active, because the selection belongs
 * to its `DocState`. The parameter readers report failures as an `EngineError` instead, and
 * nothing here changes the session.
 */
#include "engine/checks.hpp"

#include "engine/session.hpp"

namespace qv {
namespace checks {
namespace {

CheckResult refuse(std::string_view text) { return std::unexpected(std::string(text)); }

constexpr std::string_view kNoDocument = "no document open";

}  // namespace

CheckResult always(const Session&) { return {}; }

CheckResult has_doc(const Session& session) {
  if (!session.active_doc()) return refuse(kNoDocument);
  return {};
}

CheckResult has_selection(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse(kNoDocument);
  if (d->selection.items.empty()) return refuse("nothing selected");
  return {};
}

CheckResult has_text(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse(kNoDocument);
  if (!d->selection.text) return refuse("no text insertion point");
  return {};
}

CheckResult has_text_or_frames(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return refuse(kNoDocument);
  // A caret or text range is enough, whatever objects are selected. Otherwise one selected object
  // with text will do: with a picture and a text frame selected, the loop passes at the frame. An
  // id that finds no item is skipped.
  if (d->selection.text) return {};
  for (const ItemId id : d->selection.items) {
    const Item* item = d->document->item(id);
    if (item && item->content.text()) return {};
  }
  return refuse("select text or a text frame");
}

}  // namespace checks

namespace cmd {
namespace {

// A JSON number that is a whole number from 0 up, as an index.
std::optional<std::size_t> non_negative_integer(const json::Value& v) {
  const std::optional<std::uint64_t> n = v.as_u64();
  // Where `size_t` has 32 bits, 4294967296 would wrap to 0 in the cast and name the wrong spread;
  // here it gives none.
  if (!n || *n > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return static_cast<std::size_t>(*n);
}

EngineError must_be_index(std::string_view name, std::string_view key) {
  return bad(name, "`" + std::string(key) + "` must be a non-negative integer");
}

}  // namespace

EngineResult<std::vector<ItemId>> targets(const Session& session, const json::Value& params) {
  // An array under `ids` settles the matter even when nothing in it is usable: `{"ids": [], "id":
  // 5}` gives an empty list, not 5. Anything but an array falls through to `id`, and an unusable
  // `id` to the selection. The active document is needed only for that last step.
  if (const json::Value* ids = params.find("ids"); ids && ids->if_array()) {
    std::vector<ItemId> out;
    for (const json::Value& v : *ids->if_array()) {
      if (const auto n = v.as_u64()) out.push_back(ItemId{*n});
    }
    return out;
  }
  if (const json::Value* id = params.find("id")) {
    if (const auto n = id->as_u64()) return std::vector<ItemId>{ItemId{*n}};
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  return d->selection.items;
}

EngineResult<SpreadRef> spread_param(const json::Value& params, std::string_view name) {
  const json::Value* spread = params.find("spread");
  if (!spread) return SpreadRef::doc(0);
  if (spread->is_number()) {
    const auto n = non_negative_integer(*spread);
    if (!n) return std::unexpected(must_be_index(name, "spread"));
    return SpreadRef::doc(*n);
  }
  if (spread->if_object()) {
    // The index is read before the kind, so an object lacking both is refused for its index.
    const json::Value* index = spread->find("index");
    if (!index) return std::unexpected(bad(name, "missing `spread.index`"));
    const auto n = non_negative_integer(*index);
    if (!n) return std::unexpected(must_be_index(name, "spread.index"));
    const json::Value* kind = spread->find("kind");
    // An empty optional equals neither text, so a missing or non-text `kind` reaches the same
    // refusal as an unknown one.
    const std::optional<std::string_view> k = kind ? kind->as_string() : std::nullopt;
    if (k == "doc") return SpreadRef::doc(*n);
    if (k == "parent") return SpreadRef::parent(*n);
    return std::unexpected(bad(name, "`spread.kind` must be `doc` or `parent`"));
  }
  return std::unexpected(bad(name, "`spread` must be a non-negative integer or {kind: doc|parent, index}"));
}

}  // namespace cmd
}  // namespace qv
