// The file in order: operands and operators as content text (OpText, RunText); boxes and stroke
// reach; blend-mode names; the resources a content names (Resources); the graphics state, the open
// text object and the content stream being written (GState, OpenText, Context, SurfaceState); colour
// spaces, gradient stops and shading dictionaries; placed paths written once as forms; and, in
// qv::pdf, the Surface methods that the writer calls.
#include "pdf/surface.hpp"
#include "pdf/placed.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "pdf/detail/doc_state.hpp"

namespace qv::pdf::detail {
namespace {

// "0", "0.003921569", ... "1": the 256 values of an 8-bit component as operands.
const std::array<std::string, 256>& unit_texts() {
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) t[i] = real_text(float(i) / 255.0f);
    return t;
  }();
  return texts;
}

void operand(std::string& s, float v) { write_real(s, v); }

void unit(std::string& s, std::uint8_t v) {
  if (!s.empty() && is_pdf_regular(static_cast<unsigned char>(s.back()))) s.push_back(' ');
  s += unit_texts()[v];
}

void op(std::string& s, std::string_view name) {
  if (!s.empty() && is_pdf_regular(static_cast<unsigned char>(s.back()))) s.push_back(' ');
  s += name;
  s.push_back('\n');
}

// An operator named by a literal, the kind nearly every operation writes: set out with its line end
// and appended once.
template <std::size_t N>
void op(std::string& s, const char (&name)[N]) {
  char text[N + 1];
  std::size_t n = 0;
  if (!s.empty() && is_pdf_regular(static_cast<unsigned char>(s.back()))) text[n++] = ' ';
  std::memcpy(text + n, name, N - 1);
  n += N - 1;
  text[n++] = '\n';
  s.append(text, n);
}

// One operation's operands and operator set in a buffer and appended once, spaced as the writers
// space them: a token after a regular byte takes a space. Room for six numbers and an operator.
class OpText {
 public:
  explicit OpText(const std::string& s) : spaced_(!s.empty() && is_pdf_regular(static_cast<unsigned char>(s.back()))) {}
  // Where the number's text lies in the buffer.
  struct Written {
    std::size_t at = 0, size = 0;
  };
  Written fixed(std::int64_t units, int decimals) {
    if (spaced_) *p_++ = ' ';
    char* const start = p_;
    p_ = put_fixed(p_, units, decimals);
    spaced_ = true;
    return Written{static_cast<std::size_t>(start - text_), static_cast<std::size_t>(p_ - start)};
  }
  // A number written before, again or negated: the text put_fixed gives the same or negated units.
  void again(Written number, bool negated) {
    const char* from = text_ + number.at;
    std::size_t n = number.size;
    if (spaced_) *p_++ = ' ';
    if (negated) {
      if (*from == '-') {
        ++from;
        --n;
      } else if (!(n == 1 && *from == '0')) {
        *p_++ = '-';
      }
    }
    std::memcpy(p_, from, n);
    p_ += n;
    spaced_ = true;
  }
  template <std::size_t N>
  void op(const char (&name)[N]) {
    static_assert(N <= 4);
    if (spaced_) *p_++ = ' ';
    std::memcpy(p_, name, N - 1);
    p_ += N - 1;
    *p_++ = '\n';
    spaced_ = false;
  }
  void append_to(std::string& s) const { s.append(text_, static_cast<std::size_t>(p_ - text_)); }

 private:
  char text_[6 * (kFixedRoom + 1) + 8];
  char* p_ = text_;
  bool spaced_;
};

// Which bytes are regular (is_pdf_regular), by byte: a load where g++ left the test a call.
constexpr std::array<bool, 256> kRegularByte = [] {
  std::array<bool, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) t[b] = is_pdf_regular(static_cast<unsigned char>(b));
  return t;
}();

// A TJ number at `d`, as put_fixed writes it: a whole number of thousandths of an em below a
// hundred at two decimals (nearly every kern of body text) is set here, without the call, around
// which g++ saved every register of the pen's sums.
[[gnu::always_inline]] inline char* put_tj_number(char* d, std::int64_t units, int decimals) {
  if (decimals == 2 && units % 100 == 0 && units > -10000 && units < 10000) {
    std::int64_t whole = units / 100;
    if (whole < 0) {
      *d++ = '-';
      whole = -whole;
    }
    if (whole >= 10) *d++ = static_cast<char>('0' + whole / 10);
    *d++ = static_cast<char>('0' + whole % 10);
    return d;
  }
  return put_fixed(d, units, decimals);
}

// A run's TJ arrays, set straight into the content: codes escaped for literal strings, the numbers
// between them, "[" and "(" opened as the first byte needs them. The content is kept longer than
// what is written by room for a glyph's worth (room()); pause() cuts it back for other writers and
// resume() goes on at its end. The content's bytes and length are held here while a run writes
// them: read from the string after every byte, as a byte written may alias them, they were a fifth
// of a book's drawing of its glyphs.
class RunText {
 public:
  explicit RunText(std::string& s) : s_(s), d_(s.data()), at_(s.size()), end_(s.size()) {}
  ~RunText() { pause(); }
  RunText(const RunText&) = delete;
  RunText& operator=(const RunText&) = delete;

  // Room for what one glyph or a flush can add: two codes bytes escaped (4 each), "[" "(" ")", a space
  // and a number.
  [[gnu::always_inline]] void room() {
    if (end_ - at_ < kGlyphRoom) grow();
  }
  // Inline: it is asked once or twice for every glyph drawn.
  [[gnu::always_inline]] void code_byte(unsigned char b) {
    if (!in_string_) {
      if (!in_array_) put('[');
      in_array_ = true;
      put('(');
      in_string_ = true;
      string_from_ = at_;
    }
    if (b == '(' || b == ')' || b == '\\') {
      put('\\');
      put(static_cast<char>(b));
    } else if (b == '\r') {
      put('\\');  // a bare carriage return reads as a line feed
      put('r');
    } else if (b == 'm' && at_ - string_from_ >= 8 && std::memcmp(d_ + at_ - 8, "endstrea", 8) == 0) {
      std::memcpy(d_ + at_, "\\155", 4);  // the keyword never stands in a stream's data
      at_ += 4;
    } else {
      put(static_cast<char>(b));
    }
  }
  // A TJ number, spaced from a number before it.
  void number(std::int64_t units, int decimals) {
    close_string();
    if (!in_array_) put('[');
    in_array_ = true;
    if (kRegularByte[static_cast<unsigned char>(d_[at_ - 1])]) d_[at_++] = ' ';
    at_ = static_cast<std::size_t>(put_tj_number(d_ + at_, units, decimals) - d_);
  }
  // Closes the open array, if any, with its operator.
  void flush() {
    room();
    close_string();
    if (!in_array_) return;
    std::memcpy(d_ + at_, "]TJ\n", 4);
    at_ += 4;
    in_array_ = false;
  }
  void pause() {
    if (s_.size() != at_) s_.resize(at_);
    end_ = at_;
  }

  // What the plain letters of a run are drawn from: the run, its text, the font's widths, plain
  // entries and space glyph, and how TJ numbers are owed and written.
  struct Plain {
    const Glyph* glyphs = nullptr;
    std::size_t count = 0;
    const char* text = nullptr;
    std::size_t text_size = 0;
    const float* widths = nullptr;
    const std::uint16_t* plain = nullptr;
    std::size_t plain_size = 0;
    std::uint32_t glyph_count = 0;
    std::uint32_t space_glyph = 0;
    double spacing = 0;
    double least = 0;
    double scale = 0;
    int decimals = 0;
    float size = 0;
  };
  // Draws the plain letters from glyph `i` on, as the run's loop in draw_text draws them one at a
  // time (a cluster of one glyph at its own scale standing for one ASCII byte of the text that is
  // its first text, with a one-byte code: its entry in `plain`), and gives the index of the first
  // glyph that is not one, the pen (`owed` to `hi`, as draw_text keeps it) moved on. Nearly every
  // glyph of a book is one: in a function and a loop of its own, with everything it reads copied into
  // locals first (a byte written may alias what it reads through `r` or the writer), it keeps them in
  // registers, where as one case of draw_text's loop it kept them in memory. The pen comes as four
  // numbers, not one struct: g++ moved a struct's four through vector registers at every glyph.
  [[gnu::noinline]] std::size_t plain_letters(const Plain& r, std::size_t i, double& owed_at, double& pen_at,
                                              double& lo_at, double& hi_at) {
    const Glyph* const glyphs = r.glyphs;
    const std::size_t count = r.count;
    const char* const text = r.text;
    const std::size_t text_size = r.text_size;
    const float* const widths = r.widths;
    const std::uint16_t* const plain = r.plain;
    const std::size_t plain_size = r.plain_size;
    const std::uint32_t glyph_count = r.glyph_count, space_glyph = r.space_glyph;
    const double spacing = r.spacing, least = r.least, scale = r.scale;
    const double size = r.size;
    const int decimals = r.decimals;
    char* d = d_;
    std::size_t at = at_, end = end_, string_from = string_from_;
    bool in_array = in_array_, in_string = in_string_;
    double owed = owed_at, pen = pen_at, lo = lo_at, hi = hi_at;
    for (; i < count; ++i) {
      const Glyph& head = glyphs[i];
      if (!(head.scale == 1.0f && head.rise == 0.0f && head.text_start < text_size && head.text_end == head.text_start + 1 &&
            (i + 1 == count || glyphs[i + 1].text_start != head.text_start ||
             glyphs[i + 1].text_end != head.text_end))) {
        break;
      }
      const std::uint32_t g = head.id < glyph_count ? head.id : 0;
      const std::uint32_t known = g < plain_size ? plain[g] : 0;
      if (!(known != 0 && (known >> 8 & 0x7F) == static_cast<unsigned char>(text[head.text_start]))) break;
      if (end - at < kGlyphRoom) {
        at_ = at;
        grow();
        d = d_;
        end = end_;
      }
      // code_byte
      const unsigned char b = static_cast<unsigned char>(known & 0xFF);
      if (!in_string) {
        if (!in_array) d[at++] = '[';
        in_array = true;
        d[at++] = '(';
        in_string = true;
        string_from = at;
      }
      if (b == '(' || b == ')' || b == '\\') {
        d[at++] = '\\';
        d[at++] = static_cast<char>(b);
      } else if (b == '\r') {
        d[at++] = '\\';
        d[at++] = 'r';
      } else if (b == 'm' && at - string_from >= 8 && std::memcmp(d + at - 8, "endstrea", 8) == 0) {
        std::memcpy(d + at, "\\155", 4);
        at += 4;
      } else {
        d[at++] = static_cast<char>(b);
      }
      // the pen
      const float advance = std::isfinite(head.advance) ? head.advance : 0.0f;
      if (i + 1 < count) {
        owed += double(widths[g]) - double(advance) * 1000.0 + (g == space_glyph ? spacing : 0.0);
        std::int64_t hundredths = 0;
        if (std::abs(owed) >= least && fixed_units(owed * scale, hundredths)) {
          // number
          if (in_string) {
            d[at++] = ')';
            in_string = false;
          }
          if (!in_array) d[at++] = '[';
          in_array = true;
          if (kRegularByte[static_cast<unsigned char>(d[at - 1])]) d[at++] = ' ';
          at = static_cast<std::size_t>(put_tj_number(d + at, hundredths, decimals) - d);
          owed -= double(hundredths) / scale;
        }
      }
      pen += double(advance) * size;
      lo = std::min(lo, pen);
      hi = std::max(hi, pen);
    }
    at_ = at;
    string_from_ = string_from;
    in_array_ = in_array;
    in_string_ = in_string;
    owed_at = owed;
    pen_at = pen;
    lo_at = lo;
    hi_at = hi;
    return i;
  }
  void resume() {
    d_ = s_.data();
    at_ = end_ = s_.size();
  }

