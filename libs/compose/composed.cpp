#include "compose/composed.hpp"
#include "compose/detail/unfinished.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "fonts/face.hpp"

namespace qv::compose {

namespace {

__extension__ typedef unsigned __int128 Wide;

// 64 × 64 → 128-bit multiply, the halves folded by xor.
std::uint64_t mum(std::uint64_t x, std::uint64_t y) {
  const Wide r = static_cast<Wide>(x) * y;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// A chain of two 64-bit lanes folding 16 bytes per step, for the few values of lines and
// decorations.
class Digester {
 public:
  void add(std::uint64_t v, std::uint64_t w) {
    a_ = mum(a_ ^ v ^ 0xa0761d6478bd642full, w ^ 0xe7037ed1a0b428dbull);
    b_ = mum(b_ ^ w ^ 0x8ebc6af09c88c6e3ull, v ^ 0x589965cc75374cc3ull);
  }
  void add(double v, double w) { add(std::bit_cast<std::uint64_t>(v), std::bit_cast<std::uint64_t>(w)); }
  void add(std::string_view s) {
    add(std::uint64_t{s.size()}, std::uint64_t{0x1d8e4e27c47d124full});
    for (std::size_t i = 0; i < s.size(); i += 8) {
      std::uint64_t v = 0;
      for (std::size_t k = 0; k < 8 && i + k < s.size(); ++k) v |= std::uint64_t{static_cast<unsigned char>(s[i + k])} << (8 * k);
      add(v, std::uint64_t{i});
    }
  }
  Digest::Value value() const { return {a_, b_}; }

 private:
  std::uint64_t a_ = 0x243f6a8885a308d3ull;
  std::uint64_t b_ = 0x13198a2e03707344ull;
};

bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

namespace {

// One glyph's part of a line's digest (digest_of), at index `at`: whether its place is not finite,
// and what it adds to the two sums.
[[gnu::always_inline]] inline void digest_glyph(const PlacedGlyph& g, std::uint64_t at, bool& odd, std::uint64_t& sum_a,
                                                std::uint64_t& sum_b) {
  odd |= !std::isfinite(g.x) || !std::isfinite(g.y);
  const std::uint64_t place = mum(std::bit_cast<std::uint64_t>(g.x) ^ at ^ 0x9e3779b97f4a7c15ull,
                                  std::bit_cast<std::uint64_t>(g.y) ^ 0xbf58476d1ce4e5b9ull);
  const std::uint64_t glyph = mum((std::uint64_t{g.gid} | std::uint64_t{g.style} << 32) ^ 0x94d049bb133111ebull,
                                  place ^ at ^ 0x2545f4914f6cdd1dull);
  sum_a += glyph;
  sum_b += mum(glyph ^ 0xd6e8feb86659fd93ull, place ^ 0xa3b195354a39b70dull);
}

// One glyph's part of a line's extent (extent_of).
[[gnu::always_inline]] inline void extend_by(const PlacedGlyph& g, GlyphExtent::Value& out) {
  out.x0 = std::min({out.x0, g.x, g.x + g.advance});
  out.x1 = std::max({out.x1, g.x, g.x + g.advance});
  out.lift = std::max(out.lift, std::abs(g.y));
}

// Both take a line's glyphs as its packed list or as the glyphs it was packed from: the list gives
// every value back bit for bit, so either gives the same answer, and composition, which still holds
// the glyphs it packed, reads them without unpacking each again.
template <class Glyphs>
std::optional<Digest::Value> digest_of(const Glyphs& glyphs) {
  // Glyphs are hashed each on its own, bound to its index, and summed: no glyph waits for the one
  // before it.
  bool odd = false;
  std::uint64_t sum_a = 0, sum_b = 0;
  std::uint64_t at = 0;
  for (const PlacedGlyph& g : glyphs) digest_glyph(g, at++, odd, sum_a, sum_b);
  if (odd) return std::nullopt;
  return Digest::Value{sum_a, sum_b};
}

template <class Glyphs>
GlyphExtent::Value extent_of(const Glyphs& glyphs) {
  // std::min and std::max keep what they hold unless the new value compares below or above it, so a
  // NaN glyph value is passed over, and a caller folding this into its own bounds gets what folding
  // each glyph in turn would give.
  GlyphExtent::Value out{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0};
  for (const PlacedGlyph& g : glyphs) extend_by(g, out);
  return out;
}

}  // namespace

GlyphSummary glyph_digest_and_extent(std::span<const PlacedGlyph> glyphs) {
  // digest_of and extent_of in one pass, each glyph read once.
  bool odd = false;
  std::uint64_t sum_a = 0, sum_b = 0;
  std::uint64_t at = 0;
  GlyphSummary out;
  out.extent = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0};
  for (const PlacedGlyph& g : glyphs) {
    digest_glyph(g, at++, odd, sum_a, sum_b);
    extend_by(g, out.extent);
  }
  if (!odd) out.digest = Digest::Value{sum_a, sum_b};
  return out;
}

std::optional<Digest::Value> glyph_digest(const GlyphList& glyphs) { return digest_of(glyphs); }
std::optional<Digest::Value> glyph_digest(std::span<const PlacedGlyph> glyphs) { return digest_of(glyphs); }
GlyphExtent::Value glyph_extent(const GlyphList& glyphs) { return extent_of(glyphs); }
GlyphExtent::Value glyph_extent(std::span<const PlacedGlyph> glyphs) { return extent_of(glyphs); }

std::optional<Digest::Value> frame_digest(const FrameText& frame) {
  // Line numbers compare within a tolerance, which a NaN or an infinity never meets even with itself;
  // decorations compare exactly, which a NaN never passes. Equal bits would hide both.
  bool odd = false;
  Digester d;
  d.add(std::uint64_t{frame.lines.size()}, std::uint64_t{frame.decos.size()});
  for (const Line& l : frame.lines) {
    // A NaN or an infinity among the three makes their sum one; so may finite values near the
    // largest, which then go without a digest too, to the value comparison.
    odd |= !std::isfinite(l.baseline + l.left + l.end_x);
    d.add(l.baseline, l.left);
    // The glyph count is left to the glyphs' digest, which binds every glyph to its index: reading
    // it would visit each line's glyph list, which lies apart from the line (after an edit, in memory
    // the earlier composition last touched). The end x goes in folded into the glyphs' digest, a step
    // a line fewer: that digest is a hash, so a change of the glyphs cancels one of the end x no more
    // often than two digests collide.
    const std::optional<Digest::Value> glyphs = l.glyph_digest.value ? l.glyph_digest.value : glyph_digest(l.glyphs);
    if (!glyphs) return std::nullopt;
    d.add(glyphs->a ^ std::rotl(std::bit_cast<std::uint64_t>(l.end_x), 29), glyphs->b);
    // The keep-violation mark is drawn, so an edit that only sets or clears it changes the frame.
    // Taken only for a marked line, so that the digest of every frame without one stays as it was.
    if (l.keep_violation) d.add(std::uint64_t{0x6b656570ull}, std::uint64_t{1});
  }
  for (const Deco& deco : frame.decos) {
    odd |= std::isnan(deco.rect.x0) || std::isnan(deco.rect.y0) || std::isnan(deco.rect.x1) ||
           std::isnan(deco.rect.y1) || std::isnan(deco.tint);
    d.add(deco.color);
    d.add(deco.rect.x0, deco.rect.y0);
    d.add(deco.rect.x1, deco.rect.y1);
    d.add(std::uint64_t{std::bit_cast<std::uint32_t>(deco.tint)}, std::uint64_t{0});
  }
  if (odd) return std::nullopt;
  return d.value();
}

// A book holds hundreds of thousands of glyphs: keep what each one costs its line small.
static_assert(sizeof(GlyphList::Packed) == 6);
static_assert(sizeof(GlyphList::XStep) == sizeof(double), "a step of x stands in a slot of the advances' list");

std::shared_ptr<const fonts::FontFace> GlyphFace::shared() const {
  // Faces are made only as shared records (FontFace::open and the database), so the lock holds.
  return face_ ? std::shared_ptr<const fonts::FontFace>(face_->weak_from_this().lock()) : nullptr;
}

namespace {

// Shared::same, inline where a line is built: asked for nearly every glyph.
[[gnu::always_inline]] inline bool same_values(const GlyphList::Shared& a, const GlyphList::Shared& b) noexcept {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return a.face == b.face && bits(a.y) == bits(b.y) && bits(a.sx) == bits(b.sx) && bits(a.sy) == bits(b.sy) &&
         a.style == b.style && a.block == b.block && a.offset_high == b.offset_high && a.len == b.len &&
         a.gid_high == b.gid_high && a.visible == b.visible && a.shaper_flag == b.shaper_flag && a.rtl == b.rtl &&
         a.filler == b.filler;
}

}  // namespace

bool GlyphList::Shared::same(const Shared& o) const noexcept { return same_values(*this, o); }

namespace {

// same_values of a shared value and the one glyph `g` would make, read from the glyph's own fields.
// The value is not built first to be compared: its small fields, just stored, were read back as one
// wide word, which the processor cannot forward from the pending stores and waits out instead (two
// thirds of adding a glyph went there). Every difference is folded into one word, tested once: asked
// of nearly every glyph of a line as it is packed, against the values of the glyph before, which
// nearly always match, a chain of tests cost a branch for each of the thirteen values.
[[gnu::always_inline]] inline bool same_as_glyph(const GlyphList::Shared& a, const PlacedGlyph& g) noexcept {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const std::uint64_t wide =
      (reinterpret_cast<std::uintptr_t>(a.face.get()) ^ reinterpret_cast<std::uintptr_t>(g.face.get())) |
      (bits(a.y) ^ bits(g.y)) | (bits(a.sx) ^ bits(g.sx)) | (bits(a.sy) ^ bits(g.sy)) | (a.len ^ g.len) |
      (std::uint64_t{a.style} ^ g.style) | (std::uint64_t{a.block} ^ g.block) |
      (a.offset_high ^ (g.offset >> 16)) | (std::uint64_t{a.gid_high} ^ (g.gid >> 16));
  const unsigned flags = (unsigned{a.visible} ^ unsigned{g.visible}) | (unsigned{a.shaper_flag} ^ unsigned{g.shaper_flag}) |
                         (unsigned{a.rtl} ^ unsigned{g.rtl}) | (unsigned{a.filler} ^ unsigned{g.filler});
  return (wide | flags) == 0;
}

}  // namespace

namespace {

// same_as_glyph of the shared value of `ref` (a glyph of the line already named by one) and another
// glyph, read from both glyphs' bytes: the values a shared value holds fill the glyph's 80 bytes but
// for the x, the advance and the low halves of the text offset and the id, so a glyph shares them
// with `ref` when its bytes equal ref's under a mask of the others, compared 16 bytes at a time. The
// five lanes of `ref` and of the mask stay in registers through a stretch of glyphs, where the
// thirteen values, with the loop's own, did not: they were loaded anew at every glyph. Bytes equal
// where the values are equal bit for bit, the comparison same_as_glyph makes (no glyph has padding).
class SameShared {
 public:
  using Lane = std::uint64_t __attribute__((vector_size(16)));
  static constexpr bool kTaken = std::endian::native == std::endian::little && sizeof(PlacedGlyph) == 80 &&
                                 std::is_trivially_copyable_v<PlacedGlyph> && sizeof(GlyphFace) == 8;

