// The one file that sees stb_textedit (Dear ImGui's copy, /usr/include/imgui/imstb_textedit.h). Its
// implementation is all static functions over macros, so it is included here a second time, in a
// namespace of its own, over this field's text: imgui_internal.h has already included its declarations
// in ImStb for the toolkit's own field, with 16-bit characters, and its include guard is reset for it.
//
// What stb_textedit walks from the start of the text (a click's place, the rows above the caret for
// Up, Down, Home and End, the page keys) is done here from the blocks instead; stb is given only the
// keys that move by characters and words, the edits, undo and redo and the clipboard's cut and paste,
// none of which reads a row.
#include "kit/widgets/wrapped_field.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "kit/context.hpp"
#include "kit/detail/imgui.hpp"
#include "kit/detail/widget_kit.hpp"
#include "kit/memory.hpp"
#include "kit/rtl.hpp"
#include "kit/text.hpp"

namespace qv::ui {
namespace {

// One block of the text (see the header): its length in characters and bytes with its line feed, and
// its layout once made.
struct Block {
  std::uint32_t chars = 0;
  std::uint32_t bytes = 0;
  bool ends_paragraph = false;  // its last character is a line feed
  bool exact = false;           // laid out at the field's width and font: `height` is its galley's
  float height = 0.0f;
  // Kept while the block is on screen or was lately (see kKeptGalleys); an exact block without one
  // is laid out again when it is shown, to the same height.
  GalleyPtr galley;
  // The byte in the block's text where each of the galley's rows begins.
  std::vector<std::uint32_t> row_begin;
  // Whether its paragraph reads from the right, and then how far right of the field's left edge its
  // galley stands, so that its rows end at the field's right edge, where such a paragraph starts.
  bool from_right = false;
  float dx = 0.0f;
};

struct FieldState;

}  // namespace

namespace wrapped_stb {
#undef INCLUDE_STB_TEXTEDIT_H
#undef STB_TEXTEDIT_STRING
#undef STB_TEXTEDIT_CHARTYPE
#undef STB_TEXTEDIT_GETWIDTH_NEWLINE
#undef STB_TEXTEDIT_UNDOSTATECOUNT
#undef STB_TEXTEDIT_UNDOCHARCOUNT
#define STB_TEXTEDIT_STRING FieldState
#define STB_TEXTEDIT_CHARTYPE char32_t
#define STB_TEXTEDIT_UNDOSTATECOUNT 99
#define STB_TEXTEDIT_UNDOCHARCOUNT 999
#include <imstb_textedit.h>
}  // namespace wrapped_stb

namespace {

// Text laid out beyond the blocks on screen in one frame, so that estimated heights become exact
// while the person reads, without a frame costing more than a few milliseconds.
constexpr std::size_t kBudgetBytes = std::size_t{32} << 10;
// Galleys hold some 50 bytes a character: past this many blocks holding one, those far from the
// screen give theirs up, so a long story read from end to end keeps the rows of a few screens, not
// of the whole story.
constexpr std::size_t kKeptGalleys = 512;
constexpr std::size_t kGalleyMargin = 64;

bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == 0x3000 || c == 0xA0; }

std::size_t utf8_length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

struct FieldState {
  std::uint64_t version = 0;
  bool built = false;
  std::u32string chars;
  std::uint64_t bytes = 0;
  std::vector<Block> blocks;
  // Running sums over the blocks, one more than blocks (valid while !dirty): where each begins in
  // characters, bytes, paragraphs and points from the field's text top.
  std::vector<std::size_t> char_start, byte_start, para;
  std::vector<float> top;
  bool dirty = true;
  std::size_t galleys = 0;  // blocks holding a galley
  // Blocks whose height is still an estimate (counted again with the running sums): once none is, a
  // frame looks for none.
  std::size_t inexact = 0;

  float width = 0.0f;
  FontId font;
  Color32 color;
  std::uint64_t font_generation = 0;
  float line = 14.0f;
  float average = 7.0f;
  Context* ctx = nullptr;

  wrapped_stb::STB_TexteditState stb{};
  // What the frame's edits changed: characters from `edit_lo` on, all but the last `edit_keep`.
  bool edited = false;
  std::size_t edit_lo = 0;
  std::size_t edit_keep = 0;
  bool moved = false;  // the caret moved or the text changed by a key: keep the caret in view

  void refresh() {
    if (!dirty) return;
    const std::size_t n = blocks.size();
    char_start.resize(n + 1);
    byte_start.resize(n + 1);
    para.resize(n + 1);
    top.resize(n + 1);
    char_start[0] = byte_start[0] = para[0] = 0;
    top[0] = 0.0f;
    inexact = 0;
    for (std::size_t i = 0; i < n; ++i) {
      inexact += blocks[i].exact ? 0 : 1;
      char_start[i + 1] = char_start[i] + blocks[i].chars;
      byte_start[i + 1] = byte_start[i] + blocks[i].bytes;
      para[i + 1] = para[i] + (blocks[i].ends_paragraph ? 1 : 0);
      top[i + 1] = top[i] + blocks[i].height;
    }
    dirty = false;
  }

  float estimate(const Block& b) const {
    const float chars = static_cast<float>(b.chars - (b.ends_paragraph ? 1 : 0));
    return line * std::max(1.0f, std::ceil(chars * average / std::max(width, 1.0f)));
  }

