// The one file of the writer that sees HarfBuzz: reading font programs, subsetting them with
// hb-subset and writing the composite font, its descendant, descriptor, program and ToUnicode map.
//
// Findings about HarfBuzz 6.0 that this relies on:
// - hb_face_create never fails: a program it cannot read gives an empty face (no glyphs), and its
//   tables are sanitised when first used, so a trial subset is what proves a program usable.
// - hb-subset with HB_SUBSET_FLAGS_RETAIN_GIDS keeps every glyph at its id (dropped ones become
//   empty), and for a CID-keyed CFF keeps each kept glyph's CID in the charset; both are checked
//   after the subset rather than trusted.
// - hb_subset_input_pin_axis_location instances glyf, gvar and HVAR at the pinned location, so a
//   variable face pinned on every axis embeds as a static face whose advances are those drawn. The
//   instancer is new in 6.0 and not safe on damaged faces: the pdf_font fuzz target found a null
//   dereference and a free of memory it never allocated within minutes, where plain subsetting held.
//   Instancing therefore runs in a child process, and a face whose child fails is refused.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "pdf/detail/doc_state.hpp"
#include "pdf/detail/font_state.hpp"
#include "pdf/object.hpp"

namespace qv::pdf::detail {
namespace {

struct BlobDeleter {
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct FontDeleter {
  void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct InputDeleter {
  void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
using BlobPtr = std::unique_ptr<hb_blob_t, BlobDeleter>;
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;
using FontPtr = std::unique_ptr<hb_font_t, FontDeleter>;
using InputPtr = std::unique_ptr<hb_subset_input_t, InputDeleter>;

constexpr hb_tag_t kGlyf = HB_TAG('g', 'l', 'y', 'f');
constexpr hb_tag_t kCff = HB_TAG('C', 'F', 'F', ' ');
constexpr hb_tag_t kCff2 = HB_TAG('C', 'F', 'F', '2');
constexpr hb_tag_t kFvar = HB_TAG('f', 'v', 'a', 'r');

std::span<const std::uint8_t> table(hb_face_t* face, hb_tag_t tag, BlobPtr& holder) {
  holder.reset(hb_face_reference_table(face, tag));
  unsigned len = 0;
  const char* data = hb_blob_get_data(holder.get(), &len);
  return {reinterpret_cast<const std::uint8_t*>(data), len};
}

bool has_table(hb_face_t* face, hb_tag_t tag) {
  BlobPtr holder;
  return !table(face, tag, holder).empty();
}

// ---- CFF charsets: the CID of each glyph of a CID-keyed CFF ----

// Skips a DICT operand starting with byte b0 (already read); false on a malformed one.
bool skip_operand(ByteReader& r, std::uint8_t b0, std::int64_t& value) {
  if (b0 == 28) {
    const auto v = r.i16be();
    if (!v) return false;
    value = *v;
  } else if (b0 == 29) {
    const auto v = r.i32be();
    if (!v) return false;
    value = *v;
  } else if (b0 == 30) {
    for (;;) {
      const auto n = r.u8();
      if (!n) return false;
      if ((*n & 0x0f) == 0x0f || (*n >> 4) == 0x0f) break;
    }
    value = 0;
  } else if (b0 >= 32 && b0 <= 246) {
    value = std::int64_t(b0) - 139;
  } else if (b0 >= 247 && b0 <= 250) {
    const auto b1 = r.u8();
    if (!b1) return false;
    value = (std::int64_t(b0) - 247) * 256 + *b1 + 108;
  } else if (b0 >= 251 && b0 <= 254) {
    const auto b1 = r.u8();
    if (!b1) return false;
    value = -(std::int64_t(b0) - 251) * 256 - *b1 - 108;
  } else {
    return false;
  }
  return true;
}

// The data of the first entry of the INDEX at the reader's position, and the reader moved past the
// INDEX; none when it is malformed or empty.
std::optional<std::span<const std::uint8_t>> first_of_index(ByteReader& r) {
  const auto count = r.u16be();
  if (!count) return std::nullopt;
  if (*count == 0) return std::span<const std::uint8_t>{};
  const auto off_size = r.u8();
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  auto read_off = [&]() -> std::optional<std::uint32_t> {
    std::uint32_t v = 0;
    for (int i = 0; i < *off_size; ++i) {
      const auto b = r.u8();
      if (!b) return std::nullopt;
      v = v << 8 | *b;
    }
    return v;
  };
  const std::size_t offsets_at = r.pos();
  const auto first = read_off();
  const auto second = read_off();
  if (!r.seek(offsets_at + std::size_t(*count) * *off_size)) return std::nullopt;
  const auto last = read_off();
  if (!first || !second || !last || *first < 1 || *second < *first || *last < *second) return std::nullopt;
  const std::size_t data_at = r.pos() - 1;
  const auto sub = r.sub(data_at + *first, *second - *first);
  if (!sub || !r.seek(data_at + *last)) return std::nullopt;
  return sub->data();
}

// The CID of every glyph (by glyph id) of a CID-keyed CFF table; none for a CFF that is not
// CID-keyed (its glyph ids are its codes) or one that cannot be read.
std::optional<std::vector<std::uint16_t>> cff_cids(std::span<const std::uint8_t> cff, std::uint32_t glyphs) {
  ByteReader r(cff);
  if (!r.skip(2)) return std::nullopt;
  const auto header = r.u8();
  if (!header || !r.seek(*header)) return std::nullopt;
  if (!first_of_index(r)) return std::nullopt;  // names
  const auto top = first_of_index(r);
  if (!top) return std::nullopt;
  ByteReader d(*top);
  std::vector<std::int64_t> operands;
  bool cid = false;
  std::optional<std::int64_t> charset;
  while (!d.at_end()) {
    const std::uint8_t b0 = *d.u8();
    if (b0 <= 21) {
      std::uint16_t op = b0;
      if (b0 == 12) {
        const auto b1 = d.u8();
        if (!b1) return std::nullopt;
        op = std::uint16_t(0x0c00 | *b1);
      }
      if (op == 0x0c1e) cid = true;
      if (op == 15 && !operands.empty()) charset = operands.back();
      operands.clear();
      continue;
    }
    std::int64_t v = 0;
    if (!skip_operand(d, b0, v)) return std::nullopt;
    if (operands.size() < 48) operands.push_back(v);
  }
  if (!cid || !charset || *charset <= 2) return std::nullopt;
  if (!r.seek(std::size_t(*charset))) return std::nullopt;
  std::vector<std::uint16_t> out(glyphs, 0);
  const auto format = r.u8();
  if (!format) return std::nullopt;
  std::uint32_t gid = 1;
  if (*format == 0) {
    for (; gid < glyphs; ++gid) {
      const auto c = r.u16be();
      if (!c) return std::nullopt;
      out[gid] = *c;
    }
  } else if (*format == 1 || *format == 2) {
    while (gid < glyphs) {
      const auto first = r.u16be();
      const auto left = *format == 1 ? std::optional<std::uint16_t>(r.u8()) : r.u16be();
      if (!first || !left) return std::nullopt;
      for (std::uint32_t k = 0; k <= *left && gid < glyphs; ++k, ++gid) {
        const std::uint32_t c = *first + k;
        if (c > 0xffff) return std::nullopt;
        out[gid] = std::uint16_t(c);
      }
    }
  } else {
    return std::nullopt;
  }
  return out;
}

// ---- Subsetting ----

// The subset of `face` holding `glyphs` at their ids, pinned at `coords` on a variable face; null
// when HarfBuzz refuses it.
FacePtr subset(hb_face_t* face, const std::vector<std::uint32_t>& glyphs, const std::vector<FontProgram::Coord>& coords,
               bool instance) {
  InputPtr input(hb_subset_input_create_or_fail());
  if (!input) return nullptr;
  hb_set_t* set = hb_subset_input_glyph_set(input.get());
  for (const std::uint32_t g : glyphs) hb_set_add(set, g);
  hb_set_t* unicodes = hb_subset_input_unicode_set(input.get());
  hb_set_clear(unicodes);
  // The missing glyph keeps its outline: HarfBuzz empties it unless asked.
  hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  // Layout and colour tables draw nothing in a PDF: leaving them out keeps the subset small. Not
  // while instancing: HarfBuzz 6.0 dereferences null instancing some damaged variable faces without
  // their layout tables (the pdf_font corpus holds one), and the final subset of the static instance
  // drops them anyway.
  hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  if (!instance) {
    for (const hb_tag_t t : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
                             HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'),
                             HB_TAG('k', 'e', 'r', 'n'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('k', 'e', 'r', 'x'),
                             HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'), HB_TAG('S', 'V', 'G', ' '),
                             HB_TAG('s', 'b', 'i', 'x'), HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'),
                             HB_TAG('E', 'B', 'D', 'T'), HB_TAG('E', 'B', 'L', 'C'), HB_TAG('D', 'S', 'I', 'G')}) {
      hb_set_add(drop, t);
    }
  }
  if (instance) {
    const unsigned n = hb_ot_var_get_axis_count(face);
    std::vector<hb_ot_var_axis_info_t> axes(n);
    unsigned got = n;
    hb_ot_var_get_axis_infos(face, 0, &got, axes.data());
    for (unsigned i = 0; i < got; ++i) {
      const hb_tag_t tag = axes[i].tag;
      const auto c = std::find_if(coords.begin(), coords.end(), [&](const auto& x) { return x.tag == tag; });
      const bool ok = c != coords.end() && std::isfinite(c->value)
                          ? hb_subset_input_pin_axis_location(input.get(), face, tag, c->value)
                          : hb_subset_input_pin_axis_to_default(input.get(), face, tag);
      if (!ok) return nullptr;
    }
  }
  return FacePtr(hb_subset_or_fail(face, input.get()));
}

// How long instancing one face may take before its child is stopped.
constexpr int kInstanceMillis = 20000;

bool write_all(int fd, const void* data, std::size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= std::size_t(n);
  }
  return true;
}

// The static instance of a variable face at `coords`, every glyph kept, made by hb-subset in a child
// process (see the note at the top); null when the child fails, crashes or overruns its time.
FacePtr instance_isolated(hb_face_t* face, unsigned glyphs, const std::vector<FontProgram::Coord>& coords) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return nullptr;
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::vector<std::uint32_t> all(glyphs);
    for (unsigned g = 0; g < glyphs; ++g) all[g] = g;
    const FacePtr made = subset(face, all, coords, true);
    std::uint64_t len = 0;
    const char* data = nullptr;
    BlobPtr blob;
    if (made) {
      blob.reset(hb_face_reference_blob(made.get()));
      unsigned n = 0;
      data = hb_blob_get_data(blob.get(), &n);
      len = n;
    }
    const bool ok = write_all(fds[1], &len, sizeof len) && (len == 0 || write_all(fds[1], data, len));
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  std::vector<char> got;
  char buf[65536];
  bool timed_out = false;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, kInstanceMillis);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = true;
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  ::close(fds[0]);
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::uint64_t len = 0;
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.size() < sizeof len) return nullptr;
  std::memcpy(&len, got.data(), sizeof len);
  if (len == 0 || len != got.size() - sizeof len || len > std::numeric_limits<unsigned>::max()) return nullptr;
  auto* owned = new std::vector<char>(got.begin() + sizeof len, got.end());
  BlobPtr blob(hb_blob_create(owned->data(), static_cast<unsigned>(owned->size()), HB_MEMORY_MODE_READONLY, owned,
                              [](void* v) { delete static_cast<std::vector<char>*>(v); }));
  return FacePtr(hb_face_create(blob.get(), 0));
}

std::int16_t s16(std::span<const std::uint8_t> t, std::size_t at) {
  return at + 2 <= t.size() ? std::int16_t(std::uint16_t(t[at] << 8 | t[at + 1])) : 0;
}
std::uint16_t u16(std::span<const std::uint8_t> t, std::size_t at) {
  return at + 2 <= t.size() ? std::uint16_t(t[at] << 8 | t[at + 1]) : 0;
}

// The PostScript name, reduced to what a PDF name and a font name may hold.
std::string ps_name(hb_face_t* face) {
  char buf[128];
  unsigned len = sizeof buf;
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, buf);
  std::string out;
  for (unsigned i = 0; i < len && out.size() < 63; ++i) {
    const unsigned char c = static_cast<unsigned char>(buf[i]);
    if (is_pdf_regular(c) && c != '#' && c != '+') out.push_back(char(c));
  }
  return out.empty() ? std::string("Font") : out;
}