 private:
  static constexpr std::size_t kGlyphRoom = 2 * 4 + 3 + 1 + kFixedRoom + 8;
  static constexpr std::size_t kChunk = 1024;
  [[gnu::noinline]] void grow() {
    s_.resize(at_ + kChunk);
    d_ = s_.data();
    end_ = s_.size();
  }
  void put(char ch) { d_[at_++] = ch; }
  void close_string() {
    if (!in_string_) return;
    put(')');
    in_string_ = false;
  }
  std::string& s_;
  char* d_;          // s_.data()
  std::size_t at_;   // where the next byte goes
  std::size_t end_;  // s_.size(): written bytes and the room after them
  std::size_t string_from_ = 0;
  bool in_array_ = false;
  bool in_string_ = false;
};

void transform_operands(std::string& s, const Transform& m) {
  operand(s, m.a);
  operand(s, m.b);
  operand(s, m.c);
  operand(s, m.d);
  operand(s, m.e);
  operand(s, m.f);
}

// A box with every coordinate a finite float: what overflowed counts as the whole plane.
Rect finite_box(Rect r) {
  if (std::isnan(r.x0) || std::isnan(r.y0) || std::isnan(r.x1) || std::isnan(r.y1)) {
    return {-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX};
  }
  return {std::clamp(r.x0, -FLT_MAX, FLT_MAX), std::clamp(r.y0, -FLT_MAX, FLT_MAX),
          std::clamp(r.x1, -FLT_MAX, FLT_MAX), std::clamp(r.y1, -FLT_MAX, FLT_MAX)};
}

Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Rect unite(const Rect& a, const Rect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Rect grow(const Rect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

// How far a stroke reaches beyond its path, at most.
float stroke_reach(const Stroke& s) {
  float factor = 1;
  if (s.join == LineJoin::Miter) factor = std::max(factor, std::max(s.miter_limit, 1.0f));
  if (s.cap == LineCap::Square) factor = std::max(factor, 1.4143f);
  return std::max(s.width * 0.5f * factor, 0.5f);
}

const char* blend_name(BlendMode m) {
  // In the order of BlendMode's enumerators; PDF's names are the enumerators' own.
  static constexpr const char* names[kBlendModeCount] = {
      "Normal",    "Darken",    "Multiply",   "ColorBurn", "Lighten", "Screen",     "ColorDodge", "Overlay",
      "SoftLight", "HardLight", "Difference", "Exclusion", "Hue",     "Saturation", "Color",      "Luminosity"};
  const auto i = static_cast<std::size_t>(m);
  return i < kBlendModeCount ? names[i] : "Normal";
}

// The kinds of named resources, with the first letter of their names.
enum ResKind : std::uint8_t { kExtGState, kColorSpace, kPattern, kShading, kXObject, kFont, kResKinds };
constexpr const char* kResKey[kResKinds] = {"ExtGState", "ColorSpace", "Pattern", "Shading", "XObject", "Font"};
constexpr char kResPrefix[kResKinds] = {'G', 'C', 'P', 'S', 'X', 'F'};

// The resources of one content stream, named in the order of first use. A page names a few of each
// kind, found by a scan of the ones it has; past kScanned of a kind (a page of 2,000 items with a
// pattern each) they are found through an index, made then.
struct Resources {
  static constexpr std::size_t kScanned = 16;
  std::vector<std::uint32_t> nums[kResKinds];
  std::unordered_map<std::uint32_t, std::uint32_t> index[kResKinds];

  std::string name(ResKind k, std::uint32_t num) {
    std::vector<std::uint32_t>& v = nums[k];
    std::size_t at = v.size();
    if (v.size() <= kScanned) {
      at = static_cast<std::size_t>(std::find(v.begin(), v.end(), num) - v.begin());
      if (at == v.size()) {
        v.push_back(num);
        if (v.size() > kScanned) {
          for (std::size_t i = 0; i < v.size(); ++i) index[k].emplace(v[i], static_cast<std::uint32_t>(i));
        }
      }
    } else {
      auto [it, added] = index[k].try_emplace(num, static_cast<std::uint32_t>(v.size()));
      if (added) v.push_back(num);
      at = it->second;
    }
    std::string n(1, kResPrefix[k]);
    n += std::to_string(at);
    return n;
  }

  bool empty() const {
    for (const auto& v : nums) {
      if (!v.empty()) return false;
    }
    return true;
  }

  std::string text() const {
    std::string s = "<<";
    for (int k = 0; k < kResKinds; ++k) {
      if (nums[k].empty()) continue;
      write_name(s, kResKey[k]);
      s += "<<";
      for (std::size_t i = 0; i < nums[k].size(); ++i) {
        s.push_back('/');
        s.push_back(kResPrefix[k]);
        s += std::to_string(i);
        write_ref(s, Ref{nums[k][i]});
      }
      s += ">>";
    }
    s += ">>";
    return s;
  }
};

// What the graphics state holds, as far as this content has set it. Empty texts and NaN numbers are
// unknown and always written; opacities start known at 1, as every page and group starts.
struct GState {
  std::string fill;    // the colour operation last written
  std::string stroke;
  float width = NAN;
  int cap = -1;
  int join = -1;
  float miter = NAN;
  std::string dash;
  float fill_alpha = 1;
  float stroke_alpha = 1;
  int text_mode = -1;  // the text rendering mode (Tr): a form takes the one where it is placed
  double word_space = NAN;  // Tw, likewise
};

// The text object a content has open: glyph runs drawn one after another go on in it. Its numbers
// are those written: the line origin in thousandths of a point, the leading TD set last.
struct OpenText {
  bool open = false;
  std::uint32_t font = 0;  // the font object named by the last Tf, and its size
  float size = 0;
  float a = 1, b = 0, c = 0, d = 1;  // the text matrix's linear part
  std::int64_t x = 0, y = 0;
  bool has_leading = false;
  std::int64_t leading = 0;
};

enum class FrameKind : std::uint8_t { Skip, Save, Group, Marked };

struct Frame {
  FrameKind kind = FrameKind::Skip;
  // Save: what Q gives back.
  Transform ctm;
  std::optional<Rect> clip;
  GState gs;
  // Group: the graphics state it is drawn with (0: none), isolation, and the box its mask allows.
  std::uint32_t ext_gstate = 0;
  bool isolated = false;
  std::optional<Rect> mask_box;
  // Marked: whether its BMC or BDC was written (an EMC is owed).
  bool written = false;
};

// One content stream being written: the page's, a group's or a soft mask's.
struct Context {
  std::string ops;
  Resources res;
  Transform base;  // from this content's space to the space its patterns are placed in
  Transform ctm;   // the current transform, relative to this content's space
  std::optional<Rect> clip;  // the box of the current clip in this content's space
  GState gs;
  OpenText text;
  std::optional<Rect> bbox;  // the box of what was drawn, in this content's space
  std::size_t frame_base = 0;
  std::uint64_t serial = 0;  // which content this is: resource names are its own
  std::vector<std::uint32_t> marks;  // MarkId values of its structure sections, by MCID
  // The colour operations made last in this content, with the colours they were made for: making
  // them again would write no object and name no resource that is not written and named already, so
  // they are taken from here (a spot colour's took a colour space text and its lookup each time).
  struct RecentColor {
    Color color;
    bool stroking = false;
    std::string ops;
  };
  std::array<RecentColor, 4> recent_colors;
  std::size_t recent_count = 0, recent_next = 0;

  // Adds the box `local` (in current coordinates) to what was drawn.
  void note(const Rect& local) {
    Rect r = finite_box(ctm.map_rect(local));
    if (clip) r = intersect(r, *clip);
    if (!(r.x0 <= r.x1 && r.y0 <= r.y1)) return;
    bbox = bbox ? unite(*bbox, r) : r;
  }
};

std::string color_ops(DocState& doc, Context& ctx, const Color& color, bool stroking);

// A stroke whose numbers can all be written.
bool stroke_ok(const Stroke& stroke) {
  bool ok = std::isfinite(stroke.width) && stroke.width >= 0 && std::isfinite(stroke.miter_limit) &&
            std::isfinite(stroke.opacity);
  if (ok && stroke.dash) {
    ok = std::isfinite(stroke.dash->phase);
    for (float d : stroke.dash->array) ok = ok && std::isfinite(d) && d >= 0;
  }
  return ok;
}

void hex_code(std::string& s, std::uint16_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) s.push_back(kHex[(code >> shift) & 15]);
}

}  // namespace