  explicit SameShared(const PlacedGlyph& ref) noexcept
      : ref0_(lane(ref, 0)), ref1_(lane(ref, 1)), ref2_(lane(ref, 2)), ref3_(lane(ref, 3)), ref4_(lane(ref, 4)) {}
  [[gnu::always_inline]] bool operator()(const PlacedGlyph& g) const noexcept {
    // The first two lanes hold 8 bytes each under the mask, as the fourth and fifth hold all but two.
    const Lane any = (((lane(g, 0) ^ ref0_) | (lane(g, 1) ^ ref1_)) & kFirstHalf) | (lane(g, 2) ^ ref2_) |
                     (((lane(g, 3) ^ ref3_) | (lane(g, 4) ^ ref4_)) & kBut16);
    return (any[0] | any[1]) == 0;
  }

 private:
  static constexpr std::uint64_t kAll = ~std::uint64_t{0};
  // By lane, in the glyph's order: face, x; y, advance; sx, sy; offset (its low 16 bits apart), len;
  // gid (its low half apart) and style, block and the four flags.
  static constexpr Lane kFirstHalf = {kAll, 0}, kBut16 = {kAll << 16, kAll};
  [[gnu::always_inline]] static Lane lane(const PlacedGlyph& g, std::size_t i) noexcept {
    Lane v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&g) + 16 * i, sizeof v);
    return v;
  }
  Lane ref0_, ref1_, ref2_, ref3_, ref4_;
};
static_assert(!SameShared::kTaken ||
                  (offsetof(PlacedGlyph, face) == 0 && offsetof(PlacedGlyph, x) == 8 && offsetof(PlacedGlyph, y) == 16 &&
                   offsetof(PlacedGlyph, advance) == 24 && offsetof(PlacedGlyph, sx) == 32 &&
                   offsetof(PlacedGlyph, sy) == 40 && offsetof(PlacedGlyph, offset) == 48 &&
                   offsetof(PlacedGlyph, len) == 56 && offsetof(PlacedGlyph, gid) == 64 &&
                   offsetof(PlacedGlyph, style) == 68 && offsetof(PlacedGlyph, block) == 72 &&
                   offsetof(PlacedGlyph, visible) == 76 && offsetof(PlacedGlyph, shaper_flag) == 77 &&
                   offsetof(PlacedGlyph, rtl) == 78 && offsetof(PlacedGlyph, filler) == 79),
              "SameShared's mask follows PlacedGlyph's layout");

}  // namespace