void utf16_hex(std::string& out, std::u16string_view units) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char16_t u : units) {
    for (int s = 12; s >= 0; s -= 4) out.push_back(kHex[(u >> s) & 15]);
  }
}

// A drawn code of `font`, in as many bytes as it takes.
void code_hex(std::string& out, const FontState& font, std::uint32_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('<');
  for (int s = 8 * font.code_length(code) - 4; s >= 0; s -= 4) out.push_back(kHex[(code >> s) & 15]);
  out.push_back('>');
}

// A CMap's entries in blocks of at most 100 ("100 begincidchar" ... "endcidchar"), each written by
// `entry` on a line of its own.
template <typename Entries, typename Write>
void cmap_blocks(std::string& out, const Entries& entries, std::string_view kind, const Write& entry) {
  for (std::size_t i = 0; i < entries.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, entries.size() - i);
    out += std::to_string(n) + " begin";
    out += kind;
    out += '\n';
    for (std::size_t k = i; k < i + n; ++k) {
      entry(entries[k]);
      out += '\n';
    }
    out += "end";
    out += kind;
    out += '\n';
  }
}

// The code space of the font's own codes, and of CIDs.
constexpr const char* kOwnCodeSpace = "2 begincodespacerange\n<00><BF>\n<C000><FFFF>\nendcodespacerange\n";
constexpr const char* kCidCodeSpace = "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";

}  // namespace

