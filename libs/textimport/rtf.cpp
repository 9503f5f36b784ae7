// A single pass over the text with a stack of group states; text goes to the story whenever the
// format is about to change, so each piece keeps the format it was read in.
#include "textimport/rtf.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/utf8.hpp"
#include "doc/story/markers.hpp"
#include "textimport/detail/story_builder.hpp"

namespace qv::textimport::rtf {
namespace {

// The formatting of one group.
struct State {
  std::optional<double> size;  // points
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool small_caps = false;
  std::uint64_t fallback = 1;  // characters that stand after each \u as its substitute
  bool skipped = false;        // an ignored destination: text and words are dropped
};

// The destinations whose groups are skipped whole.
constexpr std::array<std::string_view, 18> kSkipped{
    "info",      "pict",      "header",     "footer",       "object",           "fonttbl",           "rsidtbl",
    "fldinst",   "colortbl",  "xmlnstbl",   "listtable",    "generator",        "themedata",         "datastore",
    "stylesheet", "latentstyles", "listoverridetable", "colorschememapping"};

// Word processors mark the footnote group as one a reader may ignore ("{\*\footnote"); this one reads it.
constexpr std::string_view kStarredFootnote = "\\*\\footnote";

// Windows-1252 as the WHATWG Encoding Standard maps it, for bytes 80 to 9F; its five undefined bytes
// stay the C1 control of their number.
constexpr std::array<char16_t, 32> kCp1252{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-16 units of \u words made characters: a pair of surrogates gives one.
struct Utf16Units {
  std::optional<std::int64_t> high;  // the first half of a pair

  // A character, the first half of a pair (held), or nothing.
  std::optional<char32_t> push(std::int64_t unit) {
    const std::optional<std::int64_t> pending = high;
    high.reset();
    if (unit >= 0xDC00 && unit <= 0xDFFF && pending) {
      return static_cast<char32_t>(0x10000 + ((*pending - 0xD800) << 10) + (unit - 0xDC00));
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high = unit;
      return std::nullopt;
    }
    if (unit < 0 || unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(unit);
  }
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::expected<Imported, ImportError> run() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '{') {
        ++pos_;
        if (!open_group()) {
          return std::unexpected(
              ImportError::unreadable("groups nest more than " + std::to_string(kMaxDepth) + " deep"));
        }
      } else if (c == '}') {
        ++pos_;
        flush();
        if (stack_.size() == note_depth_) end_note();
        if (stack_.size() > 1) stack_.pop_back();
      } else if (c == '\\') {
        ++pos_;
        if (pos_ < text_.size() && is_letter(text_[pos_])) {
          word();
        } else {
          symbol();
        }
      } else if (c == '\n' || c == '\r') {
        ++pos_;
      } else {
        const char32_t ch = utf8::next_code_point(text_, pos_);
        if (drop_ > 0) {
          --drop_;
        } else if (!top().skipped) {
          literal(ch);
        }
      }
    }
    flush();
    end_note();
    story_.drop_final_line_feed();
    Imported out;
    out.story = std::move(story_).finish();
    out.warnings = std::move(warnings_);
    return out;
  }

 private:
  State& top() { return stack_.back(); }

  bool open_group() {
    flush();
    if (opened_) {
      if (stack_.size() >= kMaxDepth) return false;
      stack_.push_back(top());
    }
    opened_ = true;
    const std::string_view rest = text_.substr(pos_);
    if (rest.starts_with("\\*") &&
        !(rest.starts_with(kStarredFootnote) && (rest.size() == kStarredFootnote.size() || !is_letter(rest[kStarredFootnote.size()])))) {
      top().skipped = true;
    }
    return true;
  }

  // One format per distinct state, shared by every run in it: each set costs a kilobyte or two.
  const CharFormat& format() {
    const State& s = top();
    const auto key = std::make_tuple(s.size.has_value(), s.size.value_or(0), s.bold, s.italic, s.underline,
                                     s.strikethrough, s.small_caps);
    const auto [it, made] = formats_.try_emplace(key);
    if (made) {
      attrs::CharAttrFields f;
      f.size = s.size;
      if (s.bold || s.italic) f.font_style = s.bold && s.italic ? "Bold Italic" : s.bold ? "Bold" : "Italic";
      if (s.underline) f.underline = true;
      if (s.strikethrough) f.strikethrough = true;
      if (s.small_caps) f.capitalization = attrs::Capitalization::smallCaps;
      it->second.over = attrs::CharAttrs(std::move(f));
    }
    return it->second;
  }

  void warn(std::string_view w) {
    for (const std::string& have : warnings_) {
      if (have == w) return;
    }
    warnings_.emplace_back(w);
  }