  // The blocks of chars [from, to): a line feed ends one, and past kBlockChars one ends after its last
  // space in the second half, or at kBlockChars without one.
  std::vector<Block> split(std::size_t from, std::size_t to) const {
    std::vector<Block> out;
    std::size_t at = from;
    while (at < to) {
      std::size_t end = at;
      const std::size_t limit = std::min(to, at + kBlockChars);
      while (end < limit && chars[end] != U'\n') ++end;
      Block b;
      if (end < limit) {
        ++end;  // with its line feed
        b.ends_paragraph = true;
      } else if (end < to) {
        std::size_t cut = end;
        while (cut > at + kBlockChars / 2 && !is_space(chars[cut - 1])) --cut;
        if (cut > at + kBlockChars / 2) end = cut;
      }
      b.chars = static_cast<std::uint32_t>(end - at);
      for (std::size_t i = at; i < end; ++i) b.bytes += static_cast<std::uint32_t>(utf8_length(chars[i]));
      b.height = estimate(b);
      out.push_back(std::move(b));
      at = end;
    }
    return out;
  }

  void build(std::string_view text) {
    chars.clear();
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) chars.push_back(utf8::next_code_point(text, i));
    bytes = text.size();
    blocks = split(0, chars.size());
    galleys = 0;
    // A text that is empty or ends in a line feed has an empty last paragraph, one row to type in.
    if (blocks.empty() || blocks.back().ends_paragraph) {
      Block b;
      b.height = line;
      blocks.push_back(std::move(b));
    }
    dirty = true;
    built = true;
  }

