// Font faces on FreeType (outlines, character maps, advances, names, variations) and HarfBuzz (the
// baseline table's em box). Every FreeType call on a face runs under that face's lock.
#include "fonts/face.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <hb-ot.h>
#include <hb.h>

#include "base/ascii.hpp"
#include "base/bytes.hpp"
#include "base/utf8.hpp"
#include "fonts/detail/face_impl.hpp"
#include "fonts/detail/font_files.hpp"
#include "fonts/detail/freetype.hpp"
#include "fonts/vertical.hpp"

#include <freetype/ftadvanc.h>
#include <freetype/ftmm.h>
#include <freetype/ftoutln.h>
#include <freetype/ftsnames.h>
#include <freetype/ttnameid.h>
#include <freetype/tttables.h>

namespace qv::fonts {

using detail::FtFace;

FontFace::Impl::Impl() = default;
FontFace::Impl::~Impl() = default;

namespace {

constexpr std::uint32_t kWght = detail::make_tag('w', 'g', 'h', 't');
constexpr std::uint32_t kItal = detail::make_tag('i', 't', 'a', 'l');
constexpr std::uint32_t kSlnt = detail::make_tag('s', 'l', 'n', 't');

// Face ids are handed out once each. Wrapping round would hand out an id again and let a cache answer
// for the wrong face; four billion loads do not happen in one process, so running out ends it.
std::uint32_t next_face_id() {
  static std::atomic<std::uint32_t> next{1};
  const std::uint32_t id = next.fetch_add(1, std::memory_order_relaxed);
  if (id == 0) std::abort();
  return id;
}

// ---- names ----------------------------------------------------------------------------------------

// A name-table string as UTF-8: UTF-16BE for the Unicode and Windows platforms, ASCII for the others
// (other bytes become U+FFFD). Trailing NULs, which some fonts leave in, are dropped.
std::string decode_name(const FT_SfntName& n) {
  std::string out;
  const bool utf16 = n.platform_id == TT_PLATFORM_APPLE_UNICODE || n.platform_id == TT_PLATFORM_MICROSOFT;
  if (utf16) {
    std::u16string units;
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) units.push_back(char16_t((n.string[i] << 8) | n.string[i + 1]));
    for (std::size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      }
      utf8::append(out, c);  // lone surrogates become U+FFFD
    }
  } else {
    for (FT_UInt i = 0; i < n.string_len; ++i) utf8::append(out, n.string[i] < 0x80 ? n.string[i] : 0xFFFD);
  }
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

// The best record for a name id: Windows Unicode in US English first, then any Windows or Unicode
// record, then any other; empty when the face has none.
std::string sfnt_name(FT_Face face, FT_UInt name_id) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  int best_score = 0;
  std::string best;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != name_id) continue;
    int score = 1;
    if (n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE) score = 2;
    if (n.platform_id == TT_PLATFORM_MICROSOFT && n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES) score = 3;
    if (score <= best_score) continue;
    std::string text(utf8::trim_white_space(decode_name(n)));
    if (text.empty()) continue;
    best_score = score;
    best = std::move(text);
  }
  return best;
}

// The family's name in another language than English, as font menus show it beside the English one
// ("BIZ UDPゴシック" for "BIZ UDPGothic"): from the Windows name records (typographic family first),
// Japanese, then simplified and traditional Chinese, then Korean, then any other language by its id;
// none when the face has no such name or it equals the family name.
template <class EachName>
std::optional<std::string> localized_family_of(const EachName& each_name, const std::string& family) {
  const auto rank = [](FT_UShort lang) -> int {
    switch (lang) {
      case 0x0411:
        return 0;  // Japanese
      case 0x0804:
      case 0x1004:
        return 1;  // Chinese (PRC, Singapore)
      case 0x0404:
      case 0x0C04:
      case 0x1404:
        return 2;  // Chinese (Taiwan, Hong Kong, Macao)
      case 0x0412:
        return 3;  // Korean
      default:
        return 4;
    }
  };
  std::optional<std::string> best;
  std::tuple<int, int, FT_UShort> best_key{};
  each_name([&](const FT_SfntName& n) {
    if (n.platform_id != TT_PLATFORM_MICROSOFT) return;
    if (n.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY && n.name_id != TT_NAME_ID_FONT_FAMILY) return;
    if ((n.language_id & 0x3FF) == 0x09) return;  // every English variant
    std::string text(utf8::trim_white_space(decode_name(n)));
    if (text.empty() || ascii::equals_ignore_case(text, family)) return;
    const std::tuple<int, int, FT_UShort> key{n.name_id == TT_NAME_ID_TYPOGRAPHIC_FAMILY ? 0 : 1,
                                              rank(n.language_id), n.language_id};
    if (!best || key < best_key) {
      best = std::move(text);
      best_key = key;
    }
  });
  return best;
}