namespace {

std::uint64_t shared_hash(const GlyphList::Shared& s) {
  Digester d;
  d.add(reinterpret_cast<std::uintptr_t>(s.face.get()), std::bit_cast<std::uint64_t>(s.y));
  d.add(std::bit_cast<std::uint64_t>(s.sx), std::bit_cast<std::uint64_t>(s.sy));
  d.add(std::uint64_t{s.style} << 32 | s.block, s.offset_high);
  d.add(std::uint64_t{s.gid_high} | std::uint64_t{s.visible} << 16 | std::uint64_t{s.shaper_flag} << 17 |
            std::uint64_t{s.rtl} << 18 | std::uint64_t{s.filler} << 19,
        s.len);
  return d.value().a;
}

}  // namespace

// A line's distinct advances by their bits, for the line being packed: an open table kept by the
// thread from line to line, each slot stamped with the line that filled it, so that a new line
// starts without clearing it. At most half full; grown (and filled again from the line's list) past
// that.
struct GlyphList::Build::AdvanceIndex {
  struct Slot {
    std::uint64_t bits = 0;
    std::uint32_t index = 0;
    std::uint32_t stamp = 0;  // 0: never filled
  };
  std::vector<Slot> slots;
  int bits = 0;
  std::uint32_t stamp = 0;
  std::size_t count = 0;  // the line's distinct advances so far

