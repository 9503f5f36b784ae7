// Bidirectional resolution on ICU's ubidi. Findings about ICU that shape this file:
// - ubidi_setPara keeps a pointer to the text, so the UTF-16 copy lives in the engine beside it.
// - A paragraph separator inside the text (U+2029, a line feed, U+001C to U+001E) makes ICU split the
//   text into several paragraphs, and ubidi_setLine refuses a range that crosses one of them: such a
//   line falls back to the paragraph's levels without rule L1.
// - ubidi_reorderVisual accepts levels up to UBIDI_MAX_EXPLICIT_LEVEL + 1 only.
#include "compose/bidi.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/utf8.hpp"

namespace qv::bidi {

namespace {

struct Closer {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, Closer>;

}  // namespace

struct Paragraph::Engine {
  std::u16string text;
  std::vector<UBiDiLevel> levels;  // explicit levels per unit, empty without embeddings
  BidiPtr para;
};

Paragraph::Paragraph() = default;
Paragraph::~Paragraph() = default;
Paragraph::Paragraph(Paragraph&&) noexcept = default;
Paragraph& Paragraph::operator=(Paragraph&&) noexcept = default;

bool is_strong_rtl(char32_t c) {
  if (c < 0x0590) return false;  // no character below the Hebrew block is R or AL
  const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
  return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool is_rtl_char(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_RIGHT_TO_LEFT_ISOLATE:
      return true;
    default:
      return false;
  }
}

bool removed_by_x9(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_BOUNDARY_NEUTRAL:
      return true;
    default:
      return false;
  }
}

namespace {

// Whether each ASCII character is a right-to-left one, asked of ICU once: none is, but the answer
// comes from the same question as for every other character.
bool ascii_rtl(std::uint8_t b) {
  static const std::array<bool, 128> table = [] {
    std::array<bool, 128> t{};
    for (char32_t c = 0; c < 128; ++c) t[c] = is_rtl_char(c);
    return t;
  }();
  return table[b];
}

// Whether any ASCII character is a right-to-left one (none is): where none is, a stretch of ASCII
// bytes is passed over eight at a time when only the characters beyond ASCII are noted.
bool any_ascii_rtl() {
  static const bool any = [] {
    for (std::uint8_t b = 0; b < 128; ++b)
      if (ascii_rtl(b)) return true;
    return false;
  }();
  return any;
}

}  // namespace

void Paragraph::resolve(std::string_view text, std::size_t start, std::size_t end, bool rtl,
                        std::span<const Embedding> embeddings) {
  end = std::min(end, text.size());
  start = std::min(start, end);
  start_ = start;
  base_ = rtl ? 1 : 0;
  mixed_ = false;
  // The embeddings that hold text of the paragraph.
  bool any_embedding = false;
  for (const Embedding& e : embeddings) any_embedding = any_embedding || (e.start < end && e.end > start && e.start < e.end);
  if (engine_) {
    engine_->para.reset();
    engine_->text.clear();
  }
  // One pass over the text finds whether any character is right to left and notes where each one
  // beyond ASCII lies (an ASCII byte is one unit and no right-to-left character, so only the others
  // are decoded and asked for their direction). A paragraph left to right throughout keeps those
  // notes as its index while they are few, as in text of ASCII but for some marks; any other keeps
  // the index of every byte.
  const std::size_t bytes = end - start;
  byte_index_.clear();
  wide_.clear();
  bool noting = !rtl && !any_embedding;
  // Once the paragraph turns out to need the index of every byte: that of the bytes before `upto`,
  // from the notes taken so far (every byte between two noted characters is ASCII).
  const auto index_from_notes = [&](std::size_t upto) {
    byte_index_.resize(bytes + 1);
    std::uint32_t* const index_at = byte_index_.data();
    std::size_t b = 0;
    std::uint32_t unit = 0;
    for (const Wide& w : wide_) {
      for (; b < w.start; ++b) index_at[b] = unit++;
      for (; b < w.end; ++b) index_at[b] = w.index;
      unit = w.next;
    }
    for (; b < upto; ++b) index_at[b] = unit++;
    wide_.clear();
  };
  if (!noting) byte_index_.resize(bytes + 1);
  std::uint32_t index = 0;
  bool any_rtl = false;
  const bool skip_ascii = !any_ascii_rtl();
  for (std::size_t pos = start; pos < end;) {
    if (noting && skip_ascii) {
      std::size_t ascii = 0;
      while (pos + ascii + 8 <= end) {
        std::uint64_t eight;
        std::memcpy(&eight, text.data() + pos + ascii, 8);
        if ((eight & 0x8080808080808080ull) != 0) break;
        ascii += 8;
      }
      pos += ascii;
      index += static_cast<std::uint32_t>(ascii);
      if (pos >= end) break;
    }
    const std::size_t at = pos;
    const char32_t c = utf8::next_code_point(text, pos);
    if (c < 0x80) {
      any_rtl = any_rtl || ascii_rtl(static_cast<std::uint8_t>(c));
      if (!noting) byte_index_[at - start] = index;
      ++index;
      continue;
    }
    const std::uint32_t next = index + (c >= 0x10000 ? 2 : 1);
    if (noting && wide_.size() >= bytes / 8) {
      index_from_notes(at - start);
      noting = false;
    }
    if (noting) {
      wide_.push_back({static_cast<std::uint32_t>(at - start), static_cast<std::uint32_t>(pos - start), index, next});
    } else {
      for (std::size_t b = at; b < pos; ++b) byte_index_[b - start] = index;
    }
    index = next;
    any_rtl = any_rtl || is_rtl_char(c);
  }
  length_ = index;
  sparse_ = noting && !any_rtl;
  // A paragraph left to right throughout needs no UTF-16 text: every level is the base level.
  if (sparse_) {
    if (wide_.capacity() > 2 * wide_.size()) wide_.shrink_to_fit();
    return;
  }
  if (noting) index_from_notes(bytes);  // right to left after all
  byte_index_[bytes] = index;
  if (!any_rtl && !rtl && !any_embedding) return;

  if (!engine_) engine_ = std::make_unique<Engine>();
  std::u16string& units = engine_->text;
  units.reserve(index);
  for (std::size_t pos = start; pos < end;) {
    utf8::append_utf16(units, utf8::next_code_point(text, pos));
  }

  UErrorCode err = U_ZERO_ERROR;
  BidiPtr para(ubidi_openSized(static_cast<std::int32_t>(engine_->text.size()), 0, &err));
  if (U_FAILURE(err) || !para) return;
  // ubidi_setPara keeps the levels as it keeps the text: they live in the engine too.
  std::vector<UBiDiLevel>& levels = engine_->levels;
  levels.clear();
  if (any_embedding) {
    levels.assign(engine_->text.size(), base_);
    const auto odd = static_cast<UBiDiLevel>(base_ + 1 + (base_ & 1));
    const auto even = static_cast<UBiDiLevel>(base_ + 2 - (base_ & 1));
    for (const Embedding& e : embeddings) {
      const std::size_t a = index_of(std::max(e.start, start)), b = index_of(std::min(e.end, end));
      if (a == npos || b == npos) continue;
      for (std::size_t i = a; i < b && i < levels.size(); ++i) levels[i] = e.rtl ? odd : even;
    }
  }
  ubidi_setPara(para.get(), reinterpret_cast<const UChar*>(engine_->text.data()),
                static_cast<std::int32_t>(engine_->text.size()), base_, levels.empty() ? nullptr : levels.data(), &err);
  if (U_FAILURE(err)) return;
  engine_->para = std::move(para);
  mixed_ = any_rtl || any_embedding;
}

std::size_t Paragraph::index_of(std::size_t byte) const {
  if (byte < start_) return npos;
  const std::size_t rel = byte - start_;
  if (sparse_) {
    // The last character beyond ASCII that starts at or before the byte.
    const auto after = std::upper_bound(wide_.begin(), wide_.end(), rel,
                                        [](std::size_t r, const Wide& w) { return r < w.start; });
    if (after == wide_.begin()) return std::min(rel, length_);
    const Wide& w = *std::prev(after);
    if (rel < w.end) return w.index;
    return std::min<std::size_t>(w.next + (rel - w.end), length_);
  }
  if (rel >= byte_index_.size()) return byte_index_.empty() ? 0 : byte_index_.back();
  return byte_index_[rel];
}

std::vector<std::uint8_t> Paragraph::line_levels(std::size_t from, std::size_t to) const {
  const std::size_t length = length_;
  std::size_t a = index_of(from), b = index_of(to);
  if (a == npos) a = 0;
  if (b == npos) b = 0;
  b = std::min(b, length);
  a = std::min(a, b);
  std::vector<std::uint8_t> out(b - a, base_);
  if (!engine_ || !engine_->para || a == b) return out;

  UErrorCode err = U_ZERO_ERROR;
  BidiPtr line(ubidi_openSized(static_cast<std::int32_t>(b - a), 0, &err));
  if (U_SUCCESS(err) && line) {
    ubidi_setLine(engine_->para.get(), static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), line.get(), &err);
    if (U_SUCCESS(err)) {
      const UBiDiLevel* levels = ubidi_getLevels(line.get(), &err);
      if (U_SUCCESS(err) && levels) {
        std::copy(levels, levels + (b - a), out.begin());
        return out;
      }
    }
  }
  err = U_ZERO_ERROR;
  const UBiDiLevel* levels = ubidi_getLevels(engine_->para.get(), &err);
  if (U_SUCCESS(err) && levels) std::copy(levels + a, levels + b, out.begin());
  return out;
}

std::vector<std::size_t> visual_order(std::span<const std::uint8_t> levels) {
  std::vector<std::size_t> order(levels.size());
  std::vector<UBiDiLevel> clamped(levels.size());
  bool any_odd = false;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    clamped[i] = std::min<UBiDiLevel>(levels[i], UBIDI_MAX_EXPLICIT_LEVEL + 1);
    any_odd = any_odd || (clamped[i] & 1) != 0 || clamped[i] > 1;
    order[i] = i;
  }
  if (!any_odd || levels.empty()) return order;
  std::vector<std::int32_t> map(levels.size());
  ubidi_reorderVisual(clamped.data(), static_cast<std::int32_t>(clamped.size()), map.data());
  for (std::size_t i = 0; i < map.size(); ++i) order[i] = static_cast<std::size_t>(map[i]);
  return order;
}

}  // namespace qv::bidi