std::optional<std::string> localized_family(FT_Face face, const std::string& family) {
  return localized_family_of(
      [face](const auto& visit) {
        const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
        for (FT_UInt i = 0; i < count; ++i) {
          FT_SfntName n;
          if (FT_Get_Sfnt_Name(face, i, &n) == 0) visit(n);
        }
      },
      family);
}

// ---- reading a face ---------------------------------------------------------------------------------

struct AxisInfo {
  std::uint32_t tag;
  float min, def, max;
  FT_UInt strid;
};

std::vector<AxisInfo> read_axes(FT_Face face) {
  std::vector<AxisInfo> axes;
  if (!FT_HAS_MULTIPLE_MASTERS(face)) return axes;
  FT_MM_Var* mm = nullptr;
  if (FT_Get_MM_Var(face, &mm) != 0 || mm == nullptr) return axes;
  for (FT_UInt i = 0; i < mm->num_axis; ++i) {
    const FT_Var_Axis& a = mm->axis[i];
    axes.push_back({std::uint32_t(a.tag), float(a.minimum / 65536.0), float(a.def / 65536.0),
                    float(a.maximum / 65536.0), a.strid});
  }
  FT_Done_MM_Var(face->glyph->library, mm);
  return axes;
}

std::vector<VariationCoord> design_coords(FT_Face face, const std::vector<AxisInfo>& axes) {
  std::vector<VariationCoord> coords;
  if (axes.empty()) return coords;
  std::vector<FT_Fixed> values(axes.size());
  if (FT_Get_Var_Design_Coordinates(face, FT_UInt(values.size()), values.data()) != 0) return coords;
  for (std::size_t i = 0; i < axes.size(); ++i) coords.push_back({axes[i].tag, float(values[i] / 65536.0)});
  return coords;
}

// The top of a glyph's outline in font units, for faces whose OS/2 table gives no cap or x height.
std::optional<double> glyph_top(FT_Face face, char32_t c) {
  const FT_UInt g = FT_Get_Char_Index(face, c);
  if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return std::nullopt;
  FT_BBox box;
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  return box.yMax > 0 ? std::optional<double>(double(box.yMax)) : std::nullopt;
}

// The OS/2 table's embedding bits (fsType); none for a table shorter than version 0's 78 bytes.
std::optional<std::uint16_t> os2_fs_type(std::string_view os2) {
  if (os2.size() < 78) return std::nullopt;
  ByteReader r(os2);
  return r.seek(8) ? r.u16be() : std::nullopt;
}

// FontFace::glyph_for and FontFace::advance as FreeType answers them; under the face's lock (or
// before the face is shared).
std::uint32_t ft_glyph_for(const FontFace::Impl& f, char32_t c) {
  if (!f.ft || !f.unicode_map || c > 0x10FFFF) return 0;
  const FT_UInt g = FT_Get_Char_Index(f.ft->get(), FT_ULong(c));
  return g < f.glyph_count ? g : 0;
}

double ft_advance(const FontFace::Impl& f, std::uint32_t glyph) {
  const double half = 0.5 * f.units_per_em;
  if (!f.ft || glyph >= f.glyph_count) return half;
  FT_Fixed adv = 0;
  if (FT_Get_Advance(f.ft->get(), glyph, FT_LOAD_NO_SCALE, &adv) != 0) return half;
  return double(adv);
}