struct SurfaceState {
  DocState* doc = nullptr;
  Surface* owner = nullptr;
  std::uint32_t page = 0;  // the page's index in the document
  std::size_t marked_open = 0;  // sections written and not yet closed
  std::vector<Context> contexts;
  std::vector<Frame> frames;
  std::vector<std::size_t> mask_bases;  // frames.size() when each open mask content began

  std::vector<std::int64_t> path_units;  // path_ops' rounded coordinates, kept for the next path
  std::string placed_key_text;           // place's key of the form it looks up, kept for the next
  // The forms placed last, by their keys, with the operations that follow a placement's matrix:
  // arrowheads alternate between a few forms (two kinds at each of a few weights), and looking each
  // up in the document's table and naming its resource again took a third of placing it. Cleared
  // with the content (resource names are the content's own).
  struct PlacedMemo {
    std::string key;
    std::string tail;  // "cm", the form's name, "Do", "Q"
    std::uint64_t context = 0;  // the serial of the content the tail names a resource of
    std::uint64_t shape = 0;    // the PlacedShape placed, 0 for a path
    std::size_t settings = 0;   // the length of the key's start that is not the path
  };
  std::array<PlacedMemo, 16> placed_memo;
  std::size_t placed_memo_next = 0;
  std::uint64_t context_serial = 0;  // the serial the last content made was given
  // The font selection (Tf) written last: the content's serial (resource names are its own), the font
  // and the size, and the operation's text.
  struct LastFont {
    std::uint64_t serial = 0;
    std::uint32_t font = 0;
    float size = NAN;
    std::string text;
  };
  LastFont last_font;
  // The fill colour's operation draw_text wrote last, with the colour and the content's serial (a
  // spot colour's operation names a resource of the content): a story's runs nearly all fill with
  // one colour, and making its text again took a run as long as placing a word's letters.
  struct FillText {
    bool made = false;
    std::uint64_t serial = 0;
    Color color;
    std::string text;
  };
  FillText fill_text;
  // The dash operation stroke_state wrote last and the dash it was made of (the same bits give the
  // same text): a dashed stroke spent a tenth of its time writing its dash again to compare it.
  struct DashText {
    bool made = false;
    bool dashed = false;
    std::vector<float> array;
    float phase = 0;
    std::string text;
  } dash_text;

  // The current content, with its text object closed: everything but a glyph run is written outside
  // one.
  Context& ctx() {
    end_text(contexts.back());
    return contexts.back();
  }
  static void end_text(Context& c) {
    if (!c.text.open) return;
    op(c.ops, "ET");
    c.text.open = false;
  }
  std::size_t base() const { return mask_bases.empty() ? 0 : mask_bases.back(); }

  static SurfaceState& of(Surface& s) { return *s.s_; }

  // The fill operation of `color` in content `c`, made again only when either differs from the last
  // one's. A colour that fails to make one is asked again each time, as it fails each time.
  FillText& fill_text_memo(Context& c, const Color& color) {
    FillText& memo = fill_text;
    if (memo.made && memo.serial == c.serial && memo.color == color) return memo;
    memo.text = color_ops(*doc, c, color, false);
    memo.made = !memo.text.empty();
    memo.serial = c.serial;
    memo.color = color;
    return memo;
  }

  static Surface make(DocState& doc, float height, std::uint32_t page_index) {
    auto s = std::make_unique<SurfaceState>();
    s->doc = &doc;
    s->page = page_index;
    Context page;
    page.serial = ++s->context_serial;
    page.base = Transform{1, 0, 0, -1, 0, height};
    page.gs.text_mode = 0;
    page.gs.word_space = 0;
    transform_operands(page.ops, page.base);
    op(page.ops, "cm");
    s->contexts.push_back(std::move(page));
    return Surface(std::move(s));
  }

  void push_frame(Frame f) { frames.push_back(std::move(f)); }

  void push_save(std::string_view ops_before) {
    Context& c = ctx();
    Frame f;
    f.kind = FrameKind::Save;
    f.ctm = c.ctm;
    f.clip = c.clip;
    f.gs = c.gs;
    op(c.ops, "q");
    c.ops += ops_before;
    frames.push_back(std::move(f));
  }

  void push_group(std::uint32_t ext_gstate, bool isolated, std::optional<Rect> mask_box) {
    end_text(contexts.back());
    Frame f;
    f.kind = FrameKind::Group;
    f.ext_gstate = ext_gstate;
    f.isolated = isolated;
    f.mask_box = mask_box;
    frames.push_back(std::move(f));
    Context child;
    child.frame_base = frames.size();
    child.serial = ++context_serial;
    contexts.push_back(std::move(child));
  }

  // Writes a finished content as a Form XObject and gives its number.
  std::uint32_t write_form(Context& c, std::string_view group) {
    const Rect b = c.bbox.value_or(Rect{});
    std::string text = "/Type/XObject/Subtype/Form/BBox[";
    write_real(text, b.x0);
    write_real(text, b.y0);
    write_real(text, b.x1);
    write_real(text, b.y1);
    text += "]";
    text += group;
    const std::uint32_t num = doc->alloc();
    if (!c.marks.empty()) {
      text += "/StructParents";
      write_int(text, static_cast<std::int64_t>(doc->struct_parents.size()));
      for (const std::uint32_t m : c.marks) doc->marks[m].form = num;
      doc->struct_parents.push_back(std::move(c.marks));
    }
    if (!c.res.empty()) {
      write_name(text, "Resources");
      text += c.res.text();
    }
    doc->write_stream(num, text, c.ops, doc->settings.compress, Packing::content);
    return num;
  }

  void pop_one() {
    Frame f = std::move(frames.back());
    frames.pop_back();
    switch (f.kind) {
      case FrameKind::Skip: return;
      case FrameKind::Marked:
        if (f.written) {
          op(ctx().ops, "EMC");
          --marked_open;
        }
        return;
      case FrameKind::Save: {
        Context& c = ctx();
        op(c.ops, "Q");
        c.ctm = f.ctm;
        c.clip = f.clip;
        c.gs = std::move(f.gs);
        return;
      }
      case FrameKind::Group: {
        end_text(contexts.back());
        Context child = std::move(contexts.back());
        contexts.pop_back();
        const std::uint32_t form = write_form(
            child, f.isolated ? "/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>"
                              : "/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>");
        Context& c = ctx();
        const std::string x = c.res.name(kXObject, form);
        if (f.ext_gstate != 0) {
          op(c.ops, "q");
          write_name(c.ops, c.res.name(kExtGState, f.ext_gstate));
          op(c.ops, "gs");
        }
        write_name(c.ops, x);
        op(c.ops, "Do");
        if (f.ext_gstate != 0) op(c.ops, "Q");
        if (child.bbox) {
          Rect r = *child.bbox;
          if (f.mask_box) r = intersect(r, *f.mask_box);
          if (r.x0 <= r.x1 && r.y0 <= r.y1) c.note(r);
        }
        return;
      }
    }
  }

  // Closes the frames above `down_to`, recording that they were left open.
  void close_to(std::size_t down_to) {
    if (frames.size() > down_to) doc->fail("a drawing level was pushed and never popped");
    while (frames.size() > down_to) pop_one();
  }

  // The graphics state with these opacities set.
  void set_alpha(Context& c, float fill_alpha, float stroke_alpha) {
    if (c.gs.fill_alpha == fill_alpha && c.gs.stroke_alpha == stroke_alpha) return;
    std::string body = "<</Type/ExtGState/CA";
    write_real(body, stroke_alpha);
    body += "/ca";
    write_real(body, fill_alpha);
    body += ">>";
    write_name(c.ops, c.res.name(kExtGState, doc->share(std::move(body))));
    op(c.ops, "gs");
    c.gs.fill_alpha = fill_alpha;
    c.gs.stroke_alpha = stroke_alpha;
  }

  // The decimals path coordinates are written with: a thousandth of a point on the page, far below
  // any device's pixel, taking more where the current transforms enlarge (each context is drawn
  // under its parent's transform); none (-1: every digit the float holds) where they enlarge beyond
  // what nine decimals resolve or do not say.
  int path_decimals(double stretch = 1) const {
    double scale = stretch;
    for (const Context& c : contexts) scale *= largest_stretch(c.base.concat(c.ctm));
    if (!std::isfinite(scale) || scale <= 0) return -1;
    int decimals = 3;
    for (; scale > 1 && decimals <= 9; scale /= 10) ++decimals;
    return decimals <= 9 ? decimals : -1;
  }

  // The most a transform lengthens any vector: its matrix's largest singular value.
  static double largest_stretch(const Transform& m) {
    const double a = m.a, b = m.b, c = m.c, d = m.d;
    const double t = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    return std::sqrt((t + std::sqrt(std::max(0.0, t * t - 4 * det * det))) / 2);
  }

  // A path's operators. A subpath that is an axis-aligned rectangle drawn from a corner along x first
  // (the four corners, perhaps its start again, then closed) is written as `re`, which is defined as
  // exactly that subpath.
  void path_ops(std::string& s, const Path& path) { path_ops(s, path, path_decimals()); }

  void path_ops(std::string& s, const Path& path, int decimals) {
    const auto& pts = path.points();
    const auto& verbs = path.verbs();
    if (decimals < 0) return exact_path_ops(s, path);
    double step = 1;
    for (int k = 0; k < decimals; ++k) step *= 10;
    std::vector<std::int64_t>& units = path_units;
    units.resize(pts.size() * 2);
    for (std::size_t k = 0; k < pts.size(); ++k) {
      // Far from the page a coordinate keeps its float's own digits.
      if (!fixed_units(double(pts[k].x) * step, units[2 * k]) ||
          !fixed_units(double(pts[k].y) * step, units[2 * k + 1])) {
        return exact_path_ops(s, path);
      }
    }
    std::size_t i = 0;
    for (std::size_t v = 0; v < verbs.size(); ++v) {
      OpText t(s);
      const auto point = [&](std::size_t k) {
        t.fixed(units[2 * k], decimals);
        t.fixed(units[2 * k + 1], decimals);
      };
      switch (verbs[v]) {
        case Verb::Move:
          if (const std::size_t n = rectangle_at(verbs, units, v, i)) {
            point(i);
            t.fixed(units[2 * (i + 1)] - units[2 * i], decimals);
            t.fixed(units[2 * (i + 2) + 1] - units[2 * i + 1], decimals);
            t.op("re");
            i += n;
            v += n;  // past its lines and its close
            break;
          }
          point(i);
          t.op("m");
          ++i;
          break;
        case Verb::Line:
          point(i);
          t.op("l");
          ++i;
          break;
        case Verb::Cubic:
          for (int k = 0; k < 3; ++k) point(i + k);
          t.op("c");
          i += 3;
          break;
        case Verb::Close: t.op("h"); break;
      }
      t.append_to(s);
    }
  }

