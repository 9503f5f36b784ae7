#pragma once
// What of a face's layout can act across a space: the test that decides whether a run in the face may
// be shaped word by word, each word alone, with the same glyphs as the whole run gives.
#include <algorithm>
#include <cstdint>
#include <vector>

struct hb_font_t;

namespace qv::fonts::detail {

// A lookup may act across the space when the space is among the glyphs it reads before, at or after
// its match or writes (which HarfBuzz collects for every lookup), when a class-based rule of it asks
// for the space's class (HarfBuzz does not collect class 0, into which the space usually falls: a
// chained rule may look ahead for class 0, and class-based kerning kerns a letter against class 0),
// when it skips base glyphs (the space is one, so such a lookup matches across it), or when a lookup
// it calls from its rules may. A feature may when one of its lookups may (in any script or language).
//
// Pair kerning is the exception: many faces kern letters against the space ("T " and " T"), and a
// pair lookup only moves a glyph by what stands next to it. A word shaped with the spaces on either
// side of it in the run gets the glyphs it has in the whole run, and its leading space the position
// it has there (kerned against the word's first glyph; its unsafe-to-break flag, which the pair
// before it sets, comes from the word before). That holds unless a pair could take the space as its
// second glyph and move past it (a second value, see Subtables::pairs), which counts as reaching it.
struct SpaceReach {
  // False when the face's layout may act across a space whatever the features: the space has no
  // glyph of its own or is classed a mark, ligature or component; a feature that HarfBuzz may switch
  // on by itself for a left-to-right horizontal run may (kern, liga, calt, ...); GSUB has a "rand"
  // feature (HarfBuzz picks random alternates from a seed that runs on from word to word through the
  // buffer); a legacy kern table has more than plain pair lists or a pair holding the space; there are
  // AAT tables (morx, mort, kerx, trak), which HarfBuzz applies in place of the OpenType ones; a
  // table with feature variations has a lookup that may; or anything cannot be read.
  bool apart = false;
  // Sorted: the other feature tags under which a lookup may act across the space.
  std::vector<std::uint32_t> reaching;

  // Whether a lookup of a feature of this tag may act across the space (the features HarfBuzz
  // switches on by itself are in `apart`).
  bool reaches(std::uint32_t tag) const { return std::binary_search(reaching.begin(), reaching.end(), tag); }
};

SpaceReach space_reach(hb_font_t* font);

}  // namespace qv::fonts::detail