  void flush() {
    if (pending_.empty()) return;
    if (detail::replace_markers(pending_)) warn(kMarkerWarning);
    out().append(pending_, format());
    pending_.clear();
  }

  // Where text goes: the footnote being read, else the story.
  detail::StoryBuilder& out() { return note_ ? *note_ : story_; }

  // A footnote group: its text is read into a note of its own, which goes where the group stands when
  // the group ends; an endnote when the group says so ("\ftnalt"). A footnote inside a note stays
  // text of that note (a note holds no notes here).
  void begin_note() {
    flush();
    if (note_) return;
    note_.emplace(true);
    note_depth_ = stack_.size();
    note_lead_ = true;
    endnote_ = false;
  }
  void end_note() {
    if (!note_) return;
    note_->drop_final_line_feed();
    Story note = std::move(*note_).finish();
    note_.reset();
    note_depth_ = 0;
    if (endnote_) {
      story_.append_endnote(std::move(note));
    } else {
      story_.append_note(std::move(note));
    }
  }

  // The pending text, for appending to: the table cells that ended before it leave a tab each.
  std::string& text() {
    pending_.append(cells_ended_, '\t');
    cells_ended_ = 0;
    return pending_;
  }

  // A character of the file's text (plain or from \'hh), outside a skipped group.
  void literal(char32_t c) {
    units_.high.reset();
    // The space between a note's automatic number and its text belongs to neither.
    if (note_lead_ && (c == ' ' || c == '\t')) return;
    note_lead_ = false;
    utf8::append(text(), c);
  }

  void set_flag(bool State::*flag, bool on) {
    flush();
    top().*flag = on;
  }

  void append_break(char32_t c) {
    flush();
    out().append_break(c, format());
  }

  void word() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_letter(text_[pos_])) ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    std::optional<std::int64_t> param;
    if (pos_ < text_.size() && (text_[pos_] == '-' || is_digit(text_[pos_]))) {
      const bool negative = text_[pos_] == '-';
      if (negative) ++pos_;
      const std::size_t digits = pos_;
      constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
      std::uint64_t v = 0;
      bool fits = true;
      for (; pos_ < text_.size() && is_digit(text_[pos_]); ++pos_) {
        const auto d = static_cast<std::uint64_t>(text_[pos_] - '0');
        if (v > (kLimit - d) / 10) fits = false;
        if (fits) v = v * 10 + d;
      }
      if (fits && !negative && v == kLimit) fits = false;
      if (pos_ > digits && fits) param = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
    }
    if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;