  void start() {
    // Slots kept past a long line are let go; a wrapped stamp would take old slots for the line's.
    constexpr std::size_t kKeptSlots = std::size_t{1} << 12;
    if (slots.size() > kKeptSlots || ++stamp == 0) {
      slots.clear();
      stamp = 1;
    }
    if (slots.empty()) {
      bits = 6;
      slots.assign(std::size_t{1} << bits, Slot{});
    }
    count = 0;
  }
  std::size_t slot_of(std::uint64_t b) const { return std::size_t((b * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }
  // The table as it stands, for looking advances up without adding any: taken once for a stretch of
  // glyphs and held in registers (find_or_add reads the table's fields from memory at every glyph,
  // as an advance it adds changes them), taken again after find_or_add adds one.
  struct Lookup {
    static constexpr std::size_t npos = ~std::size_t{0};
    const Slot* slots;
    std::size_t mask;
    int shift;
    std::uint32_t stamp;
    // The advance's index, or npos when the line has not met it.
    [[gnu::always_inline]] std::size_t find(double advance) const noexcept {
      const auto b = std::bit_cast<std::uint64_t>(advance);
      for (std::size_t at = std::size_t((b * 0x9E3779B97F4A7C15ull) >> shift);; at = (at + 1) & mask) {
        const Slot& s = slots[at];
        if (s.stamp != stamp) return npos;
        if (s.bits == b) return s.index;
      }
    }
  };
  Lookup lookup() const noexcept { return {slots.data(), slots.size() - 1, 64 - bits, stamp}; }
  // The index of the advance in `list` (the line's distinct advances, in the order met), added at
  // its end when new.
  [[gnu::always_inline]] std::size_t find_or_add(double advance, std::vector<double>& list) {
    const auto b = std::bit_cast<std::uint64_t>(advance);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = slot_of(b);; at = (at + 1) & mask) {
      Slot& s = slots[at];
      if (s.stamp != stamp) {
        s = {b, static_cast<std::uint32_t>(count), stamp};
        list.push_back(advance);
        const std::size_t index = count++;
        if (2 * count > slots.size()) grow(list);
        return index;
      }
      if (s.bits == b) return s.index;
    }
  }
  void grow(const std::vector<double>& list) {
    ++bits;
    slots.assign(std::size_t{1} << bits, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < count; ++k) {
      const auto b = std::bit_cast<std::uint64_t>(list[k]);
      std::size_t at = slot_of(b);
      while (slots[at].stamp == stamp) at = (at + 1) & mask;
      slots[at] = {b, static_cast<std::uint32_t>(k), stamp};
    }
  }
};

namespace {
constexpr std::size_t kNarrow = std::numeric_limits<std::uint8_t>::max();
}  // namespace

void GlyphList::Build::add(const PlacedGlyph& g, std::unordered_multimap<std::uint64_t, std::uint32_t>& index,
                          AdvanceIndex& advance_index) {
  const auto value = [&g] {
    return Shared{g.face, g.y, g.sx, g.sy, g.style, g.block, g.offset >> 16, g.len, static_cast<std::uint16_t>(g.gid >> 16),
                  g.visible, g.shaper_flag, g.rtl, g.filler};
  };
  // A line's glyphs mostly share a handful of values, and the glyph before names the likeliest one.
  // Past that many distinct values they are found by hash: a line of a million distinct glyphs
  // costs no quadratic search.
  constexpr std::size_t searched = 32;
  std::size_t at = shared.size();
  const std::size_t before = glyphs.empty() ? 0 : wide.empty() ? glyphs.back().shared() : wide.back();
  if (!glyphs.empty() && same_as_glyph(shared[before], g)) {
    at = before;
  } else {
    for (std::size_t k = 0; k < shared.size() && k < searched; ++k)
      if (same_as_glyph(shared[k], g)) {
        at = k;
        break;
      }
  }
  if (at == shared.size() && shared.size() >= searched) {
    const Shared s = value();
    const std::uint64_t h = shared_hash(s);
    if (index.empty())
      for (std::size_t k = searched; k < shared.size(); ++k)
        index.emplace(shared_hash(shared[k]), static_cast<std::uint32_t>(k));
    for (auto [it, last] = index.equal_range(h); it != last; ++it)
      if (same_values(shared[it->second], s)) {
        at = it->second;
        break;
      }
    if (at == shared.size()) index.emplace(h, static_cast<std::uint32_t>(at));
  }
  if (at == shared.size()) shared.push_back(value());
  if (wide.empty() && at > kNarrow) {
    // Past what a glyph's own index holds: from now on every glyph's index is kept whole.
    wide.reserve(glyphs.capacity());
    for (const Packed& p : glyphs) wide.push_back(p.shared());
  }
  if (!wide.empty()) wide.push_back(static_cast<std::uint32_t>(at));
  std::size_t advance = 0;
  if (!each_advance) {
    advance = advance_index.find_or_add(g.advance, advances);
    if (advance > kNarrow) {
      // Likewise past what Packed::advance names: every glyph's advance from now on, this one's
      // already at the end of the list.
      std::vector<double> each;
      each.reserve(glyphs.capacity());
      for (const Packed& p : glyphs) each.push_back(advances[p.advance()]);
      each.push_back(g.advance);
      advances = std::move(each);
      each_advance = true;
      advance = 0;
    }
  } else {
    advances.push_back(g.advance);
  }
  glyphs.push_back({static_cast<std::uint16_t>(g.offset), static_cast<std::uint16_t>(g.gid),
                    Packed::indices_of(wide.empty() ? at : 0, advance)});
}

void GlyphList::Build::assign(const std::vector<PlacedGlyph>& from, std::vector<shape::UprightBlock> markers,
                              GlyphSummary* summary) {
  glyphs.clear();
  shared.clear();
  wide.clear();
  each_advance = false;
  glyphs.reserve(from.size());
  // The distinct advances are gathered in a list of their own, kept by the thread with the others;
  // `advances` then takes them with the steps and the kept x.
  thread_local std::vector<double> distinct;
  thread_local AdvanceIndex advance_index;
  distinct.clear();
  std::swap(advances, distinct);
  advance_index.start();
  std::unordered_multimap<std::uint64_t, std::uint32_t> index;
  // A stretch of glyphs that share the values of the glyph before names them as add() would (it asks
  // of them first), without its search and its checks of the wide indices, which are still unused
  // then. Each glyph of it is compared, named and written in one pass (`glyphs` has room for every
  // glyph of the line, reserved above, so none of them moves the list). Every glyph packed so far
  // made one entry of `glyphs`, so the glyph before the stretch is from[k - 1], whose shared value
  // the stretch names; each is compared with that glyph's bytes (SameShared) where the layout allows.
  const std::size_t n = from.size();
  const PlacedGlyph* const data = from.data();
  for (std::size_t k = 0; k < n;) {
    if (!glyphs.empty() && wide.empty() && !each_advance) {
      const std::uint8_t at = glyphs.back().shared();
      std::size_t i = k;
      const auto stretch = [&](const auto same) {
        AdvanceIndex::Lookup look = advance_index.lookup();
        std::size_t j = i;
        for (; j < n; ++j) {
          const PlacedGlyph& g = data[j];
          if (!same(g)) break;
          std::size_t advance = look.find(g.advance);
          if (advance == AdvanceIndex::Lookup::npos) {
            advance = advance_index.find_or_add(g.advance, advances);
            look = advance_index.lookup();
          }
          // The stretch ends early at a glyph whose advance would be one past what Packed names.
          if (advance > kNarrow) break;  // add() below takes the glyph and every one after
          Packed& p = glyphs.emplace_back();
          p.offset = static_cast<std::uint16_t>(g.offset);
          p.gid = static_cast<std::uint16_t>(g.gid);
          p.indices = Packed::indices_of(at, advance);
        }
        i = j;
      };
      if constexpr (SameShared::kTaken) {
        stretch(SameShared(data[k - 1]));
      } else {
        const Shared s = shared[at];
        stretch([&s](const PlacedGlyph& g) { return same_as_glyph(s, g); });
      }
      if (i > k) {
        k = i;
        continue;
      }
    }
    add(from[k], index, advance_index);
    ++k;
  }
  std::swap(advances, distinct);
  keep_x(from, distinct, summary);
  blocks = std::move(markers);
  hold_faces();
  constexpr std::size_t kKeptSpare = std::size_t{1} << 12;
  if (distinct.capacity() > kKeptSpare) distinct = {};
}

namespace {

// keep_x's pass over the glyphs: marks in each step which of its glyphs keep their x and writes those
// x from `xs` on, the steps into `step_slots`; gives the count of x kept. With `Summarise`, also sets
// `summary` as glyph_digest_and_extent would, each glyph's part taken in the same order as it is read
// here. The glyphs and the lists written lie apart (the lists are the builder's own), which the
// compiler is told, or it would load each glyph's x and advance again after every x written.
template <bool Summarise>
std::size_t step_glyphs(const PlacedGlyph* __restrict from, std::size_t n, double* __restrict step_slots,
                        double* __restrict xs, GlyphSummary* summary) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  bool odd = false;
  std::uint64_t sum_a = 0, sum_b = 0;
  GlyphExtent::Value extent{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0};
  std::size_t kept_count = 0;
  for (std::size_t first = 0, s = 0; first < n; first += GlyphList::kXStep, ++s) {
    const std::size_t last = std::min(n, first + GlyphList::kXStep);
    GlyphList::XStep step{static_cast<std::uint32_t>(kept_count), 1};
    xs[kept_count++] = from[first].x;
    if constexpr (Summarise) {
      digest_glyph(from[first], first, odd, sum_a, sum_b);
      extend_by(from[first], extent);
    }
    for (std::size_t i = first + 1; i < last; ++i) {
      if (bits(from[i - 1].x + from[i - 1].advance) != bits(from[i].x)) {
        step.kept |= std::uint32_t{1} << (i - first);
        xs[kept_count++] = from[i].x;
      }
      if constexpr (Summarise) {
        digest_glyph(from[i], i, odd, sum_a, sum_b);
        extend_by(from[i], extent);
      }
    }
    step_slots[s] = std::bit_cast<double>(step);
  }
  if constexpr (Summarise) {
    summary->extent = extent;
    summary->digest = odd ? std::nullopt : std::optional<Digest::Value>(Digest::Value{sum_a, sum_b});
  }
  return kept_count;
}

}  // namespace