  std::size_t block_of_char(std::size_t c) {
    refresh();
    const auto it = std::upper_bound(char_start.begin(), char_start.end() - 1, c);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - char_start.begin()) - 1));
  }
  std::size_t block_at_y(float y) {
    refresh();
    const auto it = std::upper_bound(top.begin(), top.end() - 1, y);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - top.begin()) - 1));
  }

  // The block's text as laid out: its characters without the line feed.
  std::string text_of(std::size_t b) {
    refresh();
    std::string out;
    const std::size_t from = char_start[b];
    const std::size_t n = blocks[b].chars - (blocks[b].ends_paragraph ? 1 : 0);
    for (std::size_t i = from; i < from + n; ++i) utf8::append(out, chars[i]);
    return out;
  }

  void lay_out(std::size_t b) {
    Block& block = blocks[b];
    if (!block.galley) ++galleys;
    LayoutJob job = LayoutJob::simple(text_of(b), font, color, std::max(width, 1.0f));
    job.paragraph_direction = ParagraphDirection::first_strong;
    block.galley = rtl::layout_uncached(*ctx, std::move(job));
    block.from_right = false;
    if (block.galley->reordered) {
      const rtl::BidiAnalysis bidi(block.galley->job.text);
      const rtl::BidiAnalysis::Paragraph* para = bidi.paragraph_at(0);
      block.from_right = para != nullptr && para->level % 2 == 1;
    }
    block.dx = block.from_right ? std::max(0.0f, width - block.galley->rect.max.x) : 0.0f;
    block.row_begin.clear();
    std::uint32_t last = 0;
    for (const Row& row : block.galley->rows) {
      std::uint32_t begin = std::numeric_limits<std::uint32_t>::max();
      for (const Glyph& g : row.glyphs) begin = std::min(begin, g.byte_offset);
      if (begin == std::numeric_limits<std::uint32_t>::max() || block.row_begin.empty()) begin = last;
      begin = std::max(begin, last);
      block.row_begin.push_back(begin);
      last = begin;
    }
    if (block.row_begin.empty()) block.row_begin.push_back(0);
    const float h = block.galley->rows.empty() ? line : block.galley->rect.max.y - block.galley->rect.min.y;
    if (h != block.height) dirty = true;
    block.height = std::max(h, line);
    if (!block.exact && inexact > 0) --inexact;
    block.exact = true;
  }

  void drop_galley(std::size_t b) {
    Block& block = blocks[b];
    if (!block.galley) return;
    block.galley.reset();
    block.row_begin.clear();
    --galleys;
  }

  // Bytes into the block's text of its character `k`, and back.
  std::size_t byte_in_block(std::size_t b, std::size_t k) {
    refresh();
    std::size_t out = 0;
    for (std::size_t i = char_start[b]; i < char_start[b] + k; ++i) out += utf8_length(chars[i]);
    return out;
  }
  std::size_t char_in_block(std::size_t b, std::size_t byte) {
    refresh();
    std::size_t k = 0;
    std::size_t at = 0;
    const std::size_t from = char_start[b];
    while (k < blocks[b].chars && at < byte) at += utf8_length(chars[from + k++]);
    return k;
  }
  std::uint64_t byte_of(std::size_t c) {
    const std::size_t b = block_of_char(c);
    return byte_start[b] + byte_in_block(b, std::min<std::size_t>(c - char_start[b], blocks[b].chars));
  }

  // The row of the block's laid-out text that holds byte `byte` (at a wrap, the later row).
  std::size_t row_of(const Block& block, std::size_t byte) const {
    const auto it = std::upper_bound(block.row_begin.begin(), block.row_begin.end(), byte);
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - block.row_begin.begin()) - 1));
  }
  // The row's last byte, excluded: the next row's beginning, or the block text's end.
  std::size_t row_end(const Block& block, std::size_t r) const {
    return r + 1 < block.row_begin.size() ? block.row_begin[r + 1] : block.galley->job.text.size();
  }

  // Where the caret at character `c` stands: block, row, x and the row's top, from the field's origin.
  struct Place {
    std::size_t block = 0;
    std::size_t row = 0;
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
  };
  Place place_of(std::size_t c) {
    c = std::min(c, chars.size());
    std::size_t b = block_of_char(c);
    if (!blocks[b].galley) lay_out(b);
    refresh();
    const Block& block = blocks[b];
    const std::size_t byte = byte_in_block(b, c - char_start[b]);
    const std::size_t r = row_of(block, byte);
    Place p{b, r, 0.0f, top[b], line};
    if (r < block.galley->rows.size()) {
      const Row& row = block.galley->rows[r];
      p.y = top[b] + row.rect.min.y - block.galley->rect.min.y;
      p.height = row.rect.height();
      p.x = caret_x(block, row, byte);
    }
    return p;
  }

  // A glyph reads right to left when its neighbour on the right holds an earlier byte (or its left
  // neighbour a later one).
  static bool right_to_left(const Row& row, std::size_t i) {
    if (i + 1 < row.glyphs.size()) return row.glyphs[i + 1].byte_offset < row.glyphs[i].byte_offset;
    if (i > 0) return row.glyphs[i - 1].byte_offset > row.glyphs[i].byte_offset;
    return false;
  }
  static float caret_x(const Block& block, const Row& row, std::size_t byte) {
    if (row.glyphs.empty()) return block.dx + (block.from_right ? row.rect.max.x : row.rect.min.x);
    std::size_t last = 0;
    for (std::size_t i = 0; i < row.glyphs.size(); ++i) {
      const Glyph& g = row.glyphs[i];
      if (g.byte_offset == byte) return block.dx + (right_to_left(row, i) ? g.pos.x + g.advance_width : g.pos.x);
      if (g.byte_offset > row.glyphs[last].byte_offset) last = i;
    }
    // Past the row's last character: after it, on its reading side.
    const Glyph& g = row.glyphs[last];
    return block.dx + (right_to_left(row, last) ? g.pos.x : g.pos.x + g.advance_width);
  }

  // The character nearest to x in row `r` of block `b`; a row that wraps after a space gives the place
  // before that space for a point past its end, so the caret stays on the row clicked.
  std::size_t char_at(std::size_t b, std::size_t r, float x) {
    if (!blocks[b].galley) lay_out(b);
    const Block& block = blocks[b];
    const std::string& text = block.galley->job.text;
    const std::size_t begin = block.row_begin[std::min(r, block.row_begin.size() - 1)];
    std::size_t end = r < block.row_begin.size() ? row_end(block, r) : text.size();
    const bool wrapped = r + 1 < block.row_begin.size();
    if (wrapped && end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    std::size_t byte = end;
    if (r < block.galley->rows.size()) {
      const Row& row = block.galley->rows[r];
      x -= block.dx;
      float best = std::numeric_limits<float>::infinity();
      for (std::size_t i = 0; i < row.glyphs.size(); ++i) {
        const Glyph& g = row.glyphs[i];
        const bool rtl = right_to_left(row, i);
        const std::size_t after = g.byte_offset + utf8::decode(text, std::min<std::size_t>(g.byte_offset, text.size() - 1)).len;
        const float left = g.pos.x, right = g.pos.x + g.advance_width;
        const std::size_t at_left = rtl ? after : g.byte_offset, at_right = rtl ? g.byte_offset : after;
        for (const auto& [edge, at] : {std::pair{left, at_left}, std::pair{right, at_right}}) {
          const float d = std::abs(edge - x);
          if (d < best) {
            best = d;
            byte = at;
          }
        }
      }
      byte = std::clamp(byte, begin, end);
    }
    return char_start[b] + char_in_block(b, byte);
  }

  std::size_t char_at_point(float x, float y) {
    refresh();
    if (y < 0.0f) return 0;
    if (y >= top.back()) return chars.size();
    const std::size_t b = block_at_y(y);
    if (!blocks[b].galley) lay_out(b);
    refresh();
    const Block& block = blocks[b];
    std::size_t r = 0;
    const float rel = y - top[b] + block.galley->rect.min.y;
    while (r + 1 < block.galley->rows.size() && block.galley->rows[r].rect.max.y <= rel) ++r;
    return char_at(b, r, x);
  }

  // Edits, as stb_textedit makes them: the blocks they reach are cut again, and laid out when shown.
  void note_edit(std::size_t pos, std::size_t removed, std::size_t length_before) {
    const std::size_t keep = length_before - pos - removed;
    if (!edited) {
      edited = true;
      edit_lo = pos;
      edit_keep = keep;
    } else {
      edit_lo = std::min(edit_lo, pos);
      edit_keep = std::min(edit_keep, keep);
    }
  }
  void replace(std::size_t pos, std::size_t removed, const char32_t* text, std::size_t inserted) {
    refresh();
    note_edit(pos, removed, chars.size());
    std::size_t first = block_of_char(pos);
    // An insertion at a block's start after a cut goes with the block before it.
    if (pos == char_start[first] && first > 0 && !blocks[first - 1].ends_paragraph) --first;
    std::size_t last = removed > 0 ? block_of_char(pos + removed - 1) : first;
    last = std::max(last, block_of_char(pos));
    // A paragraph runs on past its block: take the next one in, so that no row ends where the old cut was.
    if (last + 1 < blocks.size()) ++last;
    const std::size_t from = char_start[first];
    const std::size_t to = char_start[last + 1];
    for (std::size_t i = pos; i < pos + removed; ++i) bytes -= utf8_length(chars[i]);
    for (std::size_t i = 0; i < inserted; ++i) bytes += utf8_length(text[i]);
    chars.replace(pos, removed, text, inserted);
    std::vector<Block> made = split(from, to - removed + inserted);
    for (std::size_t b = first; b <= last; ++b) drop_galley(b);
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(first), blocks.begin() + static_cast<std::ptrdiff_t>(last + 1));
    blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(first), made.begin(), made.end());
    if (blocks.empty() || blocks.back().ends_paragraph) {
      Block b;
      b.height = line;
      blocks.push_back(std::move(b));
    }
    dirty = true;
  }
};

}  // namespace