    for (const std::string_view d : kSkipped) {
      if (name == d) {
        flush();
        top().skipped = true;
        if (name == "pict") warn(kPictureWarning);
        if (name == "fldinst" && link_instruction()) warn(kLinksWarning);
        return;
      }
    }
    if (top().skipped) return;
    if (name == "footnote") {
      begin_note();
      return;
    }
    if (name == "ftnalt") {
      if (note_ && stack_.size() == note_depth_) endnote_ = true;
      return;
    }
    const bool on = !param || *param != 0;
    if (name == "b") {
      set_flag(&State::bold, on);
    } else if (name == "i") {
      set_flag(&State::italic, on);
    } else if (name == "ul") {
      set_flag(&State::underline, on);
    } else if (name == "ulnone") {
      set_flag(&State::underline, false);
    } else if (name == "strike") {
      set_flag(&State::strikethrough, on);
    } else if (name == "scaps") {
      set_flag(&State::small_caps, on);
    } else if ((name == "cf" || name == "cb" || name == "highlight" || name == "chcbpat") && param && *param > 0) {
      // Colour 0 is the automatic one; any other stands for a colour of the table, which runs here
      // do not carry.
      warn(kColoursWarning);
    } else if (name == "rtlpar" || name == "ltrpar" || name == "pard") {
      // The paragraph's direction; a new paragraph keeps it until \pard or \ltrpar.
      flush();
      ParaFormat f = out().last_paragraph();
      f.para = name == "rtlpar" ? rtl_ : attrs::ParaAttrs();
      out().set_format(std::move(f));
    } else if (name == "fs") {
      flush();
      // A size of nothing or less has no meaning for type: the override goes.
      top().size = param && *param > 0 ? std::optional<double>(static_cast<double>(*param) / 2) : std::nullopt;
    } else if (name == "plain") {
      flush();
      State& s = top();
      s.size.reset();
      s.bold = s.italic = s.underline = s.strikethrough = s.small_caps = false;
    } else if (name == "u") {
      if (!param) return;
      if (const auto c = units_.push(*param < 0 ? *param + 65536 : *param)) utf8::append(text(), *c);
      drop_ = top().fallback;
    } else if (name == "uc") {
      if (param) top().fallback = *param < 0 ? 0 : static_cast<std::uint64_t>(*param);
    } else if (name == "cell") {
      // Table cells stay apart as text: a tab between cells, a paragraph per row.
      warn(kTablesWarning);
      ++cells_ended_;
    } else if (name == "par" || name == "sect" || name == "row") {
      cells_ended_ = 0;
      flush();
      note_lead_ = false;
      out().append("\n", format());
    } else if (name == "page") {
      append_break(story::PAGE_BREAK);
    } else if (name == "column") {
      append_break(story::COLUMN_BREAK);
    } else {
      static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kChars{{
          {"tab", "\t"},
          {"line", "\xE2\x80\xA8"},
          {"emdash", "\xE2\x80\x94"},
          {"endash", "\xE2\x80\x93"},
          {"bullet", "\xE2\x80\xA2"},
          {"lquote", "\xE2\x80\x98"},
          {"rquote", "\xE2\x80\x99"},
          {"ldblquote", "\xE2\x80\x9C"},
          {"rdblquote", "\xE2\x80\x9D"},
      }};
      for (const auto& [w, s] : kChars) {
        if (name == w) text() += s;
      }
    }
  }

  // Whether the field instruction that follows makes a link.
  bool link_instruction() const {
    std::string_view rest = text_.substr(pos_);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '{' || rest.front() == '\r' || rest.front() == '\n')) {
      rest.remove_prefix(1);
    }
    return rest.starts_with("HYPERLINK");
  }

  void symbol() {
    if (pos_ >= text_.size()) return;  // a backslash at the very end
    const char c = text_[pos_];
    if (c == '\'') {
      ++pos_;
      int value = -1;
      char32_t chars[2] = {0, 0};
      int got = 0;
      for (; got < 2 && pos_ < text_.size(); ++got) chars[got] = utf8::next_code_point(text_, pos_);
      if (got == 2) {
        if (chars[0] == '+') {
          value = hex_digit(chars[1]);
        } else if (hex_digit(chars[0]) >= 0 && hex_digit(chars[1]) >= 0) {
          value = hex_digit(chars[0]) * 16 + hex_digit(chars[1]);
        }
      }
      if (drop_ > 0) {
        --drop_;
      } else if (value >= 0 && !top().skipped) {
        literal(value >= 0x80 && value <= 0x9F ? kCp1252[static_cast<std::size_t>(value - 0x80)]
                                               : static_cast<char32_t>(value));
      }
      return;
    }
    const char32_t sym = utf8::next_code_point(text_, pos_);
    if (top().skipped) return;
    switch (sym) {
      case '\n':
      case '\r':
        flush();
        note_lead_ = false;
        out().new_paragraph();
        break;
      case '-': text() += "\xC2\xAD"; break;
      case '_': text() += "\xE2\x80\x91"; break;
      case '~': text() += "\xC2\xA0"; break;
      case '\\':
      case '{':
      case '}': text() += static_cast<char>(sym); break;
      default: break;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<State> stack_{State{}};
  bool opened_ = false;  // the document group's brace was read
  std::string pending_;
  std::uint64_t drop_ = 0;  // fallback characters still to drop
  std::size_t cells_ended_ = 0;  // table cells that ended with no text after them yet
  Utf16Units units_;
  std::vector<std::string> warnings_;
  detail::StoryBuilder story_{true};
  std::optional<detail::StoryBuilder> note_;  // the footnote being read
  std::size_t note_depth_ = 0;               // the depth of its group (0: none)
  bool note_lead_ = false;                   // nothing of the note's text read yet
  bool endnote_ = false;                     // the note being read is an endnote
  std::map<std::tuple<bool, double, bool, bool, bool, bool, bool>, CharFormat> formats_;
  // The attributes of a paragraph set right to left, shared by all of them.
  attrs::ParaAttrs rtl_ = [] {
    attrs::ParaAttrFields a;
    a.direction = attrs::TextDirection::rightToLeft;
    return attrs::ParaAttrs(std::move(a));
  }();
};

}  // namespace

std::expected<Imported, ImportError> import(std::span<const std::uint8_t> bytes) {
  const std::string text = decode_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // White space before the document group is dropped, not read as text.
  std::size_t start = 0;
  for (std::size_t pos = 0; pos < text.size(); start = pos) {
    if (!utf8::is_white_space(utf8::next_code_point(text, pos))) break;
  }
  const std::string_view body = std::string_view(text).substr(start);
  if (!body.starts_with("{\\rtf")) return std::unexpected(ImportError::unreadable("not an RTF file"));
  return Reader(body).run();
}

}  // namespace qv::textimport::rtf