// Everything a face records about itself, read from its FT_Face at its variation location. Runs
// under the face's lock (or before the face is shared).
void read_metrics(FontFace::Impl& f, const std::vector<AxisInfo>& axes) {
  FT_Face face = f.ft->get();
  f.units_per_em = std::max(1.0, double(face->units_per_EM));
  const double em = f.units_per_em;
  f.glyph_count = face->num_glyphs > 0 ? std::uint32_t(face->num_glyphs) : 0;
  f.unicode_map = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
  f.space_glyph = ft_glyph_for(f, U' ');
  f.hyphen_glyph = ft_glyph_for(f, U'-');
  f.space_advance = ft_advance(f, f.space_glyph);
  f.hyphen_advance = ft_advance(f, f.hyphen_glyph);

  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version == 0xFFFF) os2 = nullptr;
  f.ascent = face->ascender > 0 ? double(face->ascender) : 0.8 * em;
  f.descent = face->descender < 0 ? -double(face->descender) : (face->ascender > 0 ? 0.0 : 0.2 * em);

  std::optional<double> cap, xh;
  if (os2 && os2->version >= 2 && os2->sCapHeight > 0) cap = os2->sCapHeight;
  if (os2 && os2->version >= 2 && os2->sxHeight > 0) xh = os2->sxHeight;
  if (!cap && f.unicode_map) cap = glyph_top(face, U'H');
  if (!xh && f.unicode_map) xh = glyph_top(face, U'x');
  f.cap_height = cap.value_or(0.7 * em);
  f.x_height = xh.value_or(0.5 * em);

  const auto fs_type = os2_fs_type(detail::load_table(face, detail::make_tag('O', 'S', '/', '2')));
  f.restricted = fs_type && ((*fs_type & 0x000E) == 0x0002 || (*fs_type & 0x0200) != 0);
  f.no_subsetting = fs_type && (*fs_type & 0x0100) != 0;

  // Traits: the variation location where the face has the axis, else the OS/2 table, else the words
  // of the style name.
  const Traits words = traits_from_style_name(f.style);
  f.traits = words;
  if (os2) {
    unsigned w = os2->usWeightClass;
    if (w >= 1 && w <= 9) w *= 100;  // some old fonts give the weight in hundreds
    if (w >= 1 && w <= 1000) f.traits.weight = float(w);
  }
  f.traits.italic = words.italic || (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                    (os2 && (os2->fsSelection & (1u << 9)) != 0);
  const std::vector<VariationCoord> at = design_coords(face, axes);
  for (const VariationCoord& c : at) {
    if (c.tag == kWght) f.traits.weight = c.value;
    if (c.tag == kItal && c.value >= 0.5f) f.traits.italic = true;
    if (c.tag == kSlnt && c.value != 0) f.traits.italic = true;
  }
}

std::unique_ptr<FontFace::Impl> open_impl(const FontBytes& bytes, FT_Long ft_index, std::uint32_t index,
                                          FontSource source, FontError* error) {
  auto ft = FtFace::open(bytes.data(), ft_index, nullptr);
  if (!ft) {
    // FreeType's codes do not tell a damaged font from a file of another kind reliably (every driver
    // is tried, and the last refusal is reported), so both get one message.
    *error = {"not a font file, or a damaged one"};
    return nullptr;
  }
  if (!FT_IS_SFNT(ft->get())) {
    *error = {"not an OpenType or TrueType font"};
    return nullptr;
  }
  if (!FT_IS_SCALABLE(ft->get())) {
    *error = {"the font has no outlines"};
    return nullptr;
  }
  auto impl = std::make_unique<FontFace::Impl>();
  impl->file = bytes;
  impl->index = index;
  impl->ft_index = ft_index;
  impl->source = std::move(source);
  impl->ft = std::move(ft);
  return impl;
}

FaceRef finish(std::unique_ptr<FontFace::Impl> impl, const std::vector<AxisInfo>& axes) {
  read_metrics(*impl, axes);
  impl->id = next_face_id();
  return std::make_shared<const FontFace>(std::move(impl));
}

// ---- outlines -------------------------------------------------------------------------------------

Point to_point(const FT_Vector* v) { return {double(v->x), -double(v->y)}; }

struct OutlineSink {
  BezPath path;
  bool open = false;
};

int sink_move(const FT_Vector* to, void* user) {
  auto* s = static_cast<OutlineSink*>(user);
  if (s->open) s->path.close_path();
  s->path.move_to(to_point(to));
  s->open = true;
  return 0;
}
int sink_line(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->path.line_to(to_point(to));
  return 0;
}
int sink_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->path.quad_to(to_point(c), to_point(to));
  return 0;
}
int sink_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->path.cubic_to(to_point(c1), to_point(c2), to_point(to));
  return 0;
}

}  // namespace

// ---- FontBytes --------------------------------------------------------------------------------------

FontBytes FontBytes::from_static(std::span<const std::uint8_t> data) {
  FontBytes b;
  b.data_ = data;
  return b;
}