void GlyphList::Build::keep_x(const std::vector<PlacedGlyph>& from, const std::vector<double>& built,
                              GlyphSummary* summary) {
  const std::size_t n = from.size();
  const std::size_t step_count = (n + kXStep - 1) / kXStep;
  // Which glyphs keep their x, and those x, in one pass over the glyphs. A glyph's own advance is
  // the one `built` names for it, bit for bit, so the sum below is the one a reader of the list makes.
  // Written straight into the list: the advances, a slot for each step, then the kept x after them
  // as they are found (at most one per glyph, so the list is sized once), each step written when its
  // glyphs are done.
  std::vector<double>& out = advances;
  out.resize(built.size() + step_count + n);
  std::copy(built.begin(), built.end(), out.begin());
  steps_from = static_cast<std::uint32_t>(built.size());
  xs_from = static_cast<std::uint32_t>(built.size() + step_count);
  double* const step_slots = out.data() + steps_from;
  double* const xs = out.data() + xs_from;
  const std::size_t kept_count = summary ? step_glyphs<true>(from.data(), n, step_slots, xs, summary)
                                         : step_glyphs<false>(from.data(), n, step_slots, xs, nullptr);
  out.resize(xs_from + kept_count);
}

void GlyphList::Build::hold_faces() {
  // Nearly every line names one face or two: they are gathered in place, a list only past that.
  constexpr std::size_t kInPlace = 4;
  std::array<const fonts::FontFace*, kInPlace> few{};
  std::size_t count = 0;
  std::vector<const fonts::FontFace*> many;
  for (const Shared& s : shared) {
    const fonts::FontFace* f = s.face.get();
    if (!f || std::find(few.begin(), few.begin() + std::ptrdiff_t(count), f) != few.begin() + std::ptrdiff_t(count))
      continue;
    if (count < kInPlace) {
      few[count++] = f;
    } else {
      many.push_back(f);
    }
  }
  if (!many.empty()) many.insert(many.end(), few.begin(), few.end());
  const std::span<const fonts::FontFace*> named =
      many.empty() ? std::span<const fonts::FontFace*>(few.data(), count) : std::span<const fonts::FontFace*>(many);
  std::sort(named.begin(), named.end());
  const auto last = std::unique(named.begin(), named.end());
  faces.clear();
  for (auto it = named.begin(); it != last; ++it)
    if (auto shared_face = GlyphFace(*it).shared()) faces.push_back(std::move(shared_face));
}

namespace {

using FacePtr = std::shared_ptr<const fonts::FontFace>;
static_assert(std::is_trivially_copyable_v<GlyphList::Shared> && std::is_trivially_copyable_v<GlyphList::Packed>,
              "a line's block copies its shared values and glyphs as bytes");
static_assert(alignof(GlyphList::Shared) <= alignof(double) && alignof(FacePtr) <= alignof(double) &&
                  alignof(std::max_align_t) >= alignof(double),
              "the lists of a line's block follow one another at 8-byte boundaries");
static_assert(sizeof(GlyphList::Shared) % alignof(double) == 0 && sizeof(FacePtr) % alignof(std::uint32_t) == 0);

// A count as a line's block keeps it.
std::uint32_t block_count(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("a line's glyphs past 2^32 values");
  return static_cast<std::uint32_t>(n);
}

}  // namespace

GlyphList::Held* GlyphList::Held::allocate(const Held& counts) {
  Held* const h = new (::operator new(counts.bytes())) Held();
  h->glyph_count_ = counts.glyph_count_;
  h->shared_count_ = counts.shared_count_;
  h->wide_count_ = counts.wide_count_;
  h->face_count_ = counts.face_count_;
  h->double_count_ = counts.double_count_;
  h->steps_from_ = counts.steps_from_;
  h->xs_from_ = counts.xs_from_;
  h->each_advance_ = counts.each_advance_;
  return h;
}

GlyphList::Held* GlyphList::Held::make(Build& built) {
  Held head;
  head.glyph_count_ = block_count(built.glyphs.size());
  head.shared_count_ = block_count(built.shared.size());
  head.wide_count_ = block_count(built.wide.size());
  head.face_count_ = block_count(built.faces.size());
  head.double_count_ = block_count(built.advances.size());
  head.steps_from_ = built.steps_from;
  head.xs_from_ = built.xs_from;
  head.each_advance_ = built.each_advance;
  Held* const h = allocate(head);
  h->blocks_ = built.blocks;
  if (!built.shared.empty()) std::memcpy(h->at<Shared>(h->shared_at()), built.shared.data(), sizeof(Shared) * built.shared.size());
  if (!built.advances.empty())
    std::memcpy(h->at<double>(h->advances_at()), built.advances.data(), sizeof(double) * built.advances.size());
  FacePtr* const faces = h->at<FacePtr>(h->faces_at());
  for (std::size_t i = 0; i < built.faces.size(); ++i) new (faces + i) FacePtr(std::move(built.faces[i]));
  if (!built.wide.empty())
    std::memcpy(h->at<std::uint32_t>(h->wide_at()), built.wide.data(), sizeof(std::uint32_t) * built.wide.size());
  if (!built.glyphs.empty())
    std::memcpy(h->at<Packed>(h->glyphs_at()), built.glyphs.data(), sizeof(Packed) * built.glyphs.size());
  return h;
}

GlyphList::Held* GlyphList::Held::clone() const {
  Held* const h = allocate(*this);
  h->blocks_ = blocks_;
  // The lists after the head as they stand, then the faces held once more.
  std::memcpy(reinterpret_cast<std::byte*>(h) + shared_at(), reinterpret_cast<const std::byte*>(this) + shared_at(),
              bytes() - shared_at());
  FacePtr* const faces = h->at<FacePtr>(h->faces_at());
  const std::span<const FacePtr> from = this->faces();
  for (std::size_t i = 0; i < from.size(); ++i) new (faces + i) FacePtr(from[i]);
  return h;
}