  // The points of the rectangle subpath starting with the move at verbs[v] (its point at u[2 * i]):
  // 4, or 5 when it returns to its start before closing; 0 when it is not one.
  static std::size_t rectangle_at(const std::vector<Verb>& verbs, const std::vector<std::int64_t>& u, std::size_t v,
                                  std::size_t i) {
    // A move, lines up to `points` points, then the close.
    const auto shape = [&](std::size_t points) {
      if (v + points >= verbs.size() || verbs[v + points] != Verb::Close) return false;
      for (std::size_t k = 1; k < points; ++k) {
        if (verbs[v + k] != Verb::Line) return false;
      }
      return true;
    };
    const auto x = [&](std::size_t k) { return u[2 * (i + k)]; };
    const auto y = [&](std::size_t k) { return u[2 * (i + k) + 1]; };
    std::size_t n = 0;
    if (shape(5) && x(4) == x(0) && y(4) == y(0)) {
      n = 5;
    } else if (shape(4)) {
      n = 4;
    } else {
      return 0;
    }
    return y(1) == y(0) && x(2) == x(1) && y(3) == y(2) && x(3) == x(0) ? n : 0;
  }

  void exact_path_ops(std::string& s, const Path& path) {
    const auto& pts = path.points();
    std::size_t i = 0;
    for (Verb v : path.verbs()) {
      switch (v) {
        case Verb::Move:
          operand(s, pts[i].x);
          operand(s, pts[i].y);
          op(s, "m");
          ++i;
          break;
        case Verb::Line:
          operand(s, pts[i].x);
          operand(s, pts[i].y);
          op(s, "l");
          ++i;
          break;
        case Verb::Cubic:
          for (int k = 0; k < 3; ++k) {
            operand(s, pts[i + k].x);
            operand(s, pts[i + k].y);
          }
          op(s, "c");
          i += 3;
          break;
        case Verb::Close: op(s, "h"); break;
      }
    }
  }

  struct PaintOps {
    std::string color;         // the colour or pattern operation
    std::uint32_t mask_gs = 0; // the soft mask of a gradient's stop opacities
    float alpha = 1;           // an opacity the paint adds (a one-stop gradient)
  };

  std::optional<PaintOps> paint_ops(const Paint& paint, bool stroking, const Rect& local_box);
  // The opacity and colour of one part of a path, the fill (`f`) or the stroke (`s`), each written
  // only when it differs from the graphics state's.
  void set_paint(Context& c, const PaintOps& paint, const Fill* f, const Stroke* s) {
    const float alpha = std::clamp((f ? f->opacity : s->opacity) * paint.alpha, 0.0f, 1.0f);
    set_alpha(c, f ? alpha : c.gs.fill_alpha, s ? alpha : c.gs.stroke_alpha);
    std::string& gs_color = s ? c.gs.stroke : c.gs.fill;
    if (gs_color != paint.color) {
      c.ops += paint.color;
      gs_color = paint.color;
    }
  }
  void draw(const Path& path, const Fill* fill, const Stroke* stroke);
  void stroke_clipped(const Path& clip, FillRule rule, const Path& path, const Stroke& stroke);
  void place(const Path& path, const Fill* fill, const Stroke* stroke, const Transform& at, std::uint64_t shape = 0);
  // Width, caps, joins, miter limit and dash of a stroke, each written when it changes.
  void stroke_state(Context& c, const Stroke& s);
  void draw_text(const TextPlacement& at, const EmbeddedFont& font, float size, std::span<const Glyph> glyphs,
                 std::string_view text, const std::optional<Color>& fill, const Stroke* stroke);

  void draw_image(const EmbeddedImage& image, float width, float height) {
    if (!doc->image_objects.contains(image.object)) {
      doc->fail("an image the document does not have is drawn");
      return;
    }
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return;
    Context& c = ctx();
    set_alpha(c, 1.0f, c.gs.stroke_alpha);
    op(c.ops, "q");
    transform_operands(c.ops, Transform{width, 0, 0, -height, 0, height});
    op(c.ops, "cm");
    write_name(c.ops, c.res.name(kXObject, image.object));
    op(c.ops, "Do");
    op(c.ops, "Q");
    c.note(Rect{0, 0, width, height});
  }

  void draw_form(const EmbeddedForm& form, float width, float height) {
    if (!doc->form_objects.contains(form.object)) {
      doc->fail("a form the document does not have is drawn");
      return;
    }
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return;
    if (!(form.width > 0) || !(form.height > 0)) return;
    const Transform at{width / form.width, 0, 0, -height / form.height, 0, height};
    if (!at.finite()) return;
    Context& c = ctx();
    op(c.ops, "q");
    transform_operands(c.ops, at);
    op(c.ops, "cm");
    write_name(c.ops, c.res.name(kXObject, form.object));
    op(c.ops, "Do");
    op(c.ops, "Q");
    c.note(Rect{0, 0, width, height});
  }
};

namespace {

std::string device_components(const DeviceColor& c, DocState& doc, std::string_view* space) {
  std::string s;
  if (const auto* g = std::get_if<Gray>(&c)) {
    unit(s, g->l);
    *space = "DeviceGray";
  } else if (const auto* r = std::get_if<Rgb>(&c)) {
    unit(s, r->r);
    unit(s, r->g);
    unit(s, r->b);
    *space = "DeviceRGB";
  } else {
    const auto& k = std::get<Cmyk>(c);
    unit(s, k.c);
    unit(s, k.m);
    unit(s, k.y);
    unit(s, k.k);
    *space = "DeviceCMYK";
    doc.uses_cmyk = true;
  }
  return s;
}

// The components of "no ink" in a device space: white.
std::string white_components(std::string_view space) {
  if (space == "DeviceGray") return "1";
  if (space == "DeviceRGB") return "1 1 1";
  return "0 0 0 0";
}

// A Separation colour space with a linear (Type 2) tint transform from white to the fallback.
std::uint32_t separation(DocState& doc, std::string_view colorant, const DeviceColor& fallback) {
  std::string_view space;
  const std::string full = device_components(fallback, doc, &space);
  std::string body = "[/Separation";
  write_name(body, colorant);
  write_name(body, space);
  body += "<</FunctionType 2/Domain[0 1]/C0[" + white_components(space) + "]/C1[" + full + "]/N 1>>]";
  return doc.share(std::move(body));
}

std::string color_ops(DocState& doc, Context& ctx, const Color& color, bool stroking) {
  std::string s;
  if (const auto* g = std::get_if<Gray>(&color)) {
    unit(s, g->l);
    op(s, stroking ? "G" : "g");
  } else if (const auto* r = std::get_if<Rgb>(&color)) {
    unit(s, r->r);
    unit(s, r->g);
    unit(s, r->b);
    op(s, stroking ? "RG" : "rg");
  } else if (const auto* k = std::get_if<Cmyk>(&color)) {
    unit(s, k->c);
    unit(s, k->m);
    unit(s, k->y);
    unit(s, k->k);
    op(s, stroking ? "K" : "k");
    doc.uses_cmyk = true;
  } else {
    std::uint32_t space = 0;
    std::uint8_t tint = 0;
    if (const auto* spot = std::get_if<Spot>(&color)) {
      if (spot->name.find('\0') != std::string::npos) {
        doc.fail("a spot colour name holds a NUL byte, which a PDF name cannot");
        return {};
      }
      space = separation(doc, spot->name, spot->fallback);
      tint = spot->tint;
    } else {
      const auto& reg = std::get<Registration>(color);
      space = separation(doc, "All", reg.fallback);
      tint = reg.tint;
    }
    write_name(s, ctx.res.name(kColorSpace, space));
    op(s, stroking ? "CS" : "cs");
    unit(s, tint);
    op(s, stroking ? "SCN" : "scn");
  }
  return s;
}

// Gradient stops as written: offsets non-decreasing within 0..1, and one device kind for all (RGB
// when the kinds differ, by the plain device formulas).
struct Stops {
  std::vector<float> offsets;
  std::vector<DeviceColor> colors;
  std::vector<float> opacities;
};

Rgb as_rgb(const DeviceColor& c) {
  if (const auto* g = std::get_if<Gray>(&c)) return {g->l, g->l, g->l};
  if (const auto* r = std::get_if<Rgb>(&c)) return *r;
  const auto& k = std::get<Cmyk>(c);
  auto ch = [&](std::uint8_t v) { return std::uint8_t(std::lround((255 - v) * (255 - k.k) / 255.0)); };
  return {ch(k.c), ch(k.m), ch(k.y)};
}

std::optional<Stops> normalise(const std::vector<GradientStop>& in) {
  if (in.empty()) return std::nullopt;
  Stops s;
  float last = 0;
  bool same_kind = true;
  for (const GradientStop& g : in) {
    if (!std::isfinite(g.offset) || !std::isfinite(g.opacity)) return std::nullopt;
    last = std::clamp(std::max(last, g.offset), 0.0f, 1.0f);
    s.offsets.push_back(last);
    s.colors.push_back(g.color);
    s.opacities.push_back(std::clamp(g.opacity, 0.0f, 1.0f));
    same_kind = same_kind && g.color.index() == in.front().color.index();
  }
  if (!same_kind) {
    for (DeviceColor& c : s.colors) c = as_rgb(c);
  }
  return s;
}

// The colour function over 0..1: one Type 2 function per stretch of positive length between stops,
// stitched by a Type 3 function when there are several. The colours before the first and after the
// last stop are those stops' own.
template <typename ComponentsOf>
std::string stops_function(const Stops& s, ComponentsOf components) {
  struct Piece {
    float t0, t1;
    std::size_t from, to;
  };
  std::vector<float> t = s.offsets;
  std::vector<std::size_t> at(t.size());
  for (std::size_t i = 0; i < at.size(); ++i) at[i] = i;
  if (t.front() > 0) {
    t.insert(t.begin(), 0.0f);
    at.insert(at.begin(), 0);
  }
  if (t.back() < 1) {
    t.push_back(1.0f);
    at.push_back(s.offsets.size() - 1);
  }
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i + 1] > t[i]) pieces.push_back({t[i], t[i + 1], at[i], at[i + 1]});
  }
  auto type2 = [&](const Piece& p) {
    return "<</FunctionType 2/Domain[0 1]/C0[" + components(p.from) + "]/C1[" + components(p.to) + "]/N 1>>";
  };
  if (pieces.size() == 1) return type2(pieces[0]);
  std::string f = "<</FunctionType 3/Domain[0 1]/Functions[";
  for (const Piece& p : pieces) f += type2(p);
  f += "]/Bounds[";
  for (std::size_t i = 1; i < pieces.size(); ++i) write_real(f, pieces[i].t0);
  f += "]/Encode[";
  for (std::size_t i = 0; i < pieces.size(); ++i) f += i == 0 ? "0 1" : " 0 1";
  f += "]>>";
  return f;
}