struct FontSource {
  BlobPtr blob;
  FacePtr face;      // the program as given
  FacePtr instance;  // a variable face pinned at its coordinates (all glyphs), or null
  std::vector<FontProgram::Coord> coords;
  hb_face_t* drawn() const { return instance ? instance.get() : face.get(); }
};

FontState::FontState() = default;
FontState::~FontState() = default;

namespace {

// What drawing changes and later drawing depends on, copied or (from an rvalue) moved.
template <class From>
void take_drawing_state(FontState& to, From&& from) {
  to.used = std::forward<From>(from).used;
  to.text_at = std::forward<From>(from).text_at;
  to.text_units = std::forward<From>(from).text_units;
  to.has_text = std::forward<From>(from).has_text;
  to.drawn_code = std::forward<From>(from).drawn_code;
  to.plain = std::forward<From>(from).plain;
  to.drawn_count = from.drawn_count;
  to.space_glyph = from.space_glyph;
  to.changes = from.changes;
  to.cid32_free = from.cid32_free;
}

}  // namespace

std::unique_ptr<FontState> drawing_copy(const FontState& font) {
  auto copy = std::make_unique<FontState>();
  copy->type0 = font.type0;
  copy->units_per_em = font.units_per_em;
  std::copy(std::begin(font.bbox), std::end(font.bbox), std::begin(copy->bbox));
  copy->cff = font.cff;
  copy->whole = font.whole;
  copy->widths = font.widths;
  copy->codes = font.codes;
  take_drawing_state(*copy, font);
  return copy;
}

