#pragma once
// The number a story's first endnote takes: endnotes are numbered through the stories holding them
// in reading order (Document::endnote_order), whatever restarts the footnotes.
#include <cstdint>
#include <utility>
#include <vector>

#include "doc/document.hpp"

namespace qv {

// The start number plus the endnotes of the stories before `id` in endnote_order; the start number
// for a story holding none.
std::uint64_t endnote_start(const Document& doc, StoryId id);
// endnote_start of every story holding endnotes, in endnote_order, in one pass.
std::vector<std::pair<StoryId, std::uint64_t>> endnote_starts(const Document& doc);

}  // namespace qv
