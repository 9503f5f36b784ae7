#pragma once
// The data-merge steps other parts of the engine run: the placeholder hook of every edit, the linked
// data files' paths on save and open, and the file status a merge found.
#include <filesystem>
#include <optional>

#include "doc/data_merge.hpp"

namespace qv {
struct Document;
class Session;
}  // namespace qv

namespace qv::cmd::datamerge {

// Run by the edit transaction on the edited copy after every successful change, before the endnote
// story is rebuilt: keeps each placeholder whose place still holds, moves a text placeholder whose
// marker "<<field>>" moved (found once in its story), and drops the rest silently, in list order.
// Only the placeholder list changes. Without placeholders it returns at once; a marker still at its
// stored range is compared in place; the stories whose markers moved are searched once each, for all
// of their missing markers together, so the work is linear in the text searched and the field names.
void sync_placeholders(Document& doc);

// Before a document is written to `file`: every source with a path records it relative to the file's
// folder. A `file` without a folder part (a bare name, or "/") changes nothing. A relative file or
// source path is taken from the current folder, so the two compared are always absolute.
void refresh_relative_paths(Document& doc, const std::filesystem::path& file);

// After a document was read from `file` (none: from bytes): each source whose path names a regular
// file gets its status from a fresh fingerprint; else one found through its relative path from the
// document's folder is adopted (path, fingerprint, status ok, relative path again); else a source with
// a path is missing. Reads metadata only.
void resolve_sources_on_open(Document& doc, const std::optional<std::filesystem::path>& file);

// Records a merge's file status on the active document's first source: when it differs, the open
// document is replaced by a copy holding it and its revision rises. Not an edit: no undo step, no
// placeholder hook. Nothing without an active document or a source.
void remember_source_status(Session& session, SourceStatus status);

}  // namespace qv::cmd::datamerge
