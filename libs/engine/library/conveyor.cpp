// The content conveyor's handlers.
#include "engine/library/conveyor.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "engine/checks.hpp"
#include "engine/edit/commands.hpp"
#include "engine/file/place.hpp"
#include "engine/library/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::library {

EngineResult<json::Value> conveyor_collect(Session& session, const json::Value& params) {
  EngineResult<std::vector<ItemId>> ids = targets(session, params);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Each clip is made from the object's id rather than by selecting it in turn: the selection is
  // never touched, not even when a snippet fails half way through the list (the entries made before
  // it stay). The clips come from one walk of the document, however many objects there are.
  const Document& source = d->unfilled();  // the document the clips are cut from
  const auto items = source.items_each(*ids);
  EngineResult<void> collected = edit::clip_each(session, *ids, [&](std::size_t k, Document clip) -> EngineResult<void> {
    const Item* item = items[k] ? items[k]->first : nullptr;
    std::string name = item ? std::string(kind_word(*item)) : std::string();
    EngineResult<std::vector<std::uint8_t>> bytes = file::snippet_bytes_of(clip);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    session.conveyor.emplace_back(std::move(name), std::move(*bytes));
    return {};
  });
  if (!collected) return std::unexpected(std::move(collected.error()));
  json::Object out;
  out.insert_or_assign("count", json::Value(static_cast<std::uint64_t>(session.conveyor.size())));
  return json::Value(std::move(out));
}

EngineResult<json::Value> conveyor_place(Session& session, const json::Value& params) {
  const std::uint64_t index = id_param(params, "index").value_or(0);
  if (index >= session.conveyor.size()) return std::unexpected(bad("conveyor.place", "the conveyor is empty"));
  // The placement reads the bytes in place: it changes the document only, never the conveyor.
  EngineResult<json::Value> placed =
      file::snippet_place_bytes(session, params, session.conveyor[static_cast<std::size_t>(index)].second);
  if (!placed) return placed;
  if (bool_param(params, "keep") != std::optional<bool>(true)) {
    session.conveyor.erase(std::next(session.conveyor.begin(), static_cast<std::ptrdiff_t>(index)));
  }
  return placed;
}

EngineResult<json::Value> conveyor_list(Session& session, const json::Value&) {
  json::Array out;
  for (const auto& entry : session.conveyor) out.push_back(json::Value(entry.first));
  return json::Value(std::move(out));
}

EngineResult<json::Value> conveyor_clear(Session& session, const json::Value&) {
  session.conveyor.clear();
  return json::Value();
}

}  // namespace qv::cmd::library