FontBytes FontBytes::from_vector(std::vector<std::uint8_t> data) {
  auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  const std::span<const std::uint8_t> bytes = *owner;
  return from_shared(std::move(owner), bytes);
}

FontBytes FontBytes::from_shared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> data) {
  FontBytes b;
  b.owner_ = std::move(owner);
  b.data_ = data;
  return b;
}

std::string_view source_label(SourceKind kind) {
  switch (kind) {
    case SourceKind::Bundled: return "bundled";
    case SourceKind::Added: return "added";
    case SourceKind::Installed: return "installed";
    case SourceKind::Document: return "document";
  }
  return "added";
}

// ---- loading ------------------------------------------------------------------------------------

std::expected<std::vector<FaceRef>, FontError> load_faces(const FontBytes& bytes, const FontSource& source,
                                                          const LoadLimits& limits) {
  if (bytes.empty()) return std::unexpected(FontError{"the file is empty"});
  FontError error;
  // Face 0 tells how many faces the file holds.
  auto first = open_impl(bytes, 0, 0, source, &error);
  if (!first) return std::unexpected(error);
  const FT_Long face_count = first->ft->get()->num_faces;
  if (face_count < 1 || std::size_t(face_count) > limits.max_faces) {
    return std::unexpected(FontError{"the file holds more than " + std::to_string(limits.max_faces) + " faces"});
  }

  std::vector<FaceRef> faces;
  for (FT_Long index = 0; index < face_count; ++index) {
    auto impl = index == 0 ? std::move(first) : open_impl(bytes, index, std::uint32_t(index), source, &error);
    if (!impl) return std::unexpected(FontError{"face " + std::to_string(index) + ": " + error.message});
    FT_Face face = impl->ft->get();
    impl->family = sfnt_name(face, TT_NAME_ID_TYPOGRAPHIC_FAMILY);
    if (impl->family.empty()) impl->family = sfnt_name(face, TT_NAME_ID_FONT_FAMILY);
    if (impl->family.empty()) return std::unexpected(FontError{"the font has no family name"});
    impl->second_name = localized_family(face, impl->family);
    impl->style = sfnt_name(face, TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY);
    if (impl->style.empty()) impl->style = sfnt_name(face, TT_NAME_ID_FONT_SUBFAMILY);
    if (impl->style.empty()) impl->style = "Regular";

    const std::vector<AxisInfo> axes = read_axes(face);
    const FT_Long instances = face->style_flags >> 16;
    if (faces.size() + std::size_t(std::max<FT_Long>(instances, 1)) > limits.max_faces) {
      return std::unexpected(FontError{"the file holds more than " + std::to_string(limits.max_faces) + " faces"});
    }

    std::vector<FaceRef> named;
    for (FT_Long i = 1; i <= instances; ++i) {
      auto inst = open_impl(bytes, (i << 16) | index, std::uint32_t(index), source, &error);
      if (!inst) return std::unexpected(FontError{"face " + std::to_string(index) + ": " + error.message});
      inst->family = impl->family;
      inst->second_name = impl->second_name;
      FT_Face iface = inst->ft->get();
      // The instance's own subfamily name (FreeType reads it from the variation table).
      inst->style = iface->style_name && *iface->style_name ? iface->style_name : impl->style;
      inst->coords = design_coords(iface, axes);
      named.push_back(finish(std::move(inst), axes));
    }
    // The default location as a face of its own, unless a named instance already stands for it.
    const std::vector<VariationCoord> defaults = design_coords(face, axes);
    const bool covered = std::any_of(named.begin(), named.end(), [&](const FaceRef& n) {
      return ascii::equals_ignore_case(n->style(), impl->style) || n->coords() == defaults;
    });
    if (!covered) faces.push_back(finish(std::move(impl), axes));
    faces.insert(faces.end(), named.begin(), named.end());
  }
  return faces;
}

std::expected<std::vector<FaceRef>, FontError> load_faces_from_bytes(std::span<const std::uint8_t> bytes) {
  return load_faces(FontBytes::from_vector({bytes.begin(), bytes.end()}), FontSource{SourceKind::Added, {}});
}

