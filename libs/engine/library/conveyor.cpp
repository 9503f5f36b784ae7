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
  // Each clip is made from the object's id directly rather than by selecting it in turn, so the
  // selection is never touched, not even when a snippet fails half way through the list.
  for (const ItemId id : *ids) {
    const Item* item = d->unfilled().item(id);  // the document the clip is cut from
    std::string name = item ? std::string(kind_word(*item)) : std::string();
    EngineResult<Document> clip = edit::clip_doc(session, std::span<const ItemId>(&id, 1));
    if (!clip) return std::unexpected(std::move(clip.error()));
    EngineResult<std::vector<std::uint8_t>> bytes = file::snippet_bytes_of(*clip);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    session.conveyor.emplace_back(std::move(name), std::move(*bytes));
  }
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