void adopt_drawing(FontState& font, FontState&& copy) { take_drawing_state(font, std::move(copy)); }

std::expected<std::unique_ptr<FontState>, std::string> load_font(const FontProgram& program) {
  if (program.bytes.empty() || program.bytes.size() > std::numeric_limits<unsigned>::max()) {
    return std::unexpected("the font program is empty or too large");
  }
  auto src = std::make_unique<FontSource>();
  src->blob.reset(hb_blob_create(reinterpret_cast<const char*>(program.bytes.data()),
                                 static_cast<unsigned>(program.bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                 nullptr));
  src->face.reset(hb_face_create(src->blob.get(), program.index));
  hb_face_t* face = src->face.get();
  const unsigned glyphs = hb_face_get_glyph_count(face);
  if (glyphs == 0) return std::unexpected("HarfBuzz cannot read the font program");
  if (has_table(face, kCff2)) return std::unexpected("CFF2 outlines are not embedded");
  const bool glyf = has_table(face, kGlyf);
  const bool cff = !glyf && has_table(face, kCff);
  if (!glyf && !cff) return std::unexpected("the font program has no TrueType or CFF outlines");
  src->coords = program.coords;

  // A variable face is embedded as its instance at the coordinates: made once, with every glyph, so
  // advances are read from what will be embedded.
  if (has_table(face, kFvar) && hb_ot_var_get_axis_count(face) > 0) {
    src->instance = instance_isolated(face, glyphs, program.coords);
    if (!src->instance || hb_face_get_glyph_count(src->instance.get()) != glyphs) {
      return std::unexpected("the variable font could not be instanced");
    }
  } else if (!subset(face, {0}, {}, false)) {
    return std::unexpected("the font program could not be subset");
  }

  auto font = std::make_unique<FontState>();
  hb_face_t* drawn = src->drawn();
  font->units_per_em = std::max(1u, hb_face_get_upem(drawn));
  font->cff = cff;
  {
    BlobPtr head_blob;
    const auto head = table(drawn, HB_TAG('h', 'e', 'a', 'd'), head_blob);
    if (head.size() >= 44) {
      for (int k = 0; k < 4; ++k) font->bbox[k] = static_cast<float>(s16(head, 36 + 2 * std::size_t(k)) / font->units_per_em);
    }
  }
  FontPtr hb(hb_font_create(drawn));
  font->widths.resize(glyphs);
  const double scale = 1000.0 / font->units_per_em;
  for (unsigned g = 0; g < glyphs; ++g) {
    font->widths[g] = static_cast<float>(hb_font_get_glyph_h_advance(hb.get(), g) * scale);
  }
  font->codes.resize(glyphs);
  std::optional<std::vector<std::uint16_t>> cids;
  if (cff) {
    BlobPtr holder;
    cids = cff_cids(table(drawn, kCff, holder), glyphs);
  }
  if (glyphs > 65536) return std::unexpected("the font has more glyphs than two-byte codes address");
  std::vector<bool> taken(65536, false);
  for (unsigned g = 0; g < glyphs; ++g) {
    font->codes[g] = cids ? (*cids)[g] : std::uint16_t(g);
    // Two glyphs under one CID could not both be drawn.
    if (g > 0 && cids) {
      if (taken[font->codes[g]]) return std::unexpected("the CFF charset gives two glyphs one CID");
      taken[font->codes[g]] = true;
    }
  }
  font->used.assign(glyphs, false);
  font->used[0] = true;
  font->text_at.assign(glyphs, {0, 0});
  font->has_text.assign(glyphs, false);
  font->source = std::move(src);
  font->owner = program.owner;
  font->whole = program.whole;
  return font;
}

std::expected<void, std::string> write_font(DocState& doc, FontState& font) {
  FontSource& src = *font.source;
  hb_face_t* drawn = src.drawn();
  std::vector<std::uint32_t> glyphs;
  for (std::uint32_t g = 0; g < font.glyph_count(); ++g) {
    if (font.used[g] || font.whole) glyphs.push_back(g);
  }
  // A face embedded whole that is alone in its file and not an instance goes in as the file is; in a
  // collection or instanced, every glyph is kept in the subset (the nearest there is to the face).
  const bool as_file = font.whole && !src.instance && hb_face_count(src.blob.get()) == 1;
  const FacePtr sub = as_file ? FacePtr(hb_face_reference(src.face.get())) : subset(drawn, glyphs, {}, false);
  if (!sub) return std::unexpected("the font subset could not be made");
  // The codes drawn must address the same glyphs in the subset.
  if (font.cff) {
    BlobPtr holder;
    const auto cids = cff_cids(table(sub.get(), kCff, holder), hb_face_get_glyph_count(sub.get()));
    for (const std::uint32_t g : glyphs) {
      const std::uint16_t want = font.codes[g];
      const std::uint16_t got = cids ? (g < cids->size() ? (*cids)[g] : 0xffff) : std::uint16_t(g);
      if (g != 0 && want != got) return std::unexpected("the font subset changed the codes of its glyphs");
    }
  } else if (hb_face_get_glyph_count(sub.get()) <= glyphs.back()) {
    return std::unexpected("the font subset lost glyphs");
  }
  const BlobPtr program(hb_face_reference_blob(sub.get()));
  unsigned program_len = 0;
  const char* program_data = hb_blob_get_data(program.get(), &program_len);
  if (program_len == 0) return std::unexpected("the font subset is empty");

  // The subset tag: six letters from the name and the glyph set, so equal input gives equal bytes.
  std::string base = ps_name(drawn);
  if (src.instance) {
    // An instance is named after its location, as PostScript names of instances are ("Family-wght650"):
    // the variable font's own name is its default instance's.
    base = base.substr(0, base.find('-')) + "-";
    for (const auto& c : src.coords) {
      if (!std::isfinite(c.value)) continue;
      for (int k = 3; k >= 0; --k) {
        const char ch = static_cast<char>((c.tag >> (8 * k)) & 0xff);
        if (is_pdf_regular(static_cast<unsigned char>(ch)) && ch != '#' && ch != '+') base.push_back(ch);
      }
      char value[32];
      std::snprintf(value, sizeof value, "%.2f", static_cast<double>(c.value));
      std::string v = value;
      while (v.back() == '0') v.pop_back();
      if (v.back() == '.') v.pop_back();
      base += v;
    }
    if (base.back() == '-') base += "Instance";
  }
  XXH64_state_t* h = XXH64_createState();
  XXH64_reset(h, 0);
  XXH64_update(h, base.data(), base.size());
  XXH64_update(h, glyphs.data(), glyphs.size() * sizeof(std::uint32_t));
  for (const auto& c : src.coords) {
    XXH64_update(h, &c.tag, sizeof c.tag);
    XXH64_update(h, &c.value, sizeof c.value);
  }
  std::uint64_t bits = XXH64_digest(h);
  XXH64_freeState(h);
  std::string tag;
  for (int i = 0; i < 6; ++i, bits /= 26) tag.push_back(char('A' + bits % 26));
  // A subset's name carries its tag; a face embedded whole is no subset.
  const std::string font_name = font.whole ? base : tag + "+" + base;

  const double scale = 1000.0 / font.units_per_em;
  BlobPtr head_blob, post_blob, os2_blob;
  const auto head = table(drawn, HB_TAG('h', 'e', 'a', 'd'), head_blob);
  const auto post = table(drawn, HB_TAG('p', 'o', 's', 't'), post_blob);
  const auto os2 = table(drawn, HB_TAG('O', 'S', '/', '2'), os2_blob);
  FontPtr hb(hb_font_create(drawn));
  hb_position_t ascent = 0, descent = 0, cap = 0;
  if (!hb_ot_metrics_get_position(hb.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &ascent)) ascent = 0;
  if (!hb_ot_metrics_get_position(hb.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &descent)) descent = 0;
  if (!hb_ot_metrics_get_position(hb.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &cap)) cap = ascent;
  const double italic = post.size() >= 8 ? s16(post, 4) + u16(post, 6) / 65536.0 : 0.0;
  const unsigned weight = os2.size() >= 6 ? u16(os2, 4) : 400;
  const bool is_italic = os2.size() >= 64 ? (u16(os2, 62) & 1) != 0 : italic != 0;

  auto real = [](std::string& s, double v) { write_real(s, std::isfinite(v) ? static_cast<float>(v) : 0.0f); };

  // The program.
  const std::uint32_t file_num = doc.alloc();
  std::string file_entries;
  if (font.cff) {
    file_entries = "/Subtype/OpenType";
  } else {
    file_entries = "/Length1";
    write_int(file_entries, program_len);
  }
  doc.write_stream(file_num, file_entries, std::string_view(program_data, program_len), doc.settings.compress);

  // The descriptor.
  std::string desc = "<</Type/FontDescriptor/FontName";
  write_name(desc, font_name);
  desc += "/Flags";
  write_int(desc, 4 | (is_italic ? 64 : 0));
  desc += "/FontBBox[";
  for (std::size_t at : {36u, 38u, 40u, 42u}) real(desc, s16(head, at) * scale);
  desc += "]/ItalicAngle";
  real(desc, italic);
  desc += "/Ascent";
  real(desc, ascent * scale);
  desc += "/Descent";
  real(desc, descent * scale);
  desc += "/CapHeight";
  real(desc, cap * scale);
  desc += "/StemV";
  real(desc, 10 + 220 * (std::clamp(weight, 100u, 900u) - 50) / 900.0);
  desc += font.cff ? "/FontFile3" : "/FontFile2";
  write_ref(desc, Ref{file_num});
  desc += ">>";
  const std::uint32_t desc_num = doc.alloc();
  doc.write_object(desc_num, desc);

  // The descendant, with widths by code: consecutive codes share one array, and four or more of them
  // with one width (ideographs, digits) one range.
  std::vector<std::pair<std::uint16_t, float>> by_code;
  for (const std::uint32_t g : glyphs) by_code.emplace_back(font.cid(g), font.widths[g]);
  std::sort(by_code.begin(), by_code.end());
  std::string w = "[";
  auto array = [&](std::size_t from, std::size_t to) {
    if (from == to) return;
    write_int(w, by_code[from].first);
    w += "[";
    for (std::size_t k = from; k < to; ++k) write_real(w, by_code[k].second);
    w += "]";
  };
  for (std::size_t i = 0; i < by_code.size();) {
    std::size_t j = i + 1;
    while (j < by_code.size() && by_code[j].first == by_code[j - 1].first + 1) ++j;
    std::size_t open = i;
    for (std::size_t k = i; k < j;) {
      std::size_t r = k + 1;
      while (r < j && by_code[r].second == by_code[k].second) ++r;
      if (r - k >= 4) {
        array(open, k);
        write_int(w, by_code[k].first);
        write_int(w, by_code[r - 1].first);
        write_real(w, by_code[k].second);
        open = r;
      }
      k = r;
    }
    array(open, j);
    i = j;
  }
  w += "]";
  std::string cid = font.cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont" : "<</Type/Font/Subtype/CIDFontType2/BaseFont";
  write_name(cid, font_name);
  cid += "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor";
  write_ref(cid, Ref{desc_num});
  cid += "/W" + w;
  if (!font.cff && font.cids_swapped()) {
    // Glyph ids by CID, two bytes each: each its own but for the two that traded places.
    std::string map;
    map.reserve(2 * std::size_t{font.glyph_count()});
    for (std::uint32_t c = 0; c < font.glyph_count(); ++c) {
      const std::uint32_t g = c == 0x20 ? font.space_glyph : c == font.space_glyph ? 0x20 : c;
      map.push_back(static_cast<char>(g >> 8));
      map.push_back(static_cast<char>(g & 0xFF));
    }
    const std::uint32_t map_num = doc.alloc();
    doc.write_stream(map_num, "", map, doc.settings.compress);
    cid += "/CIDToGIDMap";
    write_ref(cid, Ref{map_num});
  } else if (!font.cff) {
    cid += "/CIDToGIDMap/Identity";
  }
  cid += ">>";
  const std::uint32_t cid_num = doc.alloc();
  doc.write_object(cid_num, cid);

  // The encoding: each drawn code's CID.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> cids;
  for (const std::uint32_t g : glyphs) {
    if (font.own_codes() && font.drawn(g) != 0) cids.emplace_back(font.drawn(g) - 1, font.cid(g));
  }
  std::sort(cids.begin(), cids.end());
  std::string encoding =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)/Ordering"
      "(Identity)/Supplement 0>>def\n/CMapName/Drawn-Codes def\n/CMapType 1 def\n";
  encoding += kOwnCodeSpace;
  cmap_blocks(encoding, cids, "cidchar", [&](const auto& entry) {
    code_hex(encoding, font, entry.first);
    encoding += ' ';
    encoding += std::to_string(entry.second);
  });
  encoding += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend";
  const std::uint32_t encoding_num = font.own_codes() ? doc.alloc() : 0;
  if (encoding_num != 0) {
    doc.write_stream(encoding_num,
                     "/Type/CMap/CMapName/Drawn-Codes/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>",
                     encoding, doc.settings.compress);
  }

  // ToUnicode: each drawn glyph's first text, by code.
  std::vector<std::pair<std::uint32_t, std::u16string_view>> maps;
  for (const std::uint32_t g : glyphs) {
    if (font.has_text[g] && !font.text(g).empty() && font.drawn(g) != 0) {
      maps.emplace_back(font.drawn(g) - 1, font.text(g));
    }
  }
  std::sort(maps.begin(), maps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry(Adobe)/Ordering(UCS)/"
      "Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 def\n";
  cmap += font.own_codes() ? kOwnCodeSpace : kCidCodeSpace;
  cmap_blocks(cmap, maps, "bfchar", [&](const auto& entry) {
    code_hex(cmap, font, entry.first);
    cmap += "<";
    utf16_hex(cmap, entry.second);
    cmap += ">";
  });
  cmap += "endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend";
  const std::uint32_t cmap_num = doc.alloc();
  doc.write_stream(cmap_num, "", cmap, doc.settings.compress);

  std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont";
  write_name(type0, font_name);
  type0 += "/Encoding";
  if (encoding_num != 0) {
    write_ref(type0, Ref{encoding_num});
  } else {
    type0 += "/Identity-H";
  }
  type0 += "/DescendantFonts[";
  write_ref(type0, Ref{cid_num});
  type0 += "]/ToUnicode";
  write_ref(type0, Ref{cmap_num});
  type0 += ">>";
  doc.write_object(font.type0, type0);
  return {};
}

}  // namespace qv::pdf::detail