std::expected<FaceRef, FontError> FontFace::load_named(const FontBytes& bytes, std::uint32_t index,
                                                       std::string family, std::string style, FontSource source) {
  FontError error;
  if (bytes.empty()) return std::unexpected(FontError{"the file is empty"});
  if (index > 0xFFFF) return std::unexpected(FontError{"no such face in the file"});
  auto impl = open_impl(bytes, FT_Long(index), index, std::move(source), &error);
  if (!impl) return std::unexpected(error);
  impl->family = std::move(family);
  impl->style = std::move(style);
  impl->second_name = localized_family(impl->ft->get(), impl->family);
  const std::vector<AxisInfo> axes = read_axes(impl->ft->get());
  return finish(std::move(impl), axes);
}

FaceRef FontFace::empty(std::string family, std::string style) {
  auto impl = std::make_unique<Impl>();
  impl->family = std::move(family);
  impl->style = std::move(style);
  impl->source = {SourceKind::Bundled, {}};
  impl->traits = traits_from_style_name(impl->style);
  impl->id = next_face_id();
  return std::make_shared<const FontFace>(std::move(impl));
}

// ---- the face ---------------------------------------------------------------------------------------

FontFace::FontFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontFace::~FontFace() = default;

// ---- catalogued faces -------------------------------------------------------------------------------

namespace detail {

// Calls visit(code, glyph) for each character the face's Unicode map gives a glyph it has, by growing
// code. Codes only grow from one FreeType call to the next; the checks bound the walk for a damaged
// map all the same. The walk stops at the first code that does not grow, so each code comes once and
// in order, and nothing needs sorting (the font scan walks the map of every system face).
template <class Visit>
void each_mapped_char(const FontFace::Impl& f, Visit&& visit) {
  if (!f.ft || !f.unicode_map) return;
  std::lock_guard lock(f.ft->mutex());
  FT_Face face = f.ft->get();
  FT_UInt g = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0 && c <= 0x10FFFF;) {
    if (g < f.glyph_count) visit(char32_t(c), std::uint32_t(g));
    const FT_ULong next = FT_Get_Next_Char(face, c, &g);
    if (next <= c) break;
    c = next;
  }
}

const FontBytes& LazyFile::get() {
  std::call_once(once, [this] {
    if (path.empty()) return;  // bytes in memory from the start (a compiled-in file)
    if (auto read = read_font_file(path, max_bytes)) bytes = FontBytes::from_vector(std::move(*read));
  });
  return bytes;
}

Coverage coverage_of(const FontFace& face) {
  // The open range is kept aside and stored when the next code does not extend it: the map's
  // characters cost a comparison each, not a look at the list.
  Coverage out;
  std::optional<std::pair<char32_t, char32_t>> open;
  each_mapped_char(FaceAccess::data(face), [&](char32_t c, std::uint32_t) {
    if (open && open->second + 1 == c) {
      open->second = c;
      return;
    }
    if (open) out.push_back(*open);
    open.emplace(c, c);
  });
  if (open) out.push_back(*open);
  return out;
}

