#pragma once
// Preflight: the problems of the active document that would spoil its output (overset text, missing
// fonts and glyphs, missing or low-resolution graphics, empty text frames, RGB swatches in a print
// document, typography kept but not carried out), and the command that lists them ("preflight.run",
// a row of the registry's own list). Only reads the document.
//
// A missing graphic or link is an error. Images below the minimum effective resolution count only
// in a print document, as RGB swatches do. Each issue names its item and page where it has them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
namespace fonts {
class FontDb;
class FontFace;
}  // namespace fonts
namespace compose {
struct ComposedStory;
namespace cache {
class Cache;
}
}  // namespace compose
}  // namespace qv

namespace qv::cmd::preflight {

// One finding. `page` counts from 0 over all pages of the document spreads.
struct Issue {
  std::string severity;  // "error" or "warning"
  std::string kind;
  std::string message;
  std::optional<std::uint64_t> item;
  std::optional<std::uint64_t> page;

  friend bool operator==(const Issue&, const Issue&) = default;
};

// {severity, kind, message, item?, page?}: the optional keys only when present.
json::Value to_json(const Issue& issue);

// The findings of the active document in the order of the checks, placed raster images whose
// effective resolution lies below `min_ppi` counting as low resolution in a print document. Empty
// without an active document.
std::vector<Issue> check(Session& session, double min_ppi);
// The same for one document, its stories composed through `cache` (composed apart when null) with the
// fonts of `fonts`. Reads only what it is given, so it may run on any thread while the session goes
// on: the document is immutable, the cache locks inside.
std::vector<Issue> check(const Document& doc, compose::cache::Cache* cache, const fonts::FontDb& fonts, double min_ppi);

// "preflight.run" ({minPpi?: 150}) → {errors, warnings, issues}.
EngineResult<json::Value> run(Session& session, const json::Value& params);

// The characters of one face drawn without a glyph, in order of first appearance, each once.
struct MissingGlyphs {
  std::shared_ptr<const fonts::FontFace> face;  // kept alive past the composition that drew it
  std::vector<char32_t> chars;
  std::unordered_set<char32_t> seen;  // the members of `chars`: a story in a face that lacks its script
                                      // misses thousands of distinct characters over millions of glyphs
};

// Adds to `found` the characters of `text` that `composed` draws with glyph id 0 in a face that is
// not a stand-in for a missing font, leaving out control characters, white space and the story's
// marker characters; then does the same for the cells and notes placed in its frames, at most 16
// levels down.
void missing_glyphs(const compose::ComposedStory& composed, std::string_view text, int depth,
                    std::vector<MissingGlyphs>& found);

}  // namespace qv::cmd::preflight
