#pragma once
// The inside of a FontFace, shared by the module's own .cpp files (faces, shaping, vertical metrics,
// the system scan); nothing outside libs/fonts includes this header.
//
// A face is either read at once (added and document faces) or catalogued: the system scan records its
// names, traits and character coverage, and the compiled-in faces their names and traits, and its font
// file is read and opened the first time anything else is asked of it (`FaceAccess::data`). Until then a
// catalogued face costs a few strings and its coverage ranges, so the hundreds of installed faces that a
// session never uses hold no file bytes and no FreeType face.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fonts/detail/space_lookups.hpp"
#include "fonts/face.hpp"

struct hb_font_t;

namespace qv::fonts::detail {

class FtFace;
class PairKerning;

// One font file shared by the catalogued faces read from it: read once, on first need, with a size cap;
// empty bytes when it can no longer be read (the face then behaves as a face without data). Without a
// path, the bytes it holds from the start (a compiled-in file).
struct LazyFile {
  std::string path;
  std::size_t max_bytes = 0;
  std::once_flag once;
  FontBytes bytes;
  const FontBytes& get();
};

// Inclusive ranges of characters a face maps, sorted and disjoint.
using Coverage = std::vector<std::pair<char32_t, char32_t>>;
// The ranges of the characters `chars` gives, made as the map is walked (a CJK face maps some 60,000
// characters in a few hundred ranges).
Coverage coverage_of(const FontFace& face);
bool covers(const Coverage& coverage, char32_t c);

// HarfBuzz fonts of a face, made on first use and immutable from then on (HarfBuzz allows shaping with
// one immutable font from many threads at once). Null when HarfBuzz cannot read the face.
struct HbFonts {
  hb_font_t* horizontal = nullptr;
  hb_font_t* vertical = nullptr;  // a sub-font answering through the face's VerticalFuncs
  // Unique in the process, never reused: names these fonts where a face's address could be taken by
  // another face once the first is gone (the memo of shaped items keys on it).
  std::uint64_t serial = 0;
  // What of the horizontal font's layout may act across a space (whether runs may be shaped word by
  // word), found the first time a run asks.
  mutable std::once_flag words_once;
  mutable SpaceReach words;
  // The pair kerning of the horizontal font's plans (PairKerning::of, null where it cannot be taken
  // out), each found the first time a run asks, under its key: script, language and features.
  mutable std::mutex kerning_lock;
  mutable std::vector<std::pair<std::string, std::shared_ptr<const PairKerning>>> kerning;
  HbFonts() = default;
  HbFonts(const HbFonts&) = delete;
  HbFonts& operator=(const HbFonts&) = delete;
  ~HbFonts();
};

}  // namespace qv::fonts::detail

namespace qv::fonts {

class VerticalFuncs;

struct FontFace::Impl {
  // Known as soon as the face exists.
  std::uint32_t id = 0;
  std::string family;
  std::string style;
  std::optional<std::string> second_name;
  FontSource source;
  std::uint32_t index = 0;
  std::vector<VariationCoord> coords;
  Traits traits;

  // What a catalogued face needs to open itself; `lazy` is null for a face read at once.
  std::shared_ptr<detail::LazyFile> lazy;
  long ft_index = 0;  // the face index as FreeType takes it (named instance in the upper 16 bits)
  detail::Coverage coverage;
  bool coverage_recorded = true;  // false: `covers` reads the face (a compiled-in face catalogued)
  std::once_flag load_once;

  // Read from the font file: at once, or for a catalogued face under `load_once`.
  FontBytes file;
  double units_per_em = 1000;
  double ascent = 800;
  double descent = 200;
  double cap_height = 700;
  double x_height = 500;
  std::uint32_t glyph_count = 0;
  bool restricted = false;
  bool no_subsetting = false;
  bool unicode_map = false;
  // The space's and the hyphen's glyphs (glyph_for) and advances (advance), read with the metrics:
  // composition asks for them at every run and every hyphenated line, from several threads at once,
  // and each answer read through FreeType takes the face's lock.
  std::uint32_t space_glyph = 0;
  std::uint32_t hyphen_glyph = 0;
  double space_advance = 0;
  double hyphen_advance = 0;
  std::unique_ptr<detail::FtFace> ft;  // null for a face without font data

  std::once_flag em_once;
  EmBox em;
  // Made together under `hb_once`. `vertical` is declared before `hb` so that it outlives the
  // HarfBuzz font that calls it back.
  std::once_flag hb_once;
  std::unique_ptr<VerticalFuncs> vertical;
  detail::HbFonts hb;

  Impl();
  ~Impl();
};

namespace detail {

struct FaceAccess {
  // The face's record with its font data read (catalogued faces read it here, once).
  static FontFace::Impl& data(const FontFace& face);
  // The face's HarfBuzz fonts (see HbFonts) and its vertical answers, made together on first use.
  static const HbFonts& hb(const FontFace& face);
  static const VerticalFuncs& vertical(const FontFace& face);
};

// A catalogued face: what the system scan read of it, and where to read the rest.
struct CatalogRecord {
  std::string family;
  std::string style;
  std::optional<std::string> second_name;
  std::string path;
  std::uint32_t index = 0;
  long ft_index = 0;
  std::vector<VariationCoord> coords;
  Traits traits;
  Coverage coverage;
  friend bool operator==(const CatalogRecord&, const CatalogRecord&) = default;
};
FaceRef make_catalogued_face(CatalogRecord record, std::shared_ptr<LazyFile> file);
// A compiled-in face catalogued from its file's table directory and its OS/2 and name tables, with the
// names, second name and traits loading it gives; its font data is read the first time anything else
// is asked of it, as a catalogued face's is, and `covers` reads it too. None where those tables cannot
// be read or the face has variations: such a face is loaded at once (FontFace::load_named).
std::optional<FaceRef> make_bundled_face(const FontBytes& bytes, std::uint32_t index, std::string family,
                                         std::string style);

}  // namespace detail
}  // namespace qv::fonts