bool covers(const Coverage& coverage, char32_t c) {
  const auto it = std::upper_bound(coverage.begin(), coverage.end(), c,
                                   [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
  return it != coverage.begin() && std::prev(it)->second >= c;
}

namespace {

// The table records of the face `index` of an OpenType file or collection, by tag; none when the
// directory cannot be read.
std::optional<std::vector<std::pair<std::uint32_t, std::span<const std::uint8_t>>>> sfnt_tables(
    std::span<const std::uint8_t> file, std::uint32_t index) {
  ByteReader r(file);
  std::uint32_t at = 0;
  if (file.size() >= 4 && file[0] == 't' && file[1] == 't' && file[2] == 'c' && file[3] == 'f') {
    const auto count = r.seek(8) ? r.u32be() : std::nullopt;
    if (!count || index >= *count || !r.skip(std::size_t{4} * index)) return std::nullopt;
    const auto offset = r.u32be();
    if (!offset) return std::nullopt;
    at = *offset;
  } else if (index != 0) {
    return std::nullopt;
  }
  if (!r.seek(at) || !r.skip(4)) return std::nullopt;
  const auto tables = r.u16be();
  if (!tables || !r.skip(6)) return std::nullopt;
  std::vector<std::pair<std::uint32_t, std::span<const std::uint8_t>>> out;
  for (std::uint16_t i = 0; i < *tables; ++i) {
    const auto tag = r.u32be();
    const auto offset = r.skip(4) ? r.u32be() : std::nullopt;
    const auto length = r.u32be();
    if (!tag || !offset || !length || *offset > file.size() || *length > file.size() - *offset)
      return std::nullopt;
    out.emplace_back(*tag, file.subspan(*offset, *length));
  }
  return out;
}

}  // namespace

std::optional<FaceRef> make_bundled_face(const FontBytes& bytes, std::uint32_t index, std::string family,
                                         std::string style) {
  const auto tables = sfnt_tables(bytes.data(), index);
  if (!tables) return std::nullopt;
  const auto table = [&](std::uint32_t tag) -> std::optional<std::span<const std::uint8_t>> {
    for (const auto& [t, data] : *tables)
      if (t == tag) return data;
    return std::nullopt;
  };
  const auto os2 = table(make_tag('O', 'S', '/', '2'));
  const auto name = table(make_tag('n', 'a', 'm', 'e'));
  // A face with variations takes its traits from its default location: it is loaded at once.
  if (!os2 || os2->size() < 78 || !name || table(make_tag('f', 'v', 'a', 'r'))) return std::nullopt;

  // The traits read_metrics gives a face without variations: the words of the style name, the OS/2
  // weight class, and italic where the words, the OS/2 italic bit (FreeType's italic flag) or its
  // oblique bit say so.
  ByteReader o(*os2);
  const auto weight = o.seek(4) ? o.u16be() : std::nullopt;
  const auto selection = o.seek(62) ? o.u16be() : std::nullopt;
  if (!weight || !selection) return std::nullopt;
  Traits traits = traits_from_style_name(style);
  unsigned w = *weight;
  if (w >= 1 && w <= 9) w *= 100;
  if (w >= 1 && w <= 1000) traits.weight = float(w);
  traits.italic = traits.italic || (*selection & 1u) != 0 || (*selection & (1u << 9)) != 0;

  // The name records as FreeType lists them: in the table's order, those whose text lies outside the
  // string storage left out.
  ByteReader n(*name);
  const auto count = n.skip(2) ? n.u16be() : std::nullopt;
  const auto storage = n.u16be();
  if (!count || !storage || *storage > name->size()) return std::nullopt;
  std::vector<FT_SfntName> records;
  for (std::uint16_t i = 0; i < *count; ++i) {
    const auto platform = n.u16be(), encoding = n.u16be(), language = n.u16be(), id = n.u16be();
    const auto length = n.u16be(), offset = n.u16be();
    if (!platform || !encoding || !language || !id || !length || !offset) return std::nullopt;
    if (*length == 0 || std::size_t{*storage} + *offset + *length > name->size()) continue;
    FT_SfntName record{};
    record.platform_id = *platform;
    record.encoding_id = *encoding;
    record.language_id = *language;
    record.name_id = *id;
    record.string = const_cast<FT_Byte*>(name->data() + *storage + *offset);
    record.string_len = *length;
    records.push_back(record);
  }
  const std::optional<std::string> second = localized_family_of(
      [&records](const auto& visit) {
        for (const FT_SfntName& r : records) visit(r);
      },
      family);

  auto file = std::make_shared<LazyFile>();
  file->bytes = bytes;
  auto impl = std::make_unique<FontFace::Impl>();
  impl->family = std::move(family);
  impl->style = std::move(style);
  impl->second_name = second;
  impl->source = {SourceKind::Bundled, {}};
  impl->index = index;
  impl->ft_index = long(index);
  impl->traits = traits;
  impl->coverage_recorded = false;
  impl->lazy = std::move(file);
  impl->id = next_face_id();
  return std::make_shared<const FontFace>(std::move(impl));
}

FaceRef make_catalogued_face(CatalogRecord record, std::shared_ptr<LazyFile> file) {
  auto impl = std::make_unique<FontFace::Impl>();
  impl->family = std::move(record.family);
  impl->style = std::move(record.style);
  impl->second_name = std::move(record.second_name);
  impl->source = {SourceKind::Installed, std::move(record.path)};
  impl->index = record.index;
  impl->ft_index = record.ft_index;
  impl->coords = std::move(record.coords);
  impl->traits = record.traits;
  impl->coverage = std::move(record.coverage);
  impl->lazy = std::move(file);
  impl->id = next_face_id();
  return std::make_shared<const FontFace>(std::move(impl));
}

FontFace::Impl& FaceAccess::data(const FontFace& face) {
  FontFace::Impl& f = *face.impl_;
  if (!f.lazy) return f;
  std::call_once(f.load_once, [&f] {
    const FontBytes& bytes = f.lazy->get();
    if (bytes.empty()) return;
    auto ft = FtFace::open(bytes.data(), f.ft_index, nullptr);
    // The file may have changed since it was catalogued: a face that no longer opens, or opens as
    // something without outlines, stays a face without data.
    if (!ft || !FT_IS_SFNT(ft->get()) || !FT_IS_SCALABLE(ft->get())) return;
    const std::vector<AxisInfo> axes = read_axes(ft->get());
    // The catalogue sorted the family by the traits it recorded; they stay as recorded.
    const Traits recorded = f.traits;
    f.file = bytes;
    f.ft = std::move(ft);
    read_metrics(f, axes);
    f.traits = recorded;
  });
  return f;
}

}  // namespace detail

using detail::FaceAccess;

std::uint32_t FontFace::id() const { return impl_->id; }
const std::string& FontFace::family() const { return impl_->family; }
const std::string& FontFace::style() const { return impl_->style; }
const std::optional<std::string>& FontFace::second_name() const { return impl_->second_name; }
const FontSource& FontFace::source() const { return impl_->source; }
const FontBytes& FontFace::file() const { return FaceAccess::data(*this).file; }
std::uint32_t FontFace::index() const { return impl_->index; }
const std::vector<VariationCoord>& FontFace::coords() const { return impl_->coords; }
double FontFace::units_per_em() const { return FaceAccess::data(*this).units_per_em; }
double FontFace::ascent() const { return FaceAccess::data(*this).ascent; }
double FontFace::descent() const { return FaceAccess::data(*this).descent; }
double FontFace::cap_height() const { return FaceAccess::data(*this).cap_height; }
double FontFace::x_height() const { return FaceAccess::data(*this).x_height; }
Traits FontFace::traits() const { return impl_->traits; }
std::uint32_t FontFace::glyph_count() const { return FaceAccess::data(*this).glyph_count; }
bool FontFace::restricted_licence() const { return FaceAccess::data(*this).restricted; }
bool FontFace::no_subsetting() const { return FaceAccess::data(*this).no_subsetting; }

bool FontFace::covers(char32_t c) const {
  // A catalogued face answers from the coverage the scan recorded, without reading its file.
  if (impl_->lazy && impl_->coverage_recorded) return detail::covers(impl_->coverage, c);
  return glyph_for(c) != 0;
}

EmBox FontFace::em_box() const {
  const Impl& f = FaceAccess::data(*this);
  std::call_once(impl_->em_once, [this, &f] {
    const double em = f.units_per_em;
    EmBox box{0.88 * em, -0.12 * em};
    if (hb_font_t* font = FaceAccess::hb(*this).horizontal) {
      hb_position_t top = 0, bottom = 0;
      bool has_top = false, has_bottom = false;
      for (const hb_tag_t script : {HB_TAG('h', 'a', 'n', 'i'), HB_TAG('D', 'F', 'L', 'T')}) {
        if (has_top || has_bottom) break;
        has_top = hb_ot_layout_get_baseline(font, HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_TOP_OR_RIGHT,
                                            HB_DIRECTION_LTR, script, HB_TAG_NONE, &top);
        has_bottom = hb_ot_layout_get_baseline(font, HB_OT_LAYOUT_BASELINE_TAG_IDEO_EMBOX_BOTTOM_OR_LEFT,
                                               HB_DIRECTION_LTR, script, HB_TAG_NONE, &bottom);
      }
      // The HarfBuzz fonts keep their default scale, units per em, so positions are font units.
      if (has_top && has_bottom) box = {double(top), double(bottom)};
      else if (has_bottom) box = {double(bottom) + em, double(bottom)};
      else if (has_top) box = {double(top), double(top) - em};
    }
    impl_->em = box;
  });
  return impl_->em;
}

std::uint32_t FontFace::glyph_for(char32_t c) const {
  const Impl& f = FaceAccess::data(*this);
  if (!f.ft || !f.unicode_map || c > 0x10FFFF) return 0;
  if (c == U' ') return f.space_glyph;
  if (c == U'-') return f.hyphen_glyph;
  std::lock_guard lock(f.ft->mutex());
  return ft_glyph_for(f, c);
}

std::vector<std::pair<char32_t, std::uint32_t>> FontFace::chars() const {
  std::vector<std::pair<char32_t, std::uint32_t>> out;
  detail::each_mapped_char(FaceAccess::data(*this), [&](char32_t c, std::uint32_t g) { out.emplace_back(c, g); });
  return out;
}

double FontFace::advance(std::uint32_t glyph) const {
  const Impl& f = FaceAccess::data(*this);
  if (!f.ft || glyph >= f.glyph_count) return 0.5 * f.units_per_em;
  if (glyph == f.space_glyph) return f.space_advance;
  if (glyph == f.hyphen_glyph) return f.hyphen_advance;
  std::lock_guard lock(f.ft->mutex());
  return ft_advance(f, glyph);
}

std::vector<VariationAxis> FontFace::axes() const {
  const Impl& f = FaceAccess::data(*this);
  std::vector<VariationAxis> out;
  if (!f.ft) return out;
  std::lock_guard lock(f.ft->mutex());
  FT_Face face = f.ft->get();
  for (const AxisInfo& a : read_axes(face)) {
    std::string name = sfnt_name(face, a.strid);
    if (name.empty()) name = tag_text(a.tag);
    // A damaged font may state its ends the wrong way round; every slider and clamp after this one
    // relies on min <= max.
    out.push_back({tag_text(a.tag), std::move(name), std::min(a.min, a.max), a.def, std::max(a.min, a.max)});
  }
  return out;
}

BezPath FontFace::outline(std::uint32_t glyph) const {
  const Impl& f = FaceAccess::data(*this);
  OutlineSink sink;
  if (!f.ft || glyph >= f.glyph_count) return std::move(sink.path);
  std::lock_guard lock(f.ft->mutex());
  FT_Face face = f.ft->get();
  // Unscaled and unhinted: font units, and no hinting program from the file runs.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return std::move(sink.path);
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return std::move(sink.path);
  static constexpr FT_Outline_Funcs kFuncs{sink_move, sink_line, sink_conic, sink_cubic, 0, 0};
  if (FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &sink) != 0) return {};
  if (sink.open) sink.path.close_path();
  return std::move(sink.path);
}