namespace wrapped_stb {

int STB_TEXTEDIT_STRINGLEN(const FieldState* s) { return static_cast<int>(s->chars.size()); }
char32_t STB_TEXTEDIT_GETCHAR(const FieldState* s, int i) { return s->chars[static_cast<std::size_t>(i)]; }
constexpr char32_t STB_TEXTEDIT_NEWLINE = U'\n';
// Rows for stb's own walks, which this field never starts (see the top of the file); kept sound.
float STB_TEXTEDIT_GETWIDTH(FieldState* s, int n, int i) {
  const char32_t c = s->chars[static_cast<std::size_t>(n + i)];
  return c == U'\n' ? -1.0f : s->ctx->fonts().glyph_width(s->font, c);
}
void STB_TEXTEDIT_LAYOUTROW(StbTexteditRow* r, FieldState* s, int n) {
  const FieldState::Place p = s->place_of(static_cast<std::size_t>(n));
  const Block& block = s->blocks[p.block];
  const std::size_t begin = s->char_start[p.block] + s->char_in_block(p.block, block.row_begin[p.row]);
  std::size_t end = s->char_start[p.block] + s->char_in_block(p.block, s->row_end(block, p.row));
  if (p.row + 1 == block.row_begin.size()) end = s->char_start[p.block + 1];
  r->x0 = 0.0f;
  r->x1 = s->width;
  r->baseline_y_delta = p.height;
  r->ymin = 0.0f;
  r->ymax = p.height;
  r->num_chars = static_cast<int>(std::max<std::size_t>(end, begin + 1) - begin);
}
void STB_TEXTEDIT_DELETECHARS(FieldState* s, int pos, int n) {
  s->replace(static_cast<std::size_t>(pos), static_cast<std::size_t>(n), nullptr, 0);
}
bool STB_TEXTEDIT_INSERTCHARS(FieldState* s, int pos, const char32_t* text, int n) {
  s->replace(static_cast<std::size_t>(pos), 0, text, static_cast<std::size_t>(n));
  return true;
}
bool space(char32_t c) { return is_space(c); }
#define STB_TEXTEDIT_IS_SPACE(c) space(c)

#define STB_TEXTEDIT_K_LEFT 0x200000
#define STB_TEXTEDIT_K_RIGHT 0x200001
#define STB_TEXTEDIT_K_UP 0x200002
#define STB_TEXTEDIT_K_DOWN 0x200003
#define STB_TEXTEDIT_K_LINESTART 0x200004
#define STB_TEXTEDIT_K_LINEEND 0x200005
#define STB_TEXTEDIT_K_TEXTSTART 0x200006
#define STB_TEXTEDIT_K_TEXTEND 0x200007
#define STB_TEXTEDIT_K_DELETE 0x200008
#define STB_TEXTEDIT_K_BACKSPACE 0x200009
#define STB_TEXTEDIT_K_UNDO 0x20000A
#define STB_TEXTEDIT_K_REDO 0x20000B
#define STB_TEXTEDIT_K_WORDLEFT 0x20000C
#define STB_TEXTEDIT_K_WORDRIGHT 0x20000D
#define STB_TEXTEDIT_K_PGUP 0x20000E
#define STB_TEXTEDIT_K_PGDOWN 0x20000F
#define STB_TEXTEDIT_K_SHIFT 0x400000
#define STB_TEXTEDIT_KEYTOTEXT(k) ((k) >= 0x200000 ? -1 : (k))
#define STB_TEXTEDIT_memmove std::memmove
#define STB_TEXTEDIT_IMPLEMENTATION
// Its code is stb's, written for C: what it leaves unused (its own click and row walks) or writes in
// C's way is no fault of this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <imstb_textedit.h>
#pragma GCC diagnostic pop

}  // namespace wrapped_stb

namespace {

using wrapped_stb::STB_TexteditState;

bool has_selection(const STB_TexteditState& s) { return s.select_start != s.select_end; }

std::string utf8_of(const std::u32string& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) utf8::append(out, chars[i]);
  return out;
}

// A typed character the field takes, as the toolkit's own field takes them: no control character but
// line feed and tab, and nothing of the private-use area (the toolkit's icons).
bool takes(char32_t c) {
  if (c < 0x20) return c == U'\n' || c == U'\t';
  return c != 0x7F && !(c >= 0xE000 && c <= 0xF8FF);
}

}  // namespace