void GlyphList::Held::release(const Held* h) noexcept {
  if (!h || h->refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  Held* const own = const_cast<Held*>(h);
  FacePtr* const faces = own->at<FacePtr>(own->faces_at());
  for (std::size_t i = 0; i < own->face_count_; ++i) faces[i].~FacePtr();
  own->~Held();
  ::operator delete(static_cast<void*>(own));
}

GlyphList::Build& GlyphList::build_lists() {
  thread_local Build lists;
  return lists;
}

GlyphList::Held* GlyphList::pack(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::UprightBlock> blocks,
                                 GlyphSummary* summary) {
  Build& b = build_lists();
  b.assign(glyphs, std::move(blocks), summary);
  Held* const h = Held::make(b);
  // The faces are the line's to hold now (moved out, the builder's are empty); lists grown past a
  // long line's are let go.
  b.faces.clear();
  b.blocks.clear();
  constexpr std::size_t kKept = std::size_t{1} << 12;
  if (b.glyphs.capacity() > kKept || b.shared.capacity() > kKept || b.wide.capacity() > kKept ||
      b.advances.capacity() > kKept || b.faces.capacity() > kKept || b.blocks.capacity() > kKept)
    b = Build{};
  return h;
}

GlyphList::GlyphList(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::UprightBlock> blocks) {
  if (glyphs.empty()) return;
  list_ = pack(glyphs, std::move(blocks));
}

GlyphList::GlyphList(const std::vector<PlacedGlyph>& glyphs, std::vector<shape::UprightBlock> blocks,
                     GlyphSummary& summary) {
  if (glyphs.empty()) {
    summary = glyph_digest_and_extent({});
    return;
  }
  list_ = pack(glyphs, std::move(blocks), &summary);
}

GlyphList::Held& GlyphList::own() {
  if (!list_)
    list_ = pack({}, {});
  else if (list_->shared_elsewhere())
    Held::release(std::exchange(list_, list_->clone()));
  return *list_;
}

GlyphList::Editor::Editor(GlyphList& list) : list_(list) {
  const std::size_t n = list.size();
  glyphs_.reserve(n);
  for (std::size_t i = 0; i < n; ++i) glyphs_.push_back(list.list_->glyph(i));
  if (list.list_) blocks_ = list.list_->blocks();
}

GlyphList::Editor::~Editor() {
  // The list before goes only once the new one holds the faces, so none goes while its glyphs are
  // read.
  Held* const was = list_.list_;
  list_.list_ = pack(glyphs_, std::move(blocks_));
  Held::release(was);
}

GlyphList::Editor GlyphList::edit() { return Editor(*this); }

bool GlyphList::keeps_styles(std::span<const std::uint32_t> styles) const noexcept {
  if (!list_) return true;
  const std::span<const Shared> shared = list_->shared();
  return std::all_of(shared.begin(), shared.end(), [styles](const Shared& s) {
    return (s.style < styles.size() ? styles[s.style] : 0) == s.style;
  });
}

bool GlyphList::rename_styles(std::span<const std::uint32_t> styles) {
  if (!list_) return true;
  const auto renamed = [styles](std::uint32_t s) { return s < styles.size() ? styles[s] : 0; };
  // Renamed one to one, the shared values stay apart exactly where they were, in the same order.
  std::vector<std::uint32_t> from, to;
  for (const Shared& s : list_->shared())
    if (std::find(from.begin(), from.end(), s.style) == from.end()) {
      if (std::find(to.begin(), to.end(), renamed(s.style)) != to.end()) return false;
      from.push_back(s.style);
      to.push_back(renamed(s.style));
    }
  for (Shared& s : own().shared()) s.style = renamed(s.style);
  return true;
}

bool GlyphList::Held::packed_alike(const Held& o) const noexcept {
  const auto finite = [](double v) { return std::isfinite(v); };
  const auto same_bytes = [](auto p, auto q) {
    return p.size() == q.size() && (p.empty() || std::memcmp(p.data(), q.data(), p.size_bytes()) == 0);
  };
  if (steps_from_ != o.steps_from_ || xs_from_ != o.xs_from_ || each_advance_ != o.each_advance_ ||
      double_count_ != o.double_count_ || !same_bytes(glyphs(), o.glyphs()) || !same_bytes(wide(), o.wide()) ||
      shared_count_ != o.shared_count_) {
    return false;
  }
  const std::span<const double> values(advances(), double_count_);
  if (!same_bytes(values, std::span<const double>(o.advances(), o.double_count_))) return false;
  const std::span<const Shared> mine = shared(), theirs = o.shared();
  for (std::size_t i = 0; i < mine.size(); ++i) {
    const Shared& v = mine[i];
    if (!same_values(v, theirs[i]) || !finite(v.y) || !finite(v.sx) || !finite(v.sy)) return false;
  }
  // The advances, then the steps of x (bit patterns, not values), then the x they keep.
  return std::ranges::all_of(values.first(std::min<std::size_t>(steps_from_, values.size())), finite) &&
         std::ranges::all_of(values.subspan(std::min<std::size_t>(xs_from_, values.size())), finite);
}

bool operator==(const GlyphList& a, const GlyphList& b) {
  if (a.list_ == b.list_) return true;
  if (a.size() != b.size()) return false;
  const bool no_blocks = (!a.list_ || a.list_->blocks().empty()) && (!b.list_ || b.list_->blocks().empty());
  if (no_blocks && a.list_ && b.list_ && a.list_->packed_alike(*b.list_)) return true;
  if (no_blocks) return std::equal(a.begin(), a.end(), b.begin(), b.end());
  // Markers compare by value: two lists may count the same markers in another order.
  for (std::size_t i = 0; i < a.size(); ++i) {
    const PlacedGlyph x = a[i];
    PlacedGlyph y = b[i];
    const shape::UprightBlock* bx = a.block_of(x);
    const shape::UprightBlock* by = b.block_of(y);
    if ((bx ? *bx : shape::UprightBlock{}) != (by ? *by : shape::UprightBlock{})) return false;
    y.block = x.block;
    if (!(x == y)) return false;
  }
  return true;
}

ColumnRects::ColumnRects(std::vector<Rect> rects)
    : held_(rects.empty() ? nullptr : std::make_shared<const std::vector<Rect>>(std::move(rects))) {}

const std::vector<Rect>& ColumnRects::none() noexcept {
  static const std::vector<Rect> empty;
  return empty;
}

// The frames of a moved piece once made, one slot per frame (null until its first reading).
struct FrameList::Moved {
  explicit Moved(std::size_t n) : slots(std::make_unique<std::atomic<const FrameText*>[]>(n)), count(n) {}
  Moved(const Moved&) = delete;
  Moved& operator=(const Moved&) = delete;
  ~Moved() {
    for (std::size_t i = 0; i < count; ++i) delete slots[i].load(std::memory_order_relaxed);
  }
  std::unique_ptr<std::atomic<const FrameText*>[]> slots;
  std::size_t count;
};

namespace {

// `frame` with the text before it moved by `shift`.
FrameText moved_frame(const FrameText& frame, const FrameList::Shift& shift) {
  FrameText out = frame;
  if (shift.none()) return out;
  out.lines = LineList::moved(frame.lines, {shift.bytes, shift.paragraphs});
  out.start += shift.bytes;
  out.end += shift.bytes;
  for (PlacedObject& o : out.objects) o.index += shift.objects;
  for (PlacedNote& n : out.notes)
    if (!n.cell) n.index += shift.notes;
  for (table::TableFrag& t : out.tables) t.marker += shift.bytes;
  out.unfinished = detail::moved_unfinished(frame.unfinished, shift);
  return out;
}

FrameList::Shift added(const FrameList::Shift& a, const FrameList::Shift& b) {
  return {a.bytes + b.bytes, a.paragraphs + b.paragraphs, a.objects + b.objects, a.notes + b.notes};
}

}  // namespace

namespace detail {

Unfinished moved_unfinished(const Unfinished& unfinished, const FrameList::Shift& shift) {
  if (!unfinished.held || shift.none()) return unfinished;
  auto out = std::make_shared<UnfinishedFrame>(*unfinished.held);
  out->frame = moved_frame(unfinished.held->frame, shift);
  return {std::move(out)};
}

}  // namespace detail

FrameList::FrameList(std::vector<FrameText> frames) {
  if (frames.empty()) return;
  const std::size_t n = frames.size();
  push({std::make_shared<const std::vector<FrameText>>(std::move(frames)), 0, n, {}, nullptr});
}

std::size_t FrameList::size() const noexcept {
  if (own_) return own_->size();
  return ends_.empty() ? 0 : ends_.back();
}

std::size_t FrameList::piece_of(std::size_t i) const {
  return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
}

const FrameText& FrameList::read(const Piece& piece, std::size_t k) const {
  const FrameText& set = (*piece.block)[piece.from + k];
  if (!piece.moved) return set;
  std::atomic<const FrameText*>& slot = piece.moved->slots[k];
  if (const FrameText* made = slot.load(std::memory_order_acquire)) return *made;
  auto built = std::make_unique<const FrameText>(moved_frame(set, piece.shift));
  const FrameText* expected = nullptr;
  if (slot.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *built.release();
  return *expected;  // another thread's, moved alike
}

const FrameText& FrameList::operator[](std::size_t i) const {
  if (own_) return (*own_)[i];
  const std::size_t k = piece_of(i);
  return read(pieces_[k], i - (k == 0 ? 0 : ends_[k - 1]));
}

const FrameText& FrameList::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("FrameList::at");
  return (*this)[i];
}

const FrameText& FrameList::unmoved(std::size_t i) const {
  if (own_) return (*own_)[i];
  const std::size_t k = piece_of(i);
  const Piece& piece = pieces_[k];
  return (*piece.block)[piece.from + i - (k == 0 ? 0 : ends_[k - 1])];
}

FrameList::Shift FrameList::shift(std::size_t i) const {
  if (own_) return {};
  return pieces_[piece_of(i)].shift;
}

std::vector<FrameText>& FrameList::edit() {
  if (own_ && own_.use_count() == 1) return *own_;
  std::vector<FrameText> frames;
  frames.reserve(size());
  for (const FrameText& f : std::as_const(*this)) frames.push_back(f);
  own_ = std::make_shared<std::vector<FrameText>>(std::move(frames));
  pieces_.clear();
  ends_.clear();
  return *own_;
}

void FrameList::clear() noexcept {
  own_.reset();
  pieces_.clear();
  ends_.clear();
}

void FrameList::push(Piece piece) {
  const std::size_t n = piece.count;
  pieces_.push_back(std::move(piece));
  ends_.push_back((ends_.empty() ? 0 : ends_.back()) + n);
}

bool operator==(const FrameList& a, const FrameList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

void FrameList::Builder::add(FrameText frame) { pending_.push_back(std::move(frame)); }

void FrameList::Builder::take(const FrameList& from, std::size_t first, std::size_t last, Shift shift) {
  last = std::min(last, from.size());
  if (first >= last) return;
  if (from.own_) {
    // A list made its own vector shares it whole (an edit of it copies first).
    const Piece whole{from.own_, 0, from.own_->size(), {}, nullptr};
    FrameList one;
    one.push(whole);
    take(one, first, last, shift);
    return;
  }
  for (std::size_t k = from.piece_of(first); first < last; ++k) {
    const Piece& piece = from.pieces_[k];
    const std::size_t begin = k == 0 ? 0 : from.ends_[k - 1];
    const std::size_t stop = std::min(from.ends_[k], last);
    const Shift moved = added(piece.shift, shift);
    if (stop - first >= kLeast) {
      const std::size_t n = stop - first;
      settle_pending(n);
      out_.push({piece.block, piece.from + first - begin, n, moved, moved.none() ? nullptr : std::make_shared<Moved>(n)});
    } else {
      for (std::size_t i = first; i < stop; ++i)
        pending_.push_back(moved_frame((*piece.block)[piece.from + i - begin], moved));
    }
    first = stop;
  }
}

bool FrameList::Builder::may_stand_alone(std::size_t next) const {
  const std::vector<Piece>& pieces = out_.pieces_;
  const std::size_t k = pieces.size();
  const Piece& last = pieces.back();
  // The piece before them, of 2 kLeast frames or more, stands beside no other short piece.
  if (last.count >= 2 * kLeast && (k < 2 || pieces[k - 2].count >= kLeast)) return true;
  // The piece after them does, being taken now (the piece before them is not short).
  return next >= 2 * kLeast && last.count >= kLeast;
}

void FrameList::Builder::settle_pending(std::size_t next) {
  if (pending_.empty()) return;
  // Too few frames for a piece of their own stand alone beside a long piece that stands beside no
  // other short one: the frames of a few edited between two shared stretches are not copied again
  // at every edit. Otherwise they take the last few of the piece before them along; a long piece
  // beside a short piece before it stays long (or is taken whole). So every short piece but the
  // first has a neighbour of 2 kLeast frames or more of its own, and the pieces stay no more than
  // one per kLeast frames, plus one.
  if (pending_.size() < kLeast && !out_.pieces_.empty() && !may_stand_alone(next)) {
    Piece& last = out_.pieces_.back();
    const std::size_t count = out_.pieces_.size();
    const bool beside_short = count >= 2 && out_.pieces_[count - 2].count < kLeast;
    const std::size_t keep_least = beside_short ? 2 * kLeast : kLeast;
    const std::size_t n = last.count < keep_least + kLeast ? last.count : kLeast;
    std::vector<FrameText> joined;
    joined.reserve(n + pending_.size());
    for (std::size_t k = last.count - n; k < last.count; ++k) joined.push_back(out_.read(last, k));
    joined.insert(joined.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_ = std::move(joined);
    if (n == last.count) {
      out_.pieces_.pop_back();
      out_.ends_.pop_back();
    } else {
      // The piece keeps its first frames, and the frames it made of them.
      Piece kept{last.block, last.from, last.count - n, last.shift, nullptr};
      if (last.moved) {
        kept.moved = std::make_shared<Moved>(kept.count);
        for (std::size_t k = 0; k < kept.count; ++k) {
          kept.moved->slots[k].store(last.moved->slots[k].exchange(nullptr, std::memory_order_acq_rel),
                                     std::memory_order_relaxed);
        }
      }
      last = std::move(kept);
      out_.ends_.back() -= n;
    }
  }
  const std::size_t n = pending_.size();
  out_.push({std::make_shared<const std::vector<FrameText>>(std::move(pending_)), 0, n, {}, nullptr});
  pending_.clear();
}

FrameList FrameList::Builder::finish() {
  settle_pending();
  return std::move(out_);
}

LineList::LineList(std::vector<Line> lines)
    : held_(lines.empty() ? nullptr : std::make_shared<std::vector<Line>>(std::move(lines))) {}

LineList::LineList(const LineList& other) {
  // A copy shares the moved lines when they are made already, and otherwise moves alike.
  if (const Held* m = other.moved_.load(std::memory_order_acquire)) {
    held_ = *m;
  } else {
    held_ = other.held_;
    shift_ = other.shift_;
  }
}

LineList::LineList(LineList&& other) noexcept
    : held_(std::move(other.held_)), shift_(other.shift_), moved_(other.moved_.exchange(nullptr)) {
  other.shift_ = {};
}

LineList& LineList::operator=(const LineList& other) {
  if (this == &other) return *this;
  drop_moved();
  if (const Held* m = other.moved_.load(std::memory_order_acquire)) {
    held_ = *m;
    shift_ = {};
  } else {
    held_ = other.held_;
    shift_ = other.shift_;
  }
  return *this;
}

LineList& LineList::operator=(LineList&& other) noexcept {
  if (this == &other) return *this;
  drop_moved();
  held_ = std::move(other.held_);
  shift_ = other.shift_;
  other.shift_ = {};
  moved_.store(other.moved_.exchange(nullptr), std::memory_order_relaxed);
  return *this;
}

LineList::~LineList() { drop_moved(); }

// Called only where this list is not shared between threads (a change, an assignment, the end), so
// a plain look says whether there is anything to drop.
void LineList::drop_moved() noexcept {
  if (moved_.load(std::memory_order_relaxed)) delete moved_.exchange(nullptr, std::memory_order_acq_rel);
}

LineList LineList::moved(const LineList& lines, Shift shift) {
  LineList out(lines);
  out.shift_.bytes += shift.bytes;
  out.shift_.paragraphs += shift.paragraphs;
  return out;
}

const Line* LineList::data() const {
  if (!held_) return nullptr;
  if (shift_.none()) return held_->data();
  return moved_lines();
}

std::uint64_t LineList::max_end() const {
  if (!held_ || held_->empty()) return 0;
  std::uint64_t most = 0;
  for (const Line& l : *held_) most = std::max(most, l.end);
  // Every end moved alike keeps its order: the real offsets the shift gives are all in range.
  return most + shift_.bytes;
}

const Line* LineList::moved_lines() const {
  if (const Held* m = moved_.load(std::memory_order_acquire)) return (*m)->data();
  auto lines = std::make_shared<std::vector<Line>>(*held_);
  for (Line& l : *lines) {
    l.start += shift_.bytes;
    l.end += shift_.bytes;
    l.paragraph += shift_.paragraphs;
    if (l.drop_cap) l.drop_cap->end += shift_.bytes;
  }
  auto built = std::make_unique<Held>(std::move(lines));
  Held* expected = nullptr;
  if (moved_.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return (*built.release())->data();
  return (*expected)->data();  // another thread's, moved alike
}

std::vector<Line>& LineList::edit() {
  if (!shift_.none() && held_) {
    data();
    held_ = *moved_.load(std::memory_order_acquire);
    shift_ = {};
    drop_moved();
  }
  shift_ = {};
  if (!held_)
    held_ = std::make_shared<std::vector<Line>>();
  else if (held_.use_count() > 1)
    held_ = std::make_shared<std::vector<Line>>(*held_);
  return *held_;
}

void LineList::clear() noexcept {
  drop_moved();
  held_.reset();
  shift_ = {};
}

bool operator==(const LineList& a, const LineList& b) {
  if (a.shares(b)) return true;
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool same_composition(const ComposedRef& a, const ComposedRef& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

namespace table {

bool operator==(const PlacedCell& a, const PlacedCell& b) {
  return a.fill == b.fill && a.fill_tint == b.fill_tint && a.graphic == b.graphic && same_composition(a.text, b.text) &&
         same_text(a.source, b.source) && a.row == b.row && a.col == b.col && a.rect == b.rect &&
         a.origin == b.origin && a.inner == b.inner && a.overset == b.overset && a.repeated == b.repeated;
}

}  // namespace table

bool operator==(const PlacedNote& a, const PlacedNote& b) {
  return a.label == b.label && same_composition(a.composed, b.composed) && same_text(a.source, b.source) &&
         a.key == b.key && a.index == b.index && a.origin == b.origin && a.rect == b.rect &&
         a.column == b.column && a.cell == b.cell;
}

Line::Line() = default;
Line::Line(const Line&) = default;
Line::Line(Line&&) noexcept = default;
Line& Line::operator=(const Line&) = default;
Line& Line::operator=(Line&&) noexcept = default;
Line::~Line() = default;
bool operator==(const Line&, const Line&) = default;

}  // namespace qv::compose