std::optional<BezPath> FontFace::missing_box() const {
  if (!outline(0).empty()) return std::nullopt;
  const Impl& f = FaceAccess::data(*this);
  double a = advance(0);
  if (!(a > 0)) a = 0.5 * f.units_per_em;
  const double x0 = 0.1 * a, x1 = 0.9 * a, top = -f.cap_height;
  BezPath box;
  box.move_to({x0, 0});
  box.line_to({x1, 0});
  box.line_to({x1, top});
  box.line_to({x0, top});
  box.close_path();
  return box;
}

std::vector<VariationCoord> FontFace::resolve_variations(const std::vector<VariationCoord>& coords) const {
  const Impl& f = FaceAccess::data(*this);
  if (!f.ft) return {};
  std::vector<AxisInfo> axes;
  {
    std::lock_guard lock(f.ft->mutex());
    axes = read_axes(f.ft->get());
  }
  if (axes.empty()) return {};
  std::vector<VariationCoord> out;
  for (const AxisInfo& a : axes) {
    float v = a.def;
    for (const VariationCoord& c : f.coords) {
      if (c.tag == a.tag) v = c.value;
    }
    for (const VariationCoord& c : coords) {
      if (c.tag == a.tag) v = std::clamp(c.value, a.min, a.max);
    }
    out.push_back({a.tag, v});
  }
  return out;
}

FaceRef FontFace::with_variations(const std::vector<VariationCoord>& coords, std::string style) const {
  const Impl& f = FaceAccess::data(*this);
  std::vector<VariationCoord> at = resolve_variations(coords);
  std::vector<VariationCoord> here = f.coords;
  if (here.empty()) here = resolve_variations({});
  if (at.empty() || at == here) return shared_from_this();

  FontError error;
  auto impl = open_impl(f.file, FT_Long(f.index), f.index, f.source, &error);
  if (!impl) return shared_from_this();
  std::vector<FT_Fixed> values;
  for (const VariationCoord& c : at) values.push_back(FT_Fixed(std::lround(double(c.value) * 65536.0)));
  if (FT_Set_Var_Design_Coordinates(impl->ft->get(), FT_UInt(values.size()), values.data()) != 0) {
    return shared_from_this();
  }
  impl->family = f.family;
  impl->second_name = f.second_name;
  impl->style = std::move(style);
  impl->coords = std::move(at);
  const std::vector<AxisInfo> axes = read_axes(impl->ft->get());
  return finish(std::move(impl), axes);
}

}  // namespace qv::fonts