WrappedFieldResult wrapped_field(Context& ctx, std::string_view id, std::string_view text, std::uint64_t version,
                                 float width, const WrappedFieldOptions& options) {
  WrappedFieldResult result;
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiIO& io = g.IO;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiID field_id = window->GetID(id.data(), id.data() + id.size());
  auto& kept = ctx.memory().get_temp_mut_or_default<std::shared_ptr<FieldState>>(Id::from_name("wrapped_field").with(std::uint64_t{field_id}));
  if (!kept) kept = std::make_shared<FieldState>();
  FieldState& s = *kept;
  s.ctx = &ctx;

  if (!(width > 0.0f)) width = ImGui::GetContentRegionAvail().x;
  // Framed as the toolkit frames its own fields.
  const float pad_x = g.Style.FramePadding.x, pad_y = g.Style.FramePadding.y;
  const float text_width = std::max(1.0f, width - 2 * pad_x);
  const std::uint64_t generation = ctx.fonts().generation();
  const bool relayout = s.width != text_width || !(s.font == options.font) || s.color != options.color ||
                        s.font_generation != generation;
  if (relayout) {
    const float was = s.width;
    s.width = text_width;
    s.font = options.font;
    s.color = options.color;
    s.font_generation = generation;
    s.line = ctx.fonts().row_height(options.font);
    s.average = std::max(1.0f, ctx.fonts().glyph_width(options.font, U'e'));
    s.galleys = 0;
    for (Block& b : s.blocks) {
      b.exact = false;
      b.galley.reset();
      b.row_begin.clear();
      b.height = was > 0.0f ? std::max(s.line, std::round(b.height * was / text_width / s.line) * s.line) : s.estimate(b);
    }
    s.dirty = true;
  }
  if (!s.built || s.version != version) {
    // Not the text this field showed or edited last: shown afresh, and an edit under way lets go.
    s.build(text);
    s.version = version;
    wrapped_stb::stb_textedit_initialize_state(&s.stb, 0);
    if (g.ActiveId == field_id) ImGui::ClearActiveID();
  }
  s.refresh();

  const ImVec2 origin = window->DC.CursorPos;
  // A row to spare under the text, where the caret goes after a last line feed.
  const float height =
      std::max(s.top.back() + s.line, s.line * static_cast<float>(std::max(1, options.min_rows))) + 2 * pad_y;
  const ImRect frame(origin, ImVec2(origin.x + width, origin.y + height));
  ImGui::ItemSize(frame.GetSize());
  const bool visible = ImGui::ItemAdd(frame, field_id);
  const Pos2 text_origin{origin.x + pad_x, origin.y + pad_y};
  result.rect = Rect{{frame.Min.x, frame.Min.y}, {frame.Max.x, frame.Max.y}};
  const bool hovered = ImGui::ItemHoverable(frame, field_id);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);

  const auto at_mouse = [&] { return s.char_at_point(io.MousePos.x - text_origin.x, io.MousePos.y - text_origin.y); };
  STB_TexteditState& st = s.stb;
  s.edited = false;
  s.moved = false;
  const std::size_t chars_before = s.chars.size();
  const std::uint64_t bytes_before = s.bytes;

  if (options.take_keyboard && g.ActiveId != field_id && !ImGui::IsAnyMouseDown()) {
    ImGui::SetActiveID(field_id, window);
    ImGui::SetFocusID(field_id, window);
  }

  // ---- The pointer ----
  if (hovered && io.MouseClicked[0]) {
    if (g.ActiveId != field_id) {
      ImGui::SetActiveID(field_id, window);
      ImGui::SetFocusID(field_id, window);
      ImGui::FocusWindow(window);
    }
    const int at = static_cast<int>(at_mouse());
    if (io.KeyShift) {
      if (!has_selection(st)) st.select_start = st.cursor;
      st.cursor = st.select_end = at;
    } else {
      st.cursor = st.select_start = st.select_end = at;
      if (io.MouseDoubleClicked[0]) {
        wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_WORDLEFT);
        wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_WORDRIGHT | STB_TEXTEDIT_K_SHIFT);
      }
    }
    st.has_preferred_x = 0;
  } else if (g.ActiveId == field_id && io.MouseClicked[0] && !hovered) {
    ImGui::ClearActiveID();
  } else if (g.ActiveId == field_id && io.MouseDown[0] && !io.MouseClicked[0] &&
             (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) && g.ActiveIdIsJustActivated == false) {
    if (st.select_start == st.select_end) st.select_start = st.cursor;
    st.cursor = st.select_end = static_cast<int>(at_mouse());
    st.has_preferred_x = 0;
    // As the toolkit's own field: the view follows the caret, so a drag past the top or bottom edge
    // scrolls on as the pointer moves there, selecting as it goes.
    s.moved = true;
  }

  const bool active = g.ActiveId == field_id;
  if (active) {
    g.ActiveIdUsingNavDirMask |= (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    g.ActiveIdUsingNavInputMask |= (1 << ImGuiNavInput_Cancel);
    g.ActiveIdUsingKeyInputMask |= (ImU64{1} << ImGuiKey_Home) | (ImU64{1} << ImGuiKey_End) |
                                   (ImU64{1} << ImGuiKey_PageUp) | (ImU64{1} << ImGuiKey_PageDown) |
                                   (ImU64{1} << ImGuiKey_Tab);
    g.WantTextInputNextFrame = 1;
    // As the toolkit's own fields do: while no button is held, the items around the field (its
    // window's close button among them) take the pointer, so the first click on one works, rather than
    // only ending the edit.
    g.ActiveIdAllowOverlap = !io.MouseDown[0];

    // ---- The keyboard ----
    const bool osx = io.ConfigMacOSXBehaviors;
    const bool shortcut = osx ? io.KeyMods == ImGuiKeyModFlags_Super : io.KeyMods == ImGuiKeyModFlags_Ctrl;
    const bool shift_only = io.KeyMods == ImGuiKeyModFlags_Shift;
    const bool ctrl_only = io.KeyMods == ImGuiKeyModFlags_Ctrl;
    const bool word_key = osx ? io.KeyAlt : io.KeyCtrl;
    const bool ends_key = osx && io.KeySuper && !io.KeyCtrl && !io.KeyAlt;
    const bool ro = options.read_only;
    const int shift = io.KeyShift ? STB_TEXTEDIT_K_SHIFT : 0;
    const auto key = [&](int k) {
      wrapped_stb::stb_textedit_key(&s, &st, k | shift);
      s.moved = true;
    };
    // Moves by rows: from the caret's place to the row `rows` away (or `dy` points away), at the
    // column the caret kept.
    const auto move_to = [&](std::size_t c) {
      if (shift) {
        if (!has_selection(st)) st.select_start = st.cursor;
        st.cursor = st.select_end = static_cast<int>(c);
      } else {
        st.cursor = st.select_start = st.select_end = static_cast<int>(c);
      }
      s.moved = true;
    };
    const auto vertical = [&](float dy_rows, float dy_points) {
      const FieldState::Place p = s.place_of(static_cast<std::size_t>(st.cursor));
      if (!st.has_preferred_x) {
        st.preferred_x = p.x;
        st.has_preferred_x = 1;
      }
      const float keep_x = st.preferred_x;
      float y = p.y + p.height * 0.5f + dy_rows * p.height + dy_points;
      std::size_t c;
      if (y < 0.0f) {
        c = s.char_at(0, 0, keep_x);
        if (dy_points == 0.0f && p.block == 0 && p.row == 0) c = 0;
      } else {
        s.refresh();
        c = y >= s.top.back() ? s.chars.size() : s.char_at_point(keep_x, y);
      }
      move_to(c);
      st.has_preferred_x = 1;
      st.preferred_x = keep_x;
    };
    const auto row_end_char = [&](const FieldState::Place& p) {
      const Block& block = s.blocks[p.block];
      std::size_t end = s.row_end(block, p.row);
      const bool wrapped = p.row + 1 < block.row_begin.size();
      const std::string& t = block.galley->job.text;
      if (wrapped && end > block.row_begin[p.row] && (t[end - 1] == ' ' || t[end - 1] == '\t')) --end;
      return s.char_start[p.block] + s.char_in_block(p.block, end);
    };
    const bool has_sel = has_selection(st);
    if (ImGui::IsKeyPressedMap(ImGuiKey_LeftArrow)) {
      if (ends_key) {
        const FieldState::Place p = s.place_of(static_cast<std::size_t>(st.cursor));
        move_to(s.char_start[p.block] + s.char_in_block(p.block, s.blocks[p.block].row_begin[p.row]));
      } else {
        key(word_key ? STB_TEXTEDIT_K_WORDLEFT : STB_TEXTEDIT_K_LEFT);
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_RightArrow)) {
      if (ends_key) {
        move_to(row_end_char(s.place_of(static_cast<std::size_t>(st.cursor))));
      } else {
        key(word_key ? STB_TEXTEDIT_K_WORDRIGHT : STB_TEXTEDIT_K_RIGHT);
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_UpArrow)) {
      if (io.KeyCtrl) {
        ImGui::SetScrollY(window, std::max(window->Scroll.y - s.line, 0.0f));
      } else if (ends_key) {
        move_to(0);
      } else {
        vertical(-1.0f, 0.0f);
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_DownArrow)) {
      if (io.KeyCtrl) {
        ImGui::SetScrollY(window, std::min(window->Scroll.y + s.line, ImGui::GetScrollMaxY()));
      } else if (ends_key) {
        move_to(s.chars.size());
      } else {
        vertical(1.0f, 0.0f);
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_PageUp)) {
      vertical(0.0f, -(window->InnerRect.GetHeight() - s.line));
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_PageDown)) {
      vertical(0.0f, window->InnerRect.GetHeight() - s.line);
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Home)) {
      if (io.KeyCtrl) {
        key(STB_TEXTEDIT_K_TEXTSTART);
      } else {
        const FieldState::Place p = s.place_of(static_cast<std::size_t>(st.cursor));
        move_to(s.char_start[p.block] + s.char_in_block(p.block, s.blocks[p.block].row_begin[p.row]));
        st.has_preferred_x = 0;
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_End)) {
      if (io.KeyCtrl) {
        key(STB_TEXTEDIT_K_TEXTEND);
      } else {
        move_to(row_end_char(s.place_of(static_cast<std::size_t>(st.cursor))));
        st.has_preferred_x = 0;
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Delete) && !ro && !(shift_only && has_sel)) {
      if (!has_sel && word_key) key(STB_TEXTEDIT_K_WORDRIGHT | STB_TEXTEDIT_K_SHIFT);
      wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_DELETE);
      s.moved = true;
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Backspace) && !ro) {
      if (!has_sel) {
        if (word_key) {
          wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_WORDLEFT | STB_TEXTEDIT_K_SHIFT);
        } else if (osx && io.KeySuper && !io.KeyAlt && !io.KeyCtrl) {
          const FieldState::Place p = s.place_of(static_cast<std::size_t>(st.cursor));
          st.select_start = st.cursor;
          st.cursor = st.select_end =
              static_cast<int>(s.char_start[p.block] + s.char_in_block(p.block, s.blocks[p.block].row_begin[p.row]));
        }
      }
      wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_BACKSPACE);
      s.moved = true;
    } else if ((ImGui::IsKeyPressedMap(ImGuiKey_Enter) || ImGui::IsKeyPressedMap(ImGuiKey_KeyPadEnter))) {
      if (io.KeyCtrl) {
        ImGui::ClearActiveID();
      } else if (!ro) {
        wrapped_stb::stb_textedit_key(&s, &st, '\n');
        s.moved = true;
      }
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Tab) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !ro) {
      wrapped_stb::stb_textedit_key(&s, &st, '\t');
      s.moved = true;
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Escape)) {
      ImGui::ClearActiveID();
    } else if (shortcut && ImGui::IsKeyPressedMap(ImGuiKey_A)) {
      st.select_start = 0;
      st.cursor = st.select_end = static_cast<int>(s.chars.size());
      st.has_preferred_x = 0;
    } else if (((shortcut && ImGui::IsKeyPressedMap(ImGuiKey_Z)) && !ro)) {
      wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_UNDO);
      s.moved = true;
    } else if (((shortcut && options.ctrl_y_redoes && ImGui::IsKeyPressedMap(ImGuiKey_Y)) ||
                (io.KeyMods == ((osx ? ImGuiKeyModFlags_Super : ImGuiKeyModFlags_Ctrl) | ImGuiKeyModFlags_Shift) &&
                 ImGui::IsKeyPressedMap(ImGuiKey_Z))) &&
               !ro) {
      wrapped_stb::stb_textedit_key(&s, &st, STB_TEXTEDIT_K_REDO);
      s.moved = true;
    }
    const bool cut = ((shortcut && ImGui::IsKeyPressedMap(ImGuiKey_X)) || (shift_only && ImGui::IsKeyPressedMap(ImGuiKey_Delete))) && !ro;
    const bool copy = (shortcut && ImGui::IsKeyPressedMap(ImGuiKey_C)) || (ctrl_only && ImGui::IsKeyPressedMap(ImGuiKey_Insert));
    const bool paste = ((shortcut && ImGui::IsKeyPressedMap(ImGuiKey_V)) || (shift_only && ImGui::IsKeyPressedMap(ImGuiKey_Insert))) && !ro;
    if ((cut || copy) && has_selection(st)) {
      const auto lo = static_cast<std::size_t>(std::min(st.select_start, st.select_end));
      const auto hi = static_cast<std::size_t>(std::max(st.select_start, st.select_end));
      ImGui::SetClipboardText(utf8_of(s.chars, lo, hi).c_str());
      if (cut) {
        wrapped_stb::stb_textedit_cut(&s, &st);
        s.moved = true;
      }
    }
    if (paste) {
      if (const char* clip = ImGui::GetClipboardText()) {
        const std::string_view from(clip);
        std::u32string pasted;
        for (std::size_t i = 0; i < from.size();) {
          const char32_t c = utf8::next_code_point(from, i);
          // What the field could not hold or give back to the story unchanged stays out.
          if (c != 0 && c <= 0xFFFF && (c >= 0x20 || c == U'\n' || c == U'\t')) pasted.push_back(c);
        }
        if (!pasted.empty()) {
          wrapped_stb::stb_textedit_paste(&s, &st, pasted.data(), static_cast<int>(pasted.size()));
          s.moved = true;
        }
      }
    }
    // Typed characters (dead keys and input methods give theirs here too); none with Ctrl held but for
    // AltGr, which some keyboards type with.
    const bool ignore_chars = (io.KeyCtrl && !io.KeyAlt) || (osx && io.KeySuper);
    if (!ignore_chars && !ro) {
      for (const ImWchar c : io.InputQueueCharacters) {
        if (c == '\t' || !takes(c)) continue;  // a tab is the Tab key's, above
        wrapped_stb::stb_textedit_key(&s, &st, static_cast<int>(c));
        s.moved = true;
      }
    }
    io.InputQueueCharacters.resize(0);
  }
  result.active = g.ActiveId == field_id;

  // ---- The frame's edit ----
  if (s.edited) {
    const std::size_t hi_new = s.chars.size() - s.edit_keep;
    const std::size_t lo = std::min(s.edit_lo, hi_new);
    const std::uint64_t start = s.byte_of(lo);
    const std::uint64_t end_new = s.byte_of(hi_new);
    const std::uint64_t end_old = bytes_before - (s.bytes - end_new);
    FieldEdit edit{start, end_old, utf8_of(s.chars, lo, hi_new)};
    if (edit.start != edit.end || !edit.text.empty()) result.edit = std::move(edit);
  }
  (void)chars_before;
  s.refresh();

  // ---- Layout of what is on screen ----
  const float view_top = window->ClipRect.Min.y - text_origin.y;
  const float view_bottom = window->ClipRect.Max.y - text_origin.y;
  std::size_t first = 0, last = 0;
  for (int pass = 0; pass < 4; ++pass) {
    s.refresh();
    first = s.block_at_y(std::max(0.0f, view_top));
    last = first;
    bool laid = false;
    while (last < s.blocks.size() && s.top[last] < view_bottom) {
      if (!s.blocks[last].galley) {
        s.lay_out(last);
        laid = true;
      }
      ++last;
    }
    if (!laid) break;
  }
  s.refresh();

  // Keep the caret in view after a key moved it or changed the text.
  if (result.active && s.moved) {
    const FieldState::Place p = s.place_of(static_cast<std::size_t>(st.cursor));
    s.refresh();
    const float caret_top = text_origin.y + p.y, caret_bottom = caret_top + p.height;
    if (caret_top < window->ClipRect.Min.y) {
      ImGui::SetScrollY(window, std::max(0.0f, window->Scroll.y - (window->ClipRect.Min.y - caret_top)));
    } else if (caret_bottom > window->ClipRect.Max.y) {
      ImGui::SetScrollY(window, window->Scroll.y + (caret_bottom - window->ClipRect.Max.y));
    }
  }

  // ---- Drawing ----
  ImDrawList* draw = window->DrawList;
  {
    const ImVec2 lo(frame.Min.x, std::max(frame.Min.y, window->ClipRect.Min.y - 1));
    const ImVec2 hi(frame.Max.x, std::min(frame.Max.y, window->ClipRect.Max.y + 1));
    if (hi.y > lo.y) ImGui::RenderFrame(lo, hi, ImGui::GetColorU32(ImGuiCol_FrameBg), true, g.Style.FrameRounding);
  }
  const std::size_t sel_lo = static_cast<std::size_t>(std::min(st.select_start, st.select_end));
  const std::size_t sel_hi = static_cast<std::size_t>(std::max(st.select_start, st.select_end));
  const bool show_selection = result.active && sel_lo != sel_hi;
  if (visible) {
    detail::WidgetPainter painter(ctx);
    for (std::size_t b = first; b < last && b < s.blocks.size(); ++b) {
      const Block& block = s.blocks[b];
      if (!block.galley) continue;
      const Pos2 at{text_origin.x + block.dx, text_origin.y + s.top[b]};
      const Pos2 galley_at{at.x, at.y};
      if (show_selection && sel_lo < s.char_start[b + 1] && sel_hi > s.char_start[b]) {
        const std::size_t from = s.byte_in_block(b, std::max(sel_lo, s.char_start[b]) - s.char_start[b]);
        const std::size_t to = s.byte_in_block(b, std::min(sel_hi, s.char_start[b + 1]) - s.char_start[b]);
        const ImU32 fill = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
        for (const Row& row : block.galley->rows) {
          for (const Glyph& gl : row.glyphs) {
            if (gl.byte_offset < from || gl.byte_offset >= to) continue;
            const float y0 = at.y + row.rect.min.y - block.galley->rect.min.y;
            draw->AddRectFilled(ImVec2(at.x + gl.pos.x, y0), ImVec2(at.x + gl.pos.x + gl.advance_width, y0 + row.rect.height()), fill);
          }
          // A selected line feed shows as a narrow box after its row.
          if (&row == &block.galley->rows.back() && block.ends_paragraph && sel_hi >= s.char_start[b + 1]) {
            const float y0 = at.y + row.rect.min.y - block.galley->rect.min.y;
            const float x0 = block.from_right ? at.x + row.rect.min.x - s.average * 0.5f : at.x + row.rect.max.x;
            draw->AddRectFilled(ImVec2(x0, y0), ImVec2(x0 + s.average * 0.5f, y0 + row.rect.height()), fill);
          }
        }
      }
      // Drawn from the galley's own origin, where its glyphs' places are measured from.
      painter->galley({galley_at.x, galley_at.y - block.galley->rect.min.y}, block.galley, s.color);
      if (b == 0 || s.blocks[b - 1].ends_paragraph) {
        float baseline = at.y + s.line * 0.8f;
        if (!block.galley->rows.empty() && !block.galley->rows.front().glyphs.empty()) {
          const Glyph& gl = block.galley->rows.front().glyphs.front();
          baseline = at.y + gl.pos.y - block.galley->rect.min.y + gl.ascent;
        }
        result.paragraphs.push_back({s.para[b], baseline});
      }
    }
    if (result.active) {
      const FieldState::Place p = s.place_of(static_cast<std::size_t>(st.cursor));
      const ImVec2 top_at(text_origin.x + p.x, text_origin.y + p.y);
      draw->AddLine(top_at, ImVec2(top_at.x, top_at.y + p.height - 1), ImGui::GetColorU32(ImGuiCol_Text));
      g.PlatformImePos = ImVec2(top_at.x - 1.0f, top_at.y);
    }
  }

  // ---- Heights made exact beyond the screen, within the frame's budget ----
  s.refresh();
  const float anchor_before = s.top[first];
  std::size_t budget = s.inexact > 0 ? kBudgetBytes : 0;
  for (std::size_t b = last; b < s.blocks.size() && budget > 0; ++b) {
    if (s.blocks[b].exact) continue;
    budget -= std::min<std::size_t>(budget, s.blocks[b].bytes + 64);
    s.lay_out(b);
    s.drop_galley(b);  // only its height was wanted
  }
  for (std::size_t b = first; b-- > 0 && budget > 0;) {
    if (s.blocks[b].exact) continue;
    budget -= std::min<std::size_t>(budget, s.blocks[b].bytes + 64);
    s.lay_out(b);
    s.drop_galley(b);
  }
  // A walk over every block, but one that leaves some kKeptGalleys - 2 * kGalleyMargin blocks to lay out
  // before the next: its cost is spread over those layouts.
  if (s.galleys > kKeptGalleys) {
    const std::size_t caret = s.block_of_char(static_cast<std::size_t>(std::max(0, st.cursor)));
    for (std::size_t b = 0; b < s.blocks.size(); ++b) {
      const bool near = b + kGalleyMargin >= first && b < last + kGalleyMargin;
      if (!near && b != caret) s.drop_galley(b);
    }
  }
  s.refresh();
  // Blocks above the screen that changed height move what is shown: the scroll follows them.
  if (s.top[first] != anchor_before && window->Scroll.y > 0.0f) {
    ImGui::SetScrollY(window, std::max(0.0f, window->Scroll.y + s.top[first] - anchor_before));
  }
  return result;
}

}  // namespace qv::ui

