// Text layout over Dear ImGui's baked fonts (detail/fonts_impl.hpp): the glyph advances and boxes come
// from the atlas; rows, wrapping and elision are done here.
#include "kit/text.hpp"

#define XXH_STATIC_LINKING_ONLY  // the streaming state on the stack
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/utf8.hpp"
#include "kit/detail/fonts_impl.hpp"
#include "kit/detail/unicode.hpp"

namespace qv::ui {

LayoutJob LayoutJob::simple(std::string text, FontId font, Color32 color, float wrap_width) {
  LayoutJob job = single_section(std::move(text), TextFormat::simple(std::move(font), color));
  job.wrap.max_width = wrap_width;
  return job;
}

LayoutJob LayoutJob::simple_singleline(std::string text, FontId font, Color32 color) {
  LayoutJob job = single_section(std::move(text), TextFormat::simple(std::move(font), color));
  job.break_on_newline = false;
  return job;
}

LayoutJob LayoutJob::single_section(std::string text, TextFormat format) {
  LayoutJob job;
  const std::size_t n = text.size();
  job.text = std::move(text);
  job.sections.push_back({0.0f, 0, n, std::move(format)});
  return job;
}

void LayoutJob::append(std::string_view more, float leading_space, TextFormat format) {
  const std::size_t begin = text.size();
  text.append(more);
  sections.push_back({leading_space, begin, text.size(), std::move(format)});
}

std::size_t Galley::glyph_count() const {
  std::size_t n = 0;
  for (const Row& r : rows) n += r.glyphs.size();
  return n;
}

namespace {

// Feeds the bytes of plain values to the hash; floats by their bit patterns, so -0 and 0 differ and
// every NaN pattern is itself (equality then decides, and NaN never equals: such jobs are laid out
// again, which is correct, only slower).
struct Hasher {
  XXH3_state_t* state;
  template <typename T>
  void pod(const T& v) {
    XXH3_64bits_update(state, &v, sizeof v);
  }
  void bytes(std::string_view s) {
    pod(s.size());
    XXH3_64bits_update(state, s.data(), s.size());
  }
  void color(Color32 c) { pod(std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24); }
  void stroke(const Stroke& s) {
    pod(s.width);
    color(s.color);
  }
};

}  // namespace

std::uint64_t layout_job_hash(const LayoutJob& job) {
  XXH3_state_t state;
  XXH3_64bits_reset(&state);
  Hasher h{&state};
  h.bytes(job.text);
  h.pod(job.sections.size());
  for (const LayoutSection& s : job.sections) {
    h.pod(s.leading_space);
    h.pod(s.begin);
    h.pod(s.end);
    const TextFormat& f = s.format;
    h.pod(f.font_id.size);
    h.pod(f.font_id.family.kind);
    h.bytes(f.font_id.family.name);
    h.pod(f.extra_letter_spacing);
    h.pod(f.line_height.has_value());
    h.pod(f.line_height.value_or(0.0f));
    h.color(f.color);
    h.color(f.background);
    h.pod(f.italics);
    h.stroke(f.underline);
    h.stroke(f.strikethrough);
    h.pod(f.valign);
    h.pod(f.variations.size());
    for (const FontVariation& v : f.variations) {
      h.pod(v.tag);
      h.pod(v.value);
    }
  }
  h.pod(job.wrap.max_width);
  h.pod(job.wrap.max_rows);
  h.pod(job.wrap.break_anywhere);
  h.pod(job.wrap.overflow_character.has_value());
  h.pod(job.wrap.overflow_character.value_or(0));
  h.pod(job.first_row_min_height);
  h.pod(job.break_on_newline);
  h.pod(job.halign);
  h.pod(job.justify);
  h.pod(job.round_output_to_gui);
  h.pod(job.paragraph_direction);
  return XXH3_64bits_digest(&state);
}

namespace detail {

std::optional<Rect> glyph_ink(FontsImpl& fonts, const Glyph& g) {
  ImFont* font = fonts.slot_font(g.font_slot);
  const ImFontGlyph* fg = font != nullptr ? FontsImpl::glyph(font, g.chr) : nullptr;
  if (fg == nullptr || !fg->Visible) return std::nullopt;
  const float s = g.font_scale;
  return Rect{{g.pos.x + fg->X0 * s, g.pos.y + fg->Y0 * s}, {g.pos.x + fg->X1 * s, g.pos.y + fg->Y1 * s}};
}

namespace {

// Where a row may end: after a breaking space, and before and after a CJK character (such text has no
// spaces between words). No-break spaces (U+00A0, U+2007, U+202F) hold their neighbours together.
bool is_breaking_space(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x1680 || (c >= 0x2000 && c <= 0x200A && c != 0x2007) || c == 0x205F ||
         c == 0x3000;
}

bool is_cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// A character's place in a row before the rows are positioned: its advance and the font it uses.
struct Item {
  char32_t chr;
  std::uint32_t byte;
  std::uint32_t section;
  float x;        // pen position within its paragraph, leading space included
  float advance;  // the glyph's advance plus letter spacing
  float line_height;
  float ascent;
  FontsImpl::Resolved font;
  bool space;     // a breaking space
  bool cjk;
};

struct Paragraph {
  std::vector<Item> items;
  std::uint32_t section = 0;  // the section that holds its end (the height of an empty row)
  bool ends_with_newline = false;
};

// A section's range held inside the text and moved off the middle of a UTF-8 sequence.
std::size_t char_boundary(std::string_view text, std::size_t i) {
  i = std::min(i, text.size());
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// Cuts the sections' text into paragraphs of items. Bytes outside every section are not laid out.
std::vector<Paragraph> split_paragraphs(FontsImpl& fonts, const LayoutJob& job) {
  std::vector<Paragraph> paragraphs(1);
  const std::string_view text = job.text;
  float x = 0.0f;
  for (std::size_t s = 0; s < job.sections.size(); ++s) {
    const LayoutSection& section = job.sections[s];
    const std::size_t begin = char_boundary(text, section.begin);
    const std::size_t end = char_boundary(text, std::max(section.begin, section.end));
    if (begin >= end) continue;
    const SectionFont sf = section_font(fonts, section.format);
    x += std::max(0.0f, finite_or(section.leading_space, 0.0f));
    paragraphs.back().section = static_cast<std::uint32_t>(s);
    std::size_t pos = begin;
    while (pos < end) {
      const std::size_t at = pos;
      char32_t c = utf8::next_code_point(text.substr(0, end), pos);
      if (c == '\n' || c == '\r') {
        if (job.break_on_newline) {
          if (c == '\r') continue;  // a carriage return takes no room of its own
          Paragraph& p = paragraphs.back();
          p.ends_with_newline = true;
          p.section = static_cast<std::uint32_t>(s);
          paragraphs.emplace_back();
          paragraphs.back().section = static_cast<std::uint32_t>(s);
          x = 0.0f;
          continue;
        }
        c = ' ';
      }
      const float advance = glyph_advance(sf, c);
      paragraphs.back().items.push_back({c, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(s), x,
                                         advance, sf.line_height, sf.ascent, sf.font, is_breaking_space(c),
                                         is_cjk(c)});
      x += advance;
    }
  }
  return paragraphs;
}

// The rows of one paragraph as [begin, end) item ranges, greedy: a row ends at its last break
// opportunity before the first item that passes the width (a space never makes a row pass it), or
// just before that item when there is no such opportunity or breaking anywhere is allowed. Each item
// is visited once.
std::vector<std::pair<std::size_t, std::size_t>> wrap_rows(const Paragraph& p, float max_width, bool anywhere) {
  std::vector<std::pair<std::size_t, std::size_t>> rows;
  const std::vector<Item>& items = p.items;
  std::size_t start = 0;
  std::size_t last_break = 0;  // a row may start here; 0 (= start) means none yet
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (i > start) {
      if (it.cjk || items[i - 1].cjk || items[i - 1].space) last_break = i;
      const float right = it.x + it.advance - (start == 0 ? 0.0f : items[start].x);
      if (!it.space && right > max_width) {
        const std::size_t cut = (!anywhere && last_break > start) ? last_break : i;
        rows.emplace_back(start, cut);
        start = cut;
        last_break = start;
      }
    }
  }
  rows.emplace_back(start, items.size());
  return rows;
}

Glyph to_glyph(const Item& it, float x) {
  Glyph g;
  g.chr = it.chr;
  g.pos = {x, 0.0f};
  g.advance_width = it.advance;
  g.line_height = it.line_height;
  g.ascent = it.ascent;
  g.section_index = it.section;
  g.byte_offset = it.byte;
  g.font_slot = it.font.slot;
  g.font_scale = it.font.scale;
  return g;
}

// Ends the row with the overflow character, taking glyphs off its end until it fits the width.
void elide(FontsImpl& fonts, const LayoutJob& job, Row& row, float max_width) {
  if (!job.wrap.overflow_character) return;
  const char32_t c = *job.wrap.overflow_character;
  std::uint32_t section = 0;
  if (!row.glyphs.empty()) {
    section = row.glyphs.back().section_index;
  }
  SectionFont sf;
  if (section < job.sections.size()) {
    sf = section_font(fonts, job.sections[section].format);
  } else {
    sf = section_font(fonts, TextFormat{});
  }
  const float advance = glyph_advance(sf, c);
  const auto width = [&] {
    return row.glyphs.empty() ? 0.0f : row.glyphs.back().pos.x + row.glyphs.back().advance_width;
  };
  if (std::isfinite(max_width)) {
    while (!row.glyphs.empty() && width() + advance > max_width) row.glyphs.pop_back();
  }
  // A cut that falls after a word leaves no space before the ellipsis: "Styles …" reads as two words.
  const auto is_space = [](char32_t ch) { return ch == U' ' || ch == U'\t' || ch == U'\u00a0' || ch == U'\u3000'; };
  while (!row.glyphs.empty() && is_space(row.glyphs.back().chr)) row.glyphs.pop_back();
  Item it{c, row.glyphs.empty() ? 0u : row.glyphs.back().byte_offset, section, 0.0f, advance, sf.line_height,
          sf.ascent, sf.font, false, false};
  row.glyphs.push_back(to_glyph(it, width()));
}

// Puts each combining mark that takes no room of its own on the glyph it belongs to: the last glyph
// before it that is not a mark (the right-to-left layer hands over each base with its marks after it,
// in display order too). Without a shaping engine nothing else would: the toolkit draws a glyph at its
// pen position, and faces that leave marks to their anchor tables (Noto Sans Arabic's vowel signs
// start at x = 0) would show the mark past the base's end, over its neighbour, or in the space before
// a word's first letter. The mark is centred on its base's ink (on its advance for a base that draws
// nothing) and keeps the height its face gives it unless that runs into the base (a damma over an
// alef, an acute over a capital): then it stands clear of it, above or below by the side it is drawn
// on, and the marks after it on the same side stack beyond it.
template <typename Round>
void place_marks(FontsImpl& fonts, Row& row, const Round& round_px) {
  std::optional<std::size_t> base;
  float above = 0.0f, below = 0.0f;  // how far the base and its marks reach up and down
  for (std::size_t i = 0; i < row.glyphs.size(); ++i) {
    Glyph& g = row.glyphs[i];
    ImFont* font = fonts.slot_font(g.font_slot);
    const ImFontGlyph* fg = font != nullptr ? FontsImpl::glyph(font, g.chr) : nullptr;
    // A mark its face gives an advance of its own (or that it lacks) is set as any other glyph.
    if (!is_combining_mark(g.chr) || fg == nullptr || fg->AdvanceX != 0.0f) {
      base = i;
      if (const auto ink = glyph_ink(fonts, g)) {
        above = ink->min.y;
        below = ink->max.y;
      } else {
        above = below = g.pos.y + g.ascent;
      }
      continue;
    }
    const auto mark = glyph_ink(fonts, g);
    if (!base || !mark) continue;
    const Glyph& b = row.glyphs[*base];
    const auto base_ink = glyph_ink(fonts, b);
    const float centre = base_ink ? (base_ink->min.x + base_ink->max.x) * 0.5f : b.pos.x + b.advance_width * 0.5f;
    float dx = centre - (mark->min.x + mark->max.x) * 0.5f;
    float dy = 0.0f;
    // A pixel of the mark's own size between it and what it stands clear of.
    const float gap = g.font_scale;
    const bool on_top = (mark->min.y + mark->max.y) * 0.5f < g.pos.y + g.ascent;
    if (on_top && mark->max.y > above - gap) {
      dy = above - gap - mark->max.y;
    } else if (!on_top && mark->min.y < below + gap) {
      dy = below + gap - mark->min.y;
    }
    dx = round_px(dx);
    dy = round_px(dy);
    g.pos.x += dx;
    g.pos.y += dy;
    if (on_top) {
      above = std::min(above, mark->min.y + dy);
    } else {
      below = std::max(below, mark->max.y + dy);
    }
  }
}

}  // namespace

SectionFont section_font(FontsImpl& fonts, const TextFormat& f) {
  SectionFont sf;
  sf.font = fonts.resolve(f.font_id);
  const float natural = sf.font.font->FontSize * sf.font.scale;
  sf.line_height = natural;
  if (f.line_height && std::isfinite(*f.line_height) && *f.line_height > 0.0f) sf.line_height = *f.line_height;
  sf.ascent = sf.font.font->Ascent * sf.font.scale;
  sf.letter_spacing = finite_or(f.extra_letter_spacing, 0.0f);
  return sf;
}

float row_width(FontsImpl& fonts, const LayoutJob& job) {
  // split_paragraphs' pen position, item by item, without the items.
  const std::string_view text = job.text;
  float x = 0.0f;
  bool any = false;
  for (const LayoutSection& section : job.sections) {
    const std::size_t begin = char_boundary(text, section.begin);
    const std::size_t end = char_boundary(text, std::max(section.begin, section.end));
    if (begin >= end) continue;
    const SectionFont sf = section_font(fonts, section.format);
    x += std::max(0.0f, finite_or(section.leading_space, 0.0f));
    const std::string_view part = text.substr(0, end);
    for (std::size_t pos = begin; pos < end;) {
      char32_t c = utf8::next_code_point(part, pos);
      if (c == '\n' || c == '\r') {
        if (job.break_on_newline) {
          if (c == '\r') continue;
          return any ? x : 0.0f;  // the first row ends here
        }
        c = ' ';
      }
      x += glyph_advance(sf, c);
      any = true;
    }
  }
  return any ? x : 0.0f;
}

GalleyPtr lay_out(FontsImpl& fonts, LayoutJob job) {
  return std::make_shared<const Galley>(lay_out_value(fonts, std::move(job)));
}

Galley lay_out_value(FontsImpl& fonts, LayoutJob job) {
  Galley out;
  out.font_generation = fonts.generation;
  float max_width = job.wrap.max_width;
  const bool wraps = std::isfinite(max_width);
  if (wraps) max_width = std::max(max_width, 0.0f);

  std::vector<Paragraph> paragraphs = split_paragraphs(fonts, job);
  std::vector<Row>& rows = out.rows;
  const std::size_t max_rows = job.wrap.max_rows;
  if (max_rows == 0) {
    out.elided = !job.text.empty();
  }
  for (std::size_t pi = 0; pi < paragraphs.size() && !out.elided; ++pi) {
    const Paragraph& p = paragraphs[pi];
    const auto ranges = wraps ? wrap_rows(p, max_width, job.wrap.break_anywhere)
                              : std::vector<std::pair<std::size_t, std::size_t>>{{0, p.items.size()}};
    for (std::size_t ri = 0; ri < ranges.size(); ++ri) {
      if (rows.size() == max_rows) {
        out.elided = true;
        break;
      }
      const auto [b, e] = ranges[ri];
      Row row;
      // A paragraph's first row keeps its leading space; wrapped rows start at their first glyph.
      const float origin = (b == 0 || b >= p.items.size()) ? 0.0f : p.items[b].x;
      row.glyphs.reserve(e - b);
      for (std::size_t i = b; i < e; ++i) row.glyphs.push_back(to_glyph(p.items[i], p.items[i].x - origin));
      const bool last_of_paragraph = ri + 1 == ranges.size();
      row.ends_with_newline = last_of_paragraph && p.ends_with_newline;
      // The height of a row without glyphs: its paragraph's section.
      float height = 0.0f;
      for (const Glyph& g : row.glyphs) height = std::max(height, g.line_height);
      if (row.glyphs.empty()) {
        const TextFormat f = p.section < job.sections.size() ? job.sections[p.section].format : TextFormat{};
        height = section_font(fonts, f).line_height;
      }
      row.rect = {{0.0f, 0.0f}, {row.glyphs.empty() ? 0.0f : row.glyphs.back().pos.x + row.glyphs.back().advance_width, height}};
      // Justification: stretch the row's inner spaces when it was wrapped (not the end of a paragraph).
      if (job.justify && wraps && !last_of_paragraph && !row.glyphs.empty()) {
        std::size_t last = row.glyphs.size();
        while (last > 0 && is_breaking_space(row.glyphs[last - 1].chr)) --last;
        std::size_t spaces = 0;
        for (std::size_t i = 0; i < last; ++i) spaces += is_breaking_space(row.glyphs[i].chr);
        const float used = last > 0 ? row.glyphs[last - 1].pos.x + row.glyphs[last - 1].advance_width : 0.0f;
        if (spaces > 0 && used < max_width) {
          const float extra = (max_width - used) / static_cast<float>(spaces);
          float shift = 0.0f;
          for (std::size_t i = 0; i < row.glyphs.size(); ++i) {
            row.glyphs[i].pos.x += shift;
            if (i < last && is_breaking_space(row.glyphs[i].chr)) {
              row.glyphs[i].advance_width += extra;
              shift += extra;
            }
          }
          row.rect.max.x = max_width;
        }
      }
      rows.push_back(std::move(row));
    }
  }
  if (out.elided && !rows.empty()) {
    elide(fonts, job, rows.back(), wraps ? max_width : std::numeric_limits<float>::infinity());
    Row& r = rows.back();
    r.rect.max.x = r.glyphs.empty() ? 0.0f : r.glyphs.back().pos.x + r.glyphs.back().advance_width;
    for (const Glyph& g : r.glyphs) r.rect.max.y = std::max(r.rect.max.y, g.line_height);
  }
  if (rows.empty() && max_rows > 0) {
    // An empty text is one empty row of the first section's font (its height is the text's height).
    Row row;
    const TextFormat f = job.sections.empty() ? TextFormat{} : job.sections.front().format;
    row.rect = {{0, 0}, {0, section_font(fonts, f).line_height}};
    rows.push_back(std::move(row));
  }

  // Stack the rows, place glyphs vertically within them, align horizontally.
  const float ppp = fonts.baked_ppp > 0 ? fonts.baked_ppp : 1.0f;
  const auto round_px = [&](float v) { return job.round_output_to_gui ? std::round(v * ppp) / ppp : v; };
  float y = 0.0f;
  Rect bounds = Rect::nothing();
  Rect mesh = Rect::nothing();
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    Row& row = rows[ri];
    float height = row.rect.height();
    if (ri == 0) height = std::max(height, std::max(0.0f, finite_or(job.first_row_min_height, 0.0f)));
    height = round_px(height);
    const float width = row.rect.width();
    float dx = 0.0f;
    if (job.halign == Align::Center) dx = -width * 0.5f;
    if (job.halign == Align::Max) dx = -width;
    dx = round_px(dx);
    row.rect = {{dx, y}, {dx + width, y + height}};
    for (Glyph& g : row.glyphs) {
      const TextFormat* f = g.section_index < job.sections.size() ? &job.sections[g.section_index].format : nullptr;
      const Align valign = f != nullptr ? f->valign : Align::Max;
      float dy = 0.0f;
      if (valign == Align::Center) dy = (height - g.line_height) * 0.5f;
      if (valign == Align::Max) dy = height - g.line_height;
      g.pos = {g.pos.x + dx, y + round_px(dy)};
    }
    place_marks(fonts, row, round_px);
    for (const Glyph& g : row.glyphs) {
      if (const auto ink = glyph_ink(fonts, g)) mesh = mesh.united(*ink);
    }
    bounds = bounds.united(row.rect);
    y += height;
  }
  out.rect = bounds;
  out.mesh_bounds = mesh;
  out.job = std::move(job);
  return out;
}

}  // namespace detail
}  // namespace qv::ui
