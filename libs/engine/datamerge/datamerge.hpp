#pragma once
// The data-merge steps other parts of the engine run: the placeholder hook of every edit.
namespace qv {
struct Document;
}  // namespace qv

namespace qv::cmd::datamerge {

// Run by the edit transaction on the edited copy after every successful change, before the endnote
// story is rebuilt: keeps each placeholder whose place still holds, moves a text placeholder whose
// marker "<<field>>" moved (found once in its story), and drops the rest silently, in list order.
// Only the placeholder list changes. Without placeholders it returns at once; a marker still at its
// stored range is compared in place; the stories whose markers moved are searched once each, for all
// of their missing markers together, so the work is linear in the text searched and the field names.
void sync_placeholders(Document& doc);

}  // namespace qv::cmd::datamerge
