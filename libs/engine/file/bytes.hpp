#pragma once
// The one road between a Document and the bytes of a native document file for the commands (opening,
// reverting, saving, placing pages and snippets, books, the recovery store).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "doc/document.hpp"
#include "engine/error.hpp"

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

}  // namespace qv::cmd::file
