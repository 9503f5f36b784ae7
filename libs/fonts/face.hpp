#pragma once
// One loaded font face: its names and source, the font file's bytes (shared, never copied), its
// metrics, its character map, advances and glyph outlines in font units. Faces are immutable and
// shared (`FaceRef`); every method may be called from any thread. Faces that the system scan
// catalogued read their font file on the first call that needs it; names, source, index, coordinates,
// traits and `covers` never read it. The compiled-in faces are catalogued too, and open their font
// data on the first call that needs it, `covers` included; names, source, index, coordinates and
// traits never do.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/names.hpp"
#include "geom/bezpath.hpp"

namespace qv::fonts {

// Where a face comes from: compiled into the program ("bundled", no file), registered from bytes
// without a file ("added"), read from a system font folder ("installed") or from a document's own
// font folder ("document"); the last two keep the path of their font file.
enum class SourceKind : std::uint8_t { Bundled, Added, Installed, Document };

// "bundled", "added", "installed" or "document".
std::string_view source_label(SourceKind kind);

struct FontSource {
  SourceKind kind = SourceKind::Added;
  std::string path;  // the font file, for installed and document faces; empty otherwise
};

// The bytes of one font file. Compiled-in data is referenced where it lies; loaded files are held
// once and shared by every face read from them, so a collection's faces never copy its bytes.
class FontBytes {
 public:
  FontBytes() = default;
  static FontBytes from_static(std::span<const std::uint8_t> data);
  static FontBytes from_vector(std::vector<std::uint8_t> data);
  // `data`, kept valid by `owner` (a mapped file, say) for as long as any copy of these bytes lives.
  static FontBytes from_shared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> data);

  std::span<const std::uint8_t> data() const { return data_; }
  bool empty() const { return data_.empty(); }

 private:
  std::shared_ptr<const void> owner_;
  std::span<const std::uint8_t> data_;
};

// A variation axis of a face, as menus and panels show it.
struct VariationAxis {
  std::string tag;   // "wght"
  std::string name;  // "Weight"
  float min = 0;
  float def = 0;
  float max = 0;
};

// The ideographic em box, in font units with y up.
struct EmBox {
  double top = 0;
  double bottom = 0;
};

struct FontError {
  std::string message;
};

class FontFace;
namespace detail {
struct FaceAccess;
}
// A shared reference to a face. Placed glyphs, compositions and caches hold faces through it, so a
// face lives as long as anything refers to it, whatever happens to the scope it was loaded into.
using FaceRef = std::shared_ptr<const FontFace>;

// Limits on one font file from outside (system or document folders, bytes handed in): past them the
// file is refused as a whole.
struct LoadLimits {
  std::size_t max_faces = 512;  // faces of a collection plus the named instances of variable faces
};

// Every face of a font file: each face of a collection, and for a variable face each named instance
// (a default face is kept only when no instance has its style name or its coordinates). Fails with one
// message for the whole file when any face cannot be read, when a face has no family name or no
// outlines, or when the file holds more faces than the limit.
std::expected<std::vector<FaceRef>, FontError> load_faces(const FontBytes& bytes, const FontSource& source,
                                                          const LoadLimits& limits = {});

// The entry for bytes from outside that a fuzz target or a caller without a file uses: the bytes are
// copied once and the faces are "added" ones.
std::expected<std::vector<FaceRef>, FontError> load_faces_from_bytes(std::span<const std::uint8_t> bytes);

class FontFace : public std::enable_shared_from_this<FontFace> {
 public:
  struct Impl;

  // Face `index` of the bytes, named `family` and `style` as given (the compiled-in table names its
  // faces itself). Fails when the face cannot be read.
  static std::expected<FaceRef, FontError> load_named(const FontBytes& bytes, std::uint32_t index,
                                                      std::string family, std::string style, FontSource source);

  // A face without font data: every glyph is 0 and has no outline, advances are half an em, metrics
  // are 1000 units per em, ascent 800, descent 200, cap height 700 and x height 500. What a program
  // built without compiled-in fonts falls back to.
  static FaceRef empty(std::string family, std::string style);

  explicit FontFace(std::unique_ptr<Impl> impl);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // Unique per loaded face for the life of the process; never reused, so caches keyed by it stay
  // right after the face is gone.
  std::uint32_t id() const;
  const std::string& family() const;
  const std::string& style() const;
  // The family's name in another language than English, for font menus ("BIZ UDPゴシック" beside
  // "BIZ UDPGothic"); none when the font names its family in English only.
  const std::optional<std::string>& second_name() const;
  const FontSource& source() const;
  const FontBytes& file() const;
  std::span<const std::uint8_t> bytes() const { return file().data(); }
  // The face's index within its font file (0 for a single-face file).
  std::uint32_t index() const;
  // The variation location the face is read at, one entry per axis the location sets (empty for a
  // face without axes or at its default).
  const std::vector<VariationCoord>& coords() const;

  // Metrics in font units. Units per em is at least 1; ascent and descent are positive distances from
  // the baseline.
  double units_per_em() const;
  double ascent() const;
  double descent() const;
  double cap_height() const;
  double x_height() const;
  // The ideographic em box from the face's baseline table; when it gives none, the box from 0.88 em
  // above the baseline to 0.12 em below it. Read once, on first use.
  EmBox em_box() const;

  // Weight (100 to 900 scale, from the variation location, the OS/2 table or the style name) and
  // italic flag.
  Traits traits() const;

  std::uint32_t glyph_count() const;
  // The glyph of a character from the face's Unicode character map; 0 when it is not mapped.
  std::uint32_t glyph_for(char32_t c) const;
  // Whether the face maps the character. A face the system scan catalogued answers from what the scan
  // recorded, without reading its font file.
  bool covers(char32_t c) const;
  // Every (character, glyph) pair of the character map, sorted by character, each character once.
  std::vector<std::pair<char32_t, std::uint32_t>> chars() const;
  // The horizontal advance in font units at the face's variation location; half an em when the face
  // gives none.
  double advance(std::uint32_t glyph) const;
  // True when the OS/2 table is at least 78 bytes long and its embedding bits (fsType bits 1 to 3)
  // are exactly the restricted-licence value 2, or it allows bitmap embedding only (bit 9): either way
  // the outlines may not be embedded.
  bool restricted_licence() const;
  // True when that OS/2 table forbids subsetting (fsType bit 8): an embedding takes the whole face.
  bool no_subsetting() const;
  // The face's variation axes in the face's order; empty for a face without them.
  std::vector<VariationAxis> axes() const;

  // The glyph's outline in font units with y pointing down, origin on the baseline at the glyph
  // origin; empty for a glyph without contours or past the face's glyphs. Read anew on every call
  // (FontDb::outline caches).
  BezPath outline(std::uint32_t glyph) const;
  // A box standing in for glyph 0 when the face's own .notdef has no outline: from 10 % to 90 % of
  // the .notdef advance across and from the baseline up to the cap height. Nothing when .notdef has an
  // outline of its own.
  std::optional<BezPath> missing_box() const;

  // The same face read at another variation location: `coords` are set over the face's own, clamped
  // to each axis's range; tags the face has no axis for are dropped. Gives this face itself when
  // nothing changes. A new face (with a new id) otherwise: callers that want one face per location
  // keep what they made (FontDb does).
  FaceRef with_variations(const std::vector<VariationCoord>& coords, std::string style) const;
  // The coordinates `with_variations` would settle on, without making a face.
  std::vector<VariationCoord> resolve_variations(const std::vector<VariationCoord>& coords) const;

 private:
  friend struct detail::FaceAccess;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::fonts
