#pragma once
// The groups of items the sample magazine places, in the order its build runs them: the parent's
// folios and rules, the cover, the feature spread and the back page. Each stops at the first failed
// placement; a later change that finds no item or story, or no text frame, is skipped.
#include <expected>
#include <string_view>

#include "doc/document.hpp"
#include "doc/error.hpp"

namespace qv::sample::detail {

// The sample's title, with an em dash between single spaces.
inline constexpr std::string_view kSampleTitle = "Quarterly \u2014 Spring Issue";

std::expected<void, DocError> parent_folios(Document& doc);
std::expected<void, DocError> cover(Document& doc);
std::expected<void, DocError> feature(Document& doc);
std::expected<void, DocError> back_page(Document& doc);

}  // namespace qv::sample::detail