// The keys and the string type above are this file's own: a source built after it in one unit sees
// none of them.
#undef STB_TEXTEDIT_STRING
#undef STB_TEXTEDIT_CHARTYPE
#undef STB_TEXTEDIT_UNDOSTATECOUNT
#undef STB_TEXTEDIT_UNDOCHARCOUNT
#undef STB_TEXTEDIT_IS_SPACE
#undef STB_TEXTEDIT_K_LEFT
#undef STB_TEXTEDIT_K_RIGHT
#undef STB_TEXTEDIT_K_UP
#undef STB_TEXTEDIT_K_DOWN
#undef STB_TEXTEDIT_K_LINESTART
#undef STB_TEXTEDIT_K_LINEEND
#undef STB_TEXTEDIT_K_TEXTSTART
#undef STB_TEXTEDIT_K_TEXTEND
#undef STB_TEXTEDIT_K_DELETE
#undef STB_TEXTEDIT_K_BACKSPACE
#undef STB_TEXTEDIT_K_UNDO
#undef STB_TEXTEDIT_K_REDO
#undef STB_TEXTEDIT_K_WORDLEFT
#undef STB_TEXTEDIT_K_WORDRIGHT
#undef STB_TEXTEDIT_K_PGUP
#undef STB_TEXTEDIT_K_PGDOWN
#undef STB_TEXTEDIT_K_SHIFT
#undef STB_TEXTEDIT_KEYTOTEXT
#undef STB_TEXTEDIT_memmove
#undef STB_TEXTEDIT_IMPLEMENTATION
