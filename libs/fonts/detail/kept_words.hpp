#pragma once
// The process-wide cache of shaped words (shape.cpp) as its tests see it: what it keeps of a word,
// beside the word shaped alone.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fonts/face.hpp"
#include "fonts/shape.hpp"

namespace qv::fonts::detail {

// A word of a left-to-right run in a face, of a script, in a language as the shaping engine takes
// it (shaping_language), with features over the whole run: led by a space in the run when `lead`,
// followed by one when `trail`, and standing inside the run, neither its first word after a space
// that starts the run nor its last before one that ends it.
struct RunWord {
  std::string_view word;
  bool lead = false;
  bool trail = false;
};

// The word's glyphs with its spaces as the cache keeps them for such a run, clusters counted from
// the leading space (from the word when none leads); none when the cache holds no such word.
std::optional<std::vector<ShapedGlyph>> kept_word(const FontFace& face, ScriptTag script, std::string_view language,
                                                  std::span<const OtFeature> features, const RunWord& word);

// The word with its spaces shaped alone, as a run shaped word by word shapes a word it does not find.
std::vector<ShapedGlyph> word_shaped_alone(const FontFace& face, ScriptTag script, std::string_view language,
                                           std::span<const OtFeature> features, const RunWord& word);

}  // namespace qv::fonts::detail
