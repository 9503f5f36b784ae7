#pragma once
// Reading the formats of story text, shared by the text commands.
#include <cstddef>

#include "doc/styles.hpp"

namespace qv {
struct Document;
struct ParaFormat;
struct Story;
}  // namespace qv

namespace qv::cmd::text {

// The document's style set, or the default one when it has none.
const styles::Styles& styles_of(const Document& doc);

// The format of the paragraph holding `pos` (moved back to a character start, within the text): the
// last paragraph's past the paragraph formats, the default one in a story without any.
const ParaFormat& para_format_at(const Story& story, std::size_t pos);

}  // namespace qv::cmd::text
