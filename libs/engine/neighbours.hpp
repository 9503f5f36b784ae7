#pragma once
// The services execution calls on other subsystems. Those not part of the program yet keep a neutral
// body until their subsystem replaces it: live captions never change, and data-merge placeholders and
// the recovery store do nothing.
#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "doc/error.hpp"
#include "doc/ids.hpp"
#include "engine/error.hpp"

namespace qv {

struct Document;
class Session;

namespace pages {
// Deletes the pages at these document page indices with everything on them.
std::expected<void, DocError> delete_pages(Document& doc, std::span<const std::size_t> indices);
}  // namespace pages

namespace captions {
// Brings every live caption up to date with its source; true when that changed the document.
bool refresh_live(Document& doc);
}  // namespace captions

namespace datamerge {
// Brings the data-merge placeholders in step with the document after an edit.
void sync_placeholders(Document& doc);
}  // namespace datamerge

namespace recovery {
// Writes crash-recovery data of every open document into this run's recovery folder; gives the
// number of documents written.
EngineResult<std::size_t> save(Session& session);
// Removes the recovery entries document `index` answers for in this run's folder.
void discard_document(Session& session, std::size_t index);
}  // namespace recovery

}  // namespace qv
