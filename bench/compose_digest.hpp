// A digest of everything a composition placed: every frame's lines with their metrics and glyphs,
// decorations left aside. Two compositions with equal digests set the same glyphs in the same places
// bit for bit, which is how a change meant only to make composing faster is checked.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "compose/composed.hpp"

namespace qv::bench {

class Digest {
 public:
  template <class T>
    requires std::is_arithmetic_v<T>
  void add(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (const unsigned char b : bytes) h_ = (h_ ^ b) * 0x100000001b3ull;
  }
  std::uint64_t value() const { return h_; }

 private:
  std::uint64_t h_ = 0xcbf29ce484222325ull;
};

inline std::uint64_t composition_digest(const compose::ComposedStory& c) {
  Digest d;
  d.add(c.overset.value_or(~std::uint64_t{0}));
  d.add(c.run_styles.size());
  for (const compose::FrameText& f : c.frames) {
    d.add(f.start);
    d.add(f.end);
    d.add(f.depth);
    d.add(f.lines.size());
    d.add(f.decos.size());
    for (const compose::Line& l : f.lines) {
      for (const double v : {l.baseline, l.left, l.right, l.ascent, l.descent, l.leading, l.end_x, l.word_space})
        d.add(v);
      for (const std::uint64_t v : {l.start, l.end, l.paragraph}) d.add(v);
      d.add(l.column);
      for (const bool v : {l.hyphenated, l.first_in_para, l.last_in_para, l.keep_violation}) d.add(v);
      d.add(l.spacing_class);
      d.add(l.drop_cap.has_value());
      d.add(l.glyphs.size());
      for (const compose::PlacedGlyph& g : l.glyphs) {
        for (const double v : {g.x, g.y, g.advance, g.sx, g.sy}) d.add(v);
        d.add(l.byte_of(g));  // the story offset, as glyphs held it when they counted from the story start
        d.add(g.len);
        d.add(g.gid);
        d.add(g.style);
        d.add(reinterpret_cast<std::uintptr_t>(g.face.get()) != 0);
        for (const bool v : {g.visible, g.shaper_flag, g.rtl}) d.add(v);
      }
    }
  }
  return d.value();
}

}  // namespace qv::bench
