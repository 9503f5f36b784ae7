#pragma once
// The one road between a Document and the bytes of a native document file for the commands (opening,
// reverting, saving, placing pages and snippets, books, the recovery store).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::file {

// The document in the bytes of a native document file (the ZIP container or the legacy single JSON
// text), as the native reader makes it; otherwise a document error with the reader's text:
// "not a Vantrel Design document: {reason}", "document is from a newer Vantrel Design (format {n});
// please update", or the reader's message alone. What opened without failing but could not be read (an
// asset member: "asset {id} ({name}) could not be read", its member kept for the next save) goes to
// `warnings`.
EngineResult<Document> from_bytes(std::span<const std::uint8_t> bytes, std::vector<std::string>* warnings = nullptr);

// The native file bytes of `doc`, or a document error with the writer's text when it refuses the
// document (a model its own check refuses, a value with no number). Never empty bytes: written in
// place of a file they would lose it.
EngineResult<std::vector<std::uint8_t>> to_bytes(const Document& doc);

// A document file as read_document makes it.
struct DocumentRead {
  Document doc;
  // What the reader or the IDML import could not bring in.
  std::vector<std::string> warnings;
  // Imported from an IDML package rather than read as a native document: such a document has no
  // file of its own to be saved back to.
  bool package = false;
};

// The document in `bytes`, the whole file at `path` (read_file). A name ending in ".idml" (any
// letter case) is imported as an IDML package through the session's reader, its links looked up
// beside the file, unless the bytes are plainly a native document (saving writes the native format
// under any name, and such a file must open again); anything else is read as a native document.
// Errors come unchanged from the import and from_bytes; without an IDML reader, the refusal of
// `command`. Opening, reverting and the books all read a document file through here.
EngineResult<DocumentRead> read_document(const Session& session, const std::filesystem::path& path,
                                         std::span<const std::uint8_t> bytes, std::string_view command);

}  // namespace qv::cmd::file