// The geometry part of a shading dictionary, "<</ShadingType n@/Coords[...]" with "@" where the
// colour space goes, or nothing when it is not finite.
std::optional<std::string> shading_geometry(const Paint& paint) {
  std::string g;
  std::vector<float> v;
  if (const auto* lin = std::get_if<LinearGradient>(&paint)) {
    g = "<</ShadingType 2@/Coords[";
    v = {lin->p0.x, lin->p0.y, lin->p1.x, lin->p1.y};
  } else {
    const auto& rad = std::get<RadialGradient>(paint);
    if (!(rad.r0 >= 0 && rad.r1 >= 0)) return std::nullopt;
    g = "<</ShadingType 3@/Coords[";
    v = {rad.c0.x, rad.c0.y, rad.r0, rad.c1.x, rad.c1.y, rad.r1};
  }
  for (float x : v) {
    if (!std::isfinite(x)) return std::nullopt;
    write_real(g, x);
  }
  g += "]";
  return g;
}

// A shading dictionary: `head` is "<</ShadingType n@/Coords[...]" from shading_geometry, the "@"
// marking where the colour space goes.
std::string shading_body(std::string_view head, std::string_view space, const std::string& function) {
  const std::size_t at = head.find('@');
  std::string s(head.substr(0, at));
  s += "/ColorSpace";
  write_name(s, space);
  s += head.substr(at + 1);
  s += "/Function";
  s += function;
  s += "/Extend[true true]>>";
  return s;
}

}  // namespace

std::optional<SurfaceState::PaintOps> SurfaceState::paint_ops(const Paint& paint, bool stroking,
                                                              const Rect& local_box) {
  Context& c = ctx();
  if (const auto* color = std::get_if<Color>(&paint)) {
    for (std::size_t i = 0; i < c.recent_count; ++i) {
      const Context::RecentColor& r = c.recent_colors[i];
      if (r.stroking == stroking && r.color == *color) return PaintOps{r.ops, 0, 1};
    }
    std::string s = color_ops(*doc, c, *color, stroking);
    if (s.empty()) return std::nullopt;
    c.recent_colors[c.recent_next] = Context::RecentColor{*color, stroking, s};
    c.recent_next = (c.recent_next + 1) % c.recent_colors.size();
    c.recent_count = std::min(c.recent_count + 1, c.recent_colors.size());
    return PaintOps{std::move(s), 0, 1};
  }
  const auto& stops_in = std::holds_alternative<LinearGradient>(paint) ? std::get<LinearGradient>(paint).stops
                                                                        : std::get<RadialGradient>(paint).stops;
  const std::optional<Stops> stops = normalise(stops_in);
  const std::optional<std::string> geometry = shading_geometry(paint);
  if (!stops || !geometry) return std::nullopt;
  if (stops->colors.size() == 1) {
    const DeviceColor& d = stops->colors[0];
    const Color solid = std::visit([](const auto& v) { return Color{v}; }, d);
    return PaintOps{color_ops(*doc, c, solid, stroking), 0, stops->opacities[0]};
  }
  // The pattern is placed in the space of the content it is drawn in, so its matrix is the current
  // transform seen from there.
  const Transform matrix = c.base.concat(c.ctm);
  if (!matrix.finite()) return std::nullopt;

  std::string_view space;
  (void)device_components(stops->colors[0], *doc, &space);
  const std::string function = stops_function(*stops, [&](std::size_t i) {
    std::string_view ignored;
    return device_components(stops->colors[i], *doc, &ignored);
  });
  const std::uint32_t shading = doc->share(shading_body(*geometry, space, function));
  std::string pattern = "<</Type/Pattern/PatternType 2/Shading";
  write_ref(pattern, Ref{shading});
  pattern += "/Matrix[";
  transform_operands(pattern, matrix);
  pattern += "]>>";
  PaintOps out;
  write_name(out.color, "Pattern");
  op(out.color, stroking ? "CS" : "cs");
  write_name(out.color, c.res.name(kPattern, doc->share(std::move(pattern))));
  op(out.color, stroking ? "SCN" : "scn");

  const bool translucent =
      std::any_of(stops->opacities.begin(), stops->opacities.end(), [](float o) { return o < 1; });
  if (translucent) {
    // The stop opacities as a grey shading of the same geometry, shown through a luminosity mask that
    // covers what this operation draws.
    const std::string alpha_function = stops_function(*stops, [&](std::size_t i) { return real_text(stops->opacities[i]); });
    const std::uint32_t alpha_shading = doc->share(shading_body(*geometry, "DeviceGray", alpha_function));
    std::string form = "<</Type/XObject/Subtype/Form/BBox[";
    write_real(form, local_box.x0);
    write_real(form, local_box.y0);
    write_real(form, local_box.x1);
    write_real(form, local_box.y1);
    form += "]/Group<</Type/Group/S/Transparency/CS/DeviceGray>>/Resources<</Shading<</S0";
    write_ref(form, Ref{alpha_shading});
    form += ">>>>/Length 6>>\nstream\n/S0 sh\nendstream";
    std::string gs = "<</Type/ExtGState/SMask<</Type/Mask/S/Luminosity/G";
    write_ref(gs, Ref{doc->share(std::move(form))});
    gs += ">>>>";
    out.mask_gs = doc->share(std::move(gs));
  }
  return out;
}

void SurfaceState::draw(const Path& path, const Fill* fill, const Stroke* stroke) {
  if (fill && !std::isfinite(fill->opacity)) fill = nullptr;
  if (stroke && !stroke_ok(*stroke)) stroke = nullptr;
  const std::pair<const Fill*, const Stroke*> parts[] = {{fill, nullptr}, {nullptr, stroke}};
  for (const auto& [f, s] : parts) {
    if (!f && !s) continue;
    Context& c = ctx();
    const Rect box = finite_box(s ? grow(path.bounds(), stroke_reach(*s)) : path.bounds());
    const std::optional<PaintOps> paint = paint_ops(f ? f->paint : s->paint, s != nullptr, box);
    if (!paint) continue;
    GState saved;
    if (paint->mask_gs != 0) {
      saved = c.gs;
      op(c.ops, "q");
      write_name(c.ops, c.res.name(kExtGState, paint->mask_gs));
      op(c.ops, "gs");
    }
    set_paint(c, *paint, f, s);
    if (s) stroke_state(c, *s);
    path_ops(c.ops, path);
    if (s) {
      op(c.ops, "S");
    } else {
      op(c.ops, f->rule == FillRule::EvenOdd ? "f*" : "f");
    }
    if (paint->mask_gs != 0) {
      op(c.ops, "Q");
      c.gs = std::move(saved);
    }
    c.note(box);
  }
}

void SurfaceState::stroke_clipped(const Path& clip, FillRule rule, const Path& path, const Stroke& stroke) {
  // Other paints are made for the space they are drawn in, perhaps under a mask of their own: those
  // take the general road.
  if (!std::holds_alternative<Color>(stroke.paint) || !stroke_ok(stroke)) {
    owner->push_clip(clip, rule);
    draw(path, nullptr, &stroke);
    owner->pop();
    return;
  }
  Context& c = ctx();
  const Rect box = finite_box(grow(path.bounds(), stroke_reach(stroke)));
  const Rect clip_box = finite_box(c.ctm.map_rect(clip.bounds()));
  const std::optional<PaintOps> paint = paint_ops(stroke.paint, true, box);
  if (paint) {
    set_paint(c, *paint, nullptr, &stroke);
    stroke_state(c, stroke);
  }
  op(c.ops, "q");
  const std::size_t clip_at = c.ops.size();
  path_ops(c.ops, clip);
  const std::size_t clip_end = c.ops.size();
  op(c.ops, rule == FillRule::EvenOdd ? "W*" : "W");
  op(c.ops, "n");
  if (paint) {
    if (&clip == &path) {
      c.ops.append(c.ops, clip_at, clip_end - clip_at);
    } else {
      path_ops(c.ops, path);
    }
    op(c.ops, "S");
    const std::optional<Rect> outer = c.clip;
    c.clip = outer ? intersect(*outer, clip_box) : clip_box;
    c.note(box);
    c.clip = outer;
  }
  op(c.ops, "Q");
}

