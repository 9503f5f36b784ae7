#pragma once
// The CJK character classes behind breaker::cjk_pair, for the breakers' own use.
#include "compose/glyph.hpp"

namespace qv::breaker::detail {

// True when both glyphs are Korean letters (Hangul, or ideographs of Korean text): a break between
// them splits a Korean word, which only koreanCharBreaks allows.
bool korean_pair(const shape::Glyph& glyph, const shape::Glyph& next);

}  // namespace qv::breaker::detail