namespace {

template <typename T>
void append_bits(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// What a placed path's form depends on besides the colour and opacity it inherits, into `key`: the
// decimals and settings, then the path.
void placed_settings_key(std::string& key, const Fill* fill, const Stroke* stroke, int decimals) {
  key.clear();
  key.push_back(static_cast<char>(decimals));
  if (stroke) {
    key.push_back('S');
    append_bits(key, stroke->width);
    key.push_back(static_cast<char>(stroke->cap));
    key.push_back(static_cast<char>(stroke->join));
    append_bits(key, std::max(stroke->miter_limit, 1.0f));
    key.push_back(stroke->dash ? 'd' : '-');
    if (stroke->dash) {
      append_bits(key, stroke->dash->phase);
      append_bits(key, stroke->dash->array.size());
      for (const float d : stroke->dash->array) append_bits(key, d);
    }
  } else {
    key.push_back(fill->rule == FillRule::EvenOdd ? 'E' : 'N');
  }
}

void placed_path_key(std::string& key, const Path& path) {
  append_bits(key, path.verbs().size());
  static_assert(sizeof(Verb) == 1);
  key.append(reinterpret_cast<const char*>(path.verbs().data()), path.verbs().size());
  key.append(reinterpret_cast<const char*>(path.points().data()), path.points().size() * sizeof(Point));
}

// A placement's matrix. The linear part takes six decimals: a point a thousand units from the form's
// origin moves by less than the path's own rounding; entries below a hundredth (a tiny scale would
// round to nothing) keep every digit. The offset takes the decimals of the space it is in (none:
// every digit).
void placement_operands(std::string& s, const Transform& m, int offset_decimals) {
  static constexpr double kSteps[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const float values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  const int decimals[6] = {6, 6, 6, 6, offset_decimals, offset_decimals};
  std::int64_t units[6] = {};
  bool fixed[6] = {};
  bool all = true;
  for (int k = 0; k < 6; ++k) {
    const float v = values[k];
    const bool tiny = decimals[k] == 6 && v != 0 && std::fabs(v) < 0.01f;
    fixed[k] = decimals[k] >= 0 && decimals[k] <= 9 && !tiny && fixed_units(double(v) * kSteps[decimals[k]], units[k]);
    all = all && fixed[k];
  }
  if (all) {
    OpText t(s);
    if (units[2] == -units[1] && units[3] == units[0]) {
      // A rotation (every arrowhead's) holds two numbers twice: their text is copied.
      const OpText::Written a = t.fixed(units[0], 6), b = t.fixed(units[1], 6);
      t.again(b, true);
      t.again(a, false);
    } else {
      for (int k = 0; k < 4; ++k) t.fixed(units[k], 6);
    }
    t.fixed(units[4], decimals[4]);
    t.fixed(units[5], decimals[5]);
    t.append_to(s);
    return;
  }
  for (int k = 0; k < 6; ++k) {
    if (fixed[k]) {
      write_fixed(s, units[k], decimals[k]);
    } else {
      write_real(s, values[k]);
    }
  }
}

}  // namespace

void SurfaceState::place(const Path& path, const Fill* fill, const Stroke* stroke, const Transform& at,
                         std::uint64_t shape) {
  if (fill && !std::isfinite(fill->opacity)) fill = nullptr;
  if (stroke && !stroke_ok(*stroke)) stroke = nullptr;
  const bool plain = (!fill || std::holds_alternative<Color>(fill->paint)) &&
                     (!stroke || std::holds_alternative<Color>(stroke->paint));
  // A gradient is placed in the space it is drawn in, which differs at every placement.
  if (!plain || !at.finite()) {
    owner->push_transform(at);
    draw(path, fill, stroke);
    owner->pop();
    return;
  }
  const std::pair<const Fill*, const Stroke*> parts[] = {{fill, nullptr}, {nullptr, stroke}};
  for (const auto& [f, s] : parts) {
    if (!f && !s) continue;
    Context& c = ctx();
    const Rect local = finite_box(s ? grow(path.bounds(), stroke_reach(*s)) : path.bounds());
    const Rect box = finite_box(at.map_rect(local));
    const std::optional<PaintOps> paint = paint_ops(f ? f->paint : s->paint, s != nullptr, box);
    if (!paint) continue;
    set_paint(c, *paint, f, s);
    // The form is written with the decimals this placement needs; one placed where the transforms
    // enlarge more gets a form of its own.
    const int offset_decimals = path_decimals();
    const int decimals = path_decimals(largest_stretch(at));
    placed_settings_key(placed_key_text, f, s, decimals);
    const PlacedMemo* memo = nullptr;
    if (shape != 0) {
      const std::string_view settings = placed_key_text;
      for (const PlacedMemo& m : placed_memo) {
        if (m.shape == shape && m.context == c.serial &&
            std::string_view(m.key).substr(0, m.settings) == settings) {
          memo = &m;
          break;
        }
      }
    }
    const std::size_t settings = placed_key_text.size();
    if (memo == nullptr) {
      placed_path_key(placed_key_text, path);
      for (PlacedMemo& m : placed_memo) {
        if (m.context == c.serial && m.key == placed_key_text) {
          if (shape != 0) m.shape = shape;  // the same path: found by this number next time
          memo = &m;
          break;
        }
      }
    }
    if (memo == nullptr) {
      auto it = doc->placed_forms.find(placed_key_text);
      if (it == doc->placed_forms.end()) {
        it = doc->placed_forms.emplace(placed_key_text, 0).first;
        // The form starts from whatever state its placement has, so it sets every stroke setting.
        Context form;
        if (s) stroke_state(form, *s);
        path_ops(form.ops, path, decimals);
        op(form.ops, s ? "S" : (f->rule == FillRule::EvenOdd ? "f*" : "f"));
        form.bbox = local;
        it->second = write_form(form, "");
      }
      PlacedMemo& m = placed_memo[placed_memo_next];
      placed_memo_next = (placed_memo_next + 1) % placed_memo.size();
      m.key = placed_key_text;
      m.context = c.serial;
      m.shape = shape;
      m.settings = settings;
      m.tail.clear();
      op(m.tail, "cm");
      write_name(m.tail, c.res.name(kXObject, it->second));
      op(m.tail, "Do");
      op(m.tail, "Q");
      memo = &m;
    }
    op(c.ops, "q");
    placement_operands(c.ops, at, offset_decimals);
    // The tail starts with "cm", which the number before it never runs into.
    c.ops.push_back(' ');
    c.ops += memo->tail;
    c.note(box);
  }
}

void SurfaceState::stroke_state(Context& c, const Stroke& st) {
  const Stroke* s = &st;
  if (!(c.gs.width == s->width)) {
    operand(c.ops, s->width);
    op(c.ops, "w");
    c.gs.width = s->width;
  }
  if (c.gs.cap != int(s->cap)) {
    write_int(c.ops, int(s->cap));
    op(c.ops, "J");
    c.gs.cap = int(s->cap);
  }
  if (c.gs.join != int(s->join)) {
    write_int(c.ops, int(s->join));
    op(c.ops, "j");
    c.gs.join = int(s->join);
  }
  const float miter = std::max(s->miter_limit, 1.0f);
  if (!(c.gs.miter == miter)) {
    operand(c.ops, miter);
    op(c.ops, "M");
    c.gs.miter = miter;
  }
  DashText& memo = dash_text;
  const auto same_bits = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  const bool known = memo.made && memo.dashed == s->dash.has_value() &&
                     (!s->dash || (same_bits(memo.phase, s->dash->phase) &&
                                   std::equal(memo.array.begin(), memo.array.end(), s->dash->array.begin(),
                                              s->dash->array.end(), same_bits)));
  if (!known) {
    std::string dash = "[";
    bool any = false;
    if (s->dash) {
      for (float d : s->dash->array) any = any || d > 0;
      if (any) {
        for (float d : s->dash->array) write_real(dash, d);
      }
    }
    dash += "]";
    write_real(dash, any ? s->dash->phase : 0.0f);
    op(dash, "d");
    memo.made = true;
    memo.dashed = s->dash.has_value();
    memo.array = s->dash ? s->dash->array : std::vector<float>{};
    memo.phase = s->dash ? s->dash->phase : 0.0f;
    memo.text = std::move(dash);
  }
  if (c.gs.dash != memo.text) {
    c.ops += memo.text;
    c.gs.dash = memo.text;
  }
}

void SurfaceState::draw_text(const TextPlacement& at, const EmbeddedFont& ef, float size,
                             std::span<const Glyph> glyphs, std::string_view text, const std::optional<Color>& fill,
                             const Stroke* stroke) {
  if (ef.id >= doc->fonts.size() || !doc->fonts[ef.id]) {
    doc->fail("a glyph run names a font the document does not have");
    return;
  }
  FontState& font = *doc->fonts[ef.id];
  if (glyphs.empty() || !std::isfinite(size) || size <= 0) return;
  // The origin in thousandths of a point; a run placed where no number says is not drawn.
  std::int64_t x = 0, y = 0;
  if (!std::isfinite(at.a) || !std::isfinite(at.b) || !std::isfinite(at.c) || !std::isfinite(at.d) ||
      !fixed_units(at.x * 1000, x) || !fixed_units(at.y * 1000, y)) {
    return;
  }
  if (stroke && (!stroke_ok(*stroke) || !std::holds_alternative<Color>(stroke->paint))) stroke = nullptr;
  Context& c = contexts.back();
  static const std::string kNoOps;
  const std::string& fill_ops = fill ? fill_text_memo(c, *fill).text : kNoOps;
  const std::string stroke_ops = stroke ? color_ops(*doc, c, std::get<Color>(stroke->paint), true) : std::string();
  const bool filled = !fill_ops.empty(), stroked = !stroke_ops.empty();
  if (!filled && !stroked) return;

  // Colours, opacities and stroke settings may change inside a text object; they outlast it, as
  // nothing is saved around it.
  set_alpha(c, filled ? 1.0f : c.gs.fill_alpha, stroked ? 1.0f : c.gs.stroke_alpha);
  if (filled && c.gs.fill != fill_ops) {
    c.ops += fill_ops;
    c.gs.fill = fill_ops;
  }
  if (stroked) {
    if (c.gs.stroke != stroke_ops) {
      c.ops += stroke_ops;
      c.gs.stroke = stroke_ops;
    }
    stroke_state(c, *stroke);
  }
  OpenText& t = c.text;
  if (!t.open) {
    op(c.ops, "BT");
    t = OpenText{};
    t.open = true;
  }
  if (!t.font || t.font != font.type0 || t.size != size) {
    // A tagged story's runs each open a text object in a marked section of their own, and name the
    // font again, mostly the one before: that text is kept for the content it names it in. A name
    // starts with "/", so the text never takes a space before it.
    LastFont& last = last_font;
    if (last.serial == c.serial && last.font == font.type0 && last.size == size) {
      c.ops += last.text;
    } else {
      const std::size_t from = c.ops.size();
      write_name(c.ops, c.res.name(kFont, font.type0));
      operand(c.ops, size);
      op(c.ops, "Tf");
      last.serial = c.serial;
      last.font = font.type0;
      last.size = size;
      last.text.assign(c.ops, from);
    }
    t.font = font.type0;
    t.size = size;
  }
  const int mode = filled && stroked ? 2 : stroked ? 1 : 0;
  if (c.gs.text_mode != mode) {
    write_int(c.ops, mode);
    op(c.ops, "Tr");
    c.gs.text_mode = mode;
  }
  // The surface is y down; glyphs are drawn upright: the text matrix is [a b -c -d x y]. A line whose
  // matrix is the last one's moved by whole thousandths is moved to from that one's start.
  const float ta = at.a, tb = at.b, tc = -at.c, td = -at.d;
  if (t.a == ta && t.b == tb && t.c == tc && t.d == td && ta == 1 && tb == 0 && tc == 0 && (td == 1 || td == -1)) {
    const std::int64_t tx = x - t.x, ty = td == 1 ? y - t.y : t.y - y;
    if (tx == 0 && t.has_leading && ty == -t.leading) {
      op(c.ops, "T*");
    } else if (ty != 0) {
      write_fixed(c.ops, tx, 3);
      write_fixed(c.ops, ty, 3);
      op(c.ops, "TD");
      t.has_leading = true;
      t.leading = -ty;
    } else {
      // Along the line, or back to its start to draw over it: a run shown moved the pen on.
      write_fixed(c.ops, tx, 3);
      c.ops += " 0";
      op(c.ops, "Td");
    }
  } else {
    operand(c.ops, ta);
    operand(c.ops, tb);
    operand(c.ops, tc);
    operand(c.ops, td);
    write_fixed(c.ops, x, 3);
    write_fixed(c.ops, y, 3);
    op(c.ops, "Tm");
    t.a = ta;
    t.b = tb;
    t.c = tc;
    t.d = td;
    t.has_leading = false;  // the leading outlasts Tm, but T* is written only after a TD of this object
  }
  t.x = x;
  t.y = y;

  // TJ numbers are thousandths of an em, subtracted from the width the font gives the glyph. They
  // are written once they add up to a thousandth of an em and of a point, to a half thousandth of a
  // point; what is left over goes on to the next glyph, so the pen never strays a thousandth of a
  // point from where the layout put it. After the run's last glyph nothing is written: the next run
  // is set from its line's start.
  const double least = std::min(1.0, 1.0 / size);
  int decimals = 2;
  double scale = 100;
  while (decimals < 6 && scale < size) {
    ++decimals;
    scale *= 10;
  }
  // Word spacing moves the font's space glyph (code 32): set to what the run's first widened space
  // takes, to a hundred-thousandth of a point, it leaves the spaces of a justified line no number.
  auto lone_space = [&](std::size_t k) {
    const Glyph& g = glyphs[k];
    const auto same = [&](std::size_t o) {
      return glyphs[o].text_start == g.text_start && glyphs[o].text_end == g.text_end;
    };
    return g.text_start < text.size() && g.text_end == g.text_start + 1 && text[g.text_start] == ' ' &&
           (k == 0 || !same(k - 1)) && (k + 1 == glyphs.size() || !same(k + 1));
  };
  // The font's size and encoding stay as they are while a run is drawn: read once, not at every
  // glyph through the vectors drawing writes.
  const std::uint32_t glyph_count = font.glyph_count();
  const bool own_codes = font.own_codes();
  double spacing = 0;  // what Tw moves the space glyph by, in thousandths of an em
  for (std::size_t k = 0; k + 1 < glyphs.size(); ++k) {
    const std::uint32_t g = glyphs[k].id < glyph_count ? glyphs[k].id : 0;
    if (own_codes && font.space_glyph == FontState::kNoGlyph && lone_space(k)) font.code_for(g, true);
    if (g != font.space_glyph) continue;
    // Where poppler would misread it, word spacing stays 0 and the spaces take numbers.
    const float advance = std::isfinite(glyphs[k].advance) ? glyphs[k].advance : 0.0f;
    std::int64_t units = 0;
    if (!font.word_spacing() ||
        !fixed_units((double(advance) * 1000.0 - double(font.widths[g])) * size * 100.0, units)) {
      units = 0;
    }
    const double tw = double(units) / 1e5;
    if (!(c.gs.word_space == tw)) {
      write_fixed(c.ops, units, 5);
      op(c.ops, "Tw");
      c.gs.word_space = tw;
    }
    spacing = tw * 1000.0 / size;
    break;
  }
  // Glyphs sharing one text range form a cluster. A cluster of one glyph whose text is the glyph's
  // first text extracts through ToUnicode; any other is wrapped in an /ActualText span.
  RunText out(c.ops);
  double owed = 0;
  double pen = 0, lo = 0, hi = 0;
  // What the glyph loop reads of the font, the run and its text, held here: none of it changes while
  // the run is drawn (the space glyph is chosen above, `plain` is sized below and only its entries
  // change), and read through their owners they were read again after every byte written.
  const float* const widths = font.widths.data();
  const std::uint32_t space_glyph = font.space_glyph;
  const std::size_t count = glyphs.size();
  const Glyph* const run = glyphs.data();
  const char* const text_bytes = text.data();
  const std::size_t text_size = text.size();
  // What the pen does after glyph k of width `width` (thousandths of an em) and advance `advance`,
  // drawn at its own scale: the TJ number owed, and the run's extent.
  const auto moved = [&](std::size_t k, std::uint32_t g, float advance) __attribute__((always_inline)) {
    if (k + 1 < count) {
      owed += double(widths[g]) - double(advance) * 1000.0 + (g == space_glyph ? spacing : 0.0);
      std::int64_t hundredths = 0;
      if (std::abs(owed) >= least && fixed_units(owed * scale, hundredths)) {
        out.number(hundredths, decimals);
        owed -= double(hundredths) / scale;
      }
    }
    pen += double(advance) * size;
    lo = std::min(lo, pen);
    hi = std::max(hi, pen);
  };
  if (own_codes && font.plain.size() != glyph_count) font.plain.assign(glyph_count, 0);
  RunText::Plain plain;
  plain.glyphs = run;
  plain.count = count;
  plain.text = text_bytes;
  plain.text_size = text_size;
  plain.widths = widths;
  plain.plain = font.plain.data();
  plain.plain_size = font.plain.size();
  plain.glyph_count = glyph_count;
  plain.space_glyph = space_glyph;
  plain.spacing = spacing;
  plain.least = least;
  plain.scale = scale;
  plain.decimals = decimals;
  plain.size = size;
  std::u16string wide;  // a cluster's text that is not one ASCII character, kept from one to the next
  // The text rise (Ts) in thousandths of a point, written where a glyph's differs from the one before
  // and put back to 0 after the run, so that it is 0 between runs as it is in every content.
  std::int64_t rise = 0;
  double most_raised = 0, most_lowered = 0;
  for (std::size_t i = 0; i < count;) {
    // Plain letters, with a one-byte code given and their first text known (plain_letters), and
    // then the glyph or cluster after them by the steps below.
    // Under a rise a plain letter would be raised with the glyph before: only at the baseline.
    if (rise == 0) {
      i = out.plain_letters(plain, i, owed, pen, lo, hi);
      if (i == count) break;
    }
    std::size_t j = i + 1;
    while (j < glyphs.size() && glyphs[j].text_start == glyphs[i].text_start &&
           glyphs[j].text_end == glyphs[i].text_end) {
      ++j;
    }
    const std::size_t start = std::min(glyphs[i].text_start, text.size());
    const std::size_t end = std::clamp(glyphs[i].text_end, start, text.size());
    // Most clusters stand for one ASCII character, its UTF-16 the same unit.
    const std::string_view piece = text.substr(start, end - start);
    char16_t ascii = 0;
    std::u16string_view units;
    const bool one_ascii = piece.size() == 1 && static_cast<unsigned char>(piece[0]) < 0x80;
    if (one_ascii) {
      ascii = static_cast<char16_t>(piece[0]);
      units = std::u16string_view(&ascii, 1);
    } else {
      wide = utf8::to_utf16(piece);
      units = wide;
    }
    bool actual = true;
    if (j == i + 1 && !units.empty()) {
      const std::uint32_t g = glyphs[i].id < glyph_count ? glyphs[i].id : 0;
      if (!font.has_text[g]) font.first_text(g, units);
      const std::u16string_view first = font.text(g);
      actual = one_ascii ? !(first.size() == 1 && first[0] == ascii) : first != units;
    }
    if (actual) {
      out.flush();
      out.pause();
      c.ops += "/Span<</ActualText<FEFF";
      for (const char16_t u : units) hex_code(c.ops, u);
      c.ops += ">>>";
      op(c.ops, "BDC");
      out.resume();
    }
    for (std::size_t k = i; k < j; ++k) {
      std::int64_t own_rise = 0;
      if (!fixed_units(double(glyphs[k].rise) * 1000.0, own_rise)) own_rise = 0;
      if (own_rise != rise) {
        out.flush();
        out.pause();
        write_fixed(c.ops, own_rise, 3);
        op(c.ops, "Ts");
        out.resume();
        rise = own_rise;
        most_raised = std::max(most_raised, double(rise) / 1000.0);
        most_lowered = std::max(most_lowered, -double(rise) / 1000.0);
      }
      // A glyph of its own horizontal scale is drawn under Tz, which scales its width and the TJ number
      // after it alike: that number takes all that is owed, divided by the scale, and the scale is put
      // back after it, so that Tz is 100 between runs as it is in every content.
      const float own = glyphs[k].scale;
      std::int64_t tz = 0;
      const bool scaled = own != 1.0f && std::isfinite(own) && own > 0 && fixed_units(double(own) * 1e8, tz) && tz > 0;
      if (scaled) {
        out.flush();
        out.pause();
        write_fixed(c.ops, tz, 6);
        op(c.ops, "Tz");
        out.resume();
      }
      out.room();
      const std::uint32_t g = glyphs[k].id < glyph_count ? glyphs[k].id : 0;
      font.use(g);
      // A glyph drawn before has its code: only a first one goes through code_for to be given one.
      const std::uint32_t drawn = own_codes && g < font.drawn_code.size() ? font.drawn_code[g] : 0;
      const std::uint32_t code = drawn != 0 ? drawn - 1 : font.code_for(g);
      if (!(own_codes && code < 0x100)) out.code_byte(static_cast<unsigned char>((code >> 8) & 0xFF));
      out.code_byte(static_cast<unsigned char>(code & 0xFF));
      // Its code and first text known (a cluster of one takes the glyph's first text, or is a span),
      // it is drawn as a plain letter (above) from now on.
      if (one_ascii && !actual && own_codes && code < 0x100 && g < font.plain.size())
        font.plain[g] = static_cast<std::uint16_t>(FontState::kPlain | ascii << 8 | code);
      const float advance = std::isfinite(glyphs[k].advance) ? glyphs[k].advance : 0.0f;
      if (scaled) {
        const double h = double(tz) / 1e8;
        if (k + 1 < glyphs.size()) {
          owed += double(font.widths[g]) * h - double(advance) * 1000.0;
          std::int64_t hundredths = 0;
          if (fixed_units(owed / h * scale, hundredths)) {
            out.number(hundredths, decimals);
            owed -= double(hundredths) / scale * h;
          }
        }
        out.flush();
        out.pause();
        op(c.ops, "100 Tz");
        out.resume();
        pen += double(advance) * size;
        lo = std::min(lo, pen);
        hi = std::max(hi, pen);
      } else {
        moved(k, g, advance);
      }
    }
    if (actual) {
      out.flush();
      out.pause();
      op(c.ops, "EMC");
      out.resume();
    }
    i = j;
  }
  out.flush();
  out.pause();
  if (rise != 0) {
    op(c.ops, "0 Ts");
    out.resume();  // its pause when it is done keeps the bytes up to where it resumed
    out.pause();
  }
  // Outlines reach as far as the font's box from each origin (at least an em either way), and as
  // far again as a glyph was raised or lowered; the box of what was drawn bounds the groups this run
  // may be in.
  const double grow = stroked ? stroke->width : 0.0f;
  const double x0 = std::min(font.bbox[0], 0.0f) * size, x1 = std::max(font.bbox[2], 1.0f) * size;
  const double up = std::max(font.bbox[3], 1.0f) * size + most_raised;
  const double down = std::max(-font.bbox[1], 1.0f) * size + most_lowered;
  const Transform ctm = c.ctm;
  c.ctm = ctm.concat(Transform{at.a, at.b, at.c, at.d, static_cast<float>(at.x), static_cast<float>(at.y)});
  c.note(finite_box(Rect{float(lo + x0 - grow), float(-up - grow), float(hi + x1 + grow), float(down + grow)}));
  c.ctm = ctm;
}

Surface make_page_surface(DocState& doc, float height, std::uint32_t page) {
  return SurfaceState::make(doc, height, page);
}

Content finish_page_surface(Surface& surface) {
  SurfaceState& s = SurfaceState::of(surface);
  s.close_to(0);
  detail::SurfaceState::end_text(s.contexts.front());
  Context& page = s.contexts.front();
  return Content{std::move(page.ops), page.res.text(), page.bbox.value_or(Rect{}), std::move(page.marks)};
}

}  // namespace qv::pdf::detail

namespace qv::pdf {

using detail::Context;
using detail::Frame;
using detail::FrameKind;

Surface::Surface(std::unique_ptr<detail::SurfaceState> state) : s_(std::move(state)) { s_->owner = this; }
Surface::~Surface() = default;

void Surface::push_transform(const Transform& m) {
  if (!m.finite() || m.identity()) {
    s_->push_frame(Frame{});
    return;
  }
  std::string ops;
  detail::transform_operands(ops, m);
  detail::op(ops, "cm");
  s_->push_save(ops);
  Context& c = s_->ctx();
  c.ctm = c.ctm.concat(m);
}

void Surface::push_clip(const Path& path, FillRule rule) {
  std::string ops;
  s_->path_ops(ops, path);
  detail::op(ops, rule == FillRule::EvenOdd ? "W*" : "W");
  detail::op(ops, "n");
  s_->push_save(ops);
  Context& c = s_->ctx();
  const Rect box = detail::finite_box(c.ctm.map_rect(path.bounds()));
  c.clip = c.clip ? detail::intersect(*c.clip, box) : box;
}

void Surface::push_opacity(float opacity) {
  if (!std::isfinite(opacity) || opacity >= 1) {
    s_->push_frame(Frame{});
    return;
  }
  const float o = std::max(opacity, 0.0f);
  std::string body = "<</Type/ExtGState/CA";
  write_real(body, o);
  body += "/ca";
  write_real(body, o);
  body += ">>";
  s_->push_group(s_->doc->share(std::move(body)), false, std::nullopt);
}

void Surface::push_blend_mode(BlendMode mode) {
  if (mode == BlendMode::Normal || static_cast<int>(mode) >= kBlendModeCount) {
    s_->push_frame(Frame{});
    return;
  }
  std::string body = "<</Type/ExtGState/BM";
  write_name(body, detail::blend_name(mode));
  body += ">>";
  Context& c = s_->ctx();
  std::string ops;
  write_name(ops, c.res.name(detail::kExtGState, s_->doc->share(std::move(body))));
  detail::op(ops, "gs");
  s_->push_save(ops);
}

void Surface::push_isolated() { s_->push_group(0, true, std::nullopt); }

void Surface::push_mask(const std::function<void(Surface&)>& draw) {
  detail::SurfaceState& s = *s_;
  detail::SurfaceState::end_text(s.contexts.back());
  Context mask;
  mask.frame_base = s.frames.size();
  mask.serial = ++s.context_serial;
  s.contexts.push_back(std::move(mask));
  s.mask_bases.push_back(s.frames.size());
  const std::size_t level = s.contexts.size();
  auto end_mask = [&] {
    s.close_to(s.mask_bases.back());
    s.mask_bases.pop_back();
    detail::SurfaceState::end_text(s.contexts[level - 1]);
    Context content = std::move(s.contexts[level - 1]);
    s.contexts.resize(level - 1);
    return content;
  };
  try {
    if (draw) draw(*this);
  } catch (...) {
    end_mask();
    throw;
  }
  Context content = end_mask();
  const std::uint32_t form = s.write_form(content, "/Group<</Type/Group/S/Transparency/CS/DeviceGray>>");
  std::string gs = "<</Type/ExtGState/SMask<</Type/Mask/S/Luminosity/G";
  write_ref(gs, Ref{form});
  gs += ">>>>";
  s.push_group(s.doc->share(std::move(gs)), false, content.bbox.value_or(Rect{0, 0, -1, -1}));
}

std::optional<MarkId> Surface::push_marked(Marked kind) {
  detail::SurfaceState& s = *s_;
  Frame f;
  f.kind = FrameKind::Marked;
  // One level of marking: content inside a section already belongs where that section put it, and
  // a mask's content is no content at all.
  f.written = s.doc->settings.tagged && s.marked_open == 0 && s.mask_bases.empty();
  std::optional<MarkId> id;
  if (f.written) {
    Context& c = s.ctx();
    switch (kind) {
      case Marked::PageArtifact: c.ops += "/Artifact<</Type/Pagination>>BDC\n"; break;
      case Marked::Artifact: c.ops += "/Artifact BMC\n"; break;
      case Marked::Span:
      case Marked::General: {
        id = MarkId{static_cast<std::uint32_t>(s.doc->marks.size())};
        const auto mcid = static_cast<std::uint32_t>(c.marks.size());
        s.doc->marks.push_back({s.page, 0, mcid});
        c.marks.push_back(id->value);
        c.ops += kind == Marked::Span ? "/Span<</MCID" : "/Content<</MCID";
        write_int(c.ops, mcid);
        c.ops += ">>BDC\n";
        break;
      }
    }
    ++s.marked_open;
  }
  s.frames.push_back(std::move(f));
  return id;
}

void Surface::pop() {
  if (s_->frames.size() <= s_->base()) {
    s_->doc->fail("a drawing level was popped that was never pushed");
    return;
  }
  s_->pop_one();
}

std::size_t Surface::depth() const { return s_->frames.size() - s_->base(); }

void Surface::fill_path(const Path& path, const Fill& fill) { s_->draw(path, &fill, nullptr); }
void Surface::stroke_path(const Path& path, const Stroke& stroke) { s_->draw(path, nullptr, &stroke); }
void Surface::draw_path(const Path& path, const Fill* fill, const Stroke* stroke) { s_->draw(path, fill, stroke); }
void Surface::stroke_clipped(const Path& clip, FillRule rule, const Path& path, const Stroke& stroke) {
  s_->stroke_clipped(clip, rule, path, stroke);
}
void Surface::place_path(const Path& path, const Fill* fill, const Stroke* stroke, const Transform& at) {
  s_->place(path, fill, stroke, at);
}
void Surface::place_shape(const PlacedShape& shape, const Fill* fill, const Stroke* stroke, const Transform& at) {
  s_->place(shape.path(), fill, stroke, at, shape.id());
}
void Surface::draw_image(const EmbeddedImage& image, float width, float height) { s_->draw_image(image, width, height); }
void Surface::draw_form(const EmbeddedForm& form, float width, float height) { s_->draw_form(form, width, height); }
void Surface::draw_glyphs(const EmbeddedFont& font, float size, std::span<const Glyph> glyphs, std::string_view text,
                          const std::optional<Color>& fill, const Stroke* stroke) {
  s_->draw_text(TextPlacement{}, font, size, glyphs, text, fill, stroke);
}
void Surface::draw_glyphs_at(const TextPlacement& at, const EmbeddedFont& font, float size,
                             std::span<const Glyph> glyphs, std::string_view text, const std::optional<Color>& fill,
                             const Stroke* stroke) {
  s_->draw_text(at, font, size, glyphs, text, fill, stroke);
}

}  // namespace qv::pdf
