#pragma once
// Writing JSON text straight into a byte buffer, without building a tree: the document and settings
// writers call it member by member as they walk their records. The same calls can build a value tree
// instead (`Writer::tree`), so one codec serves both the files and the values commands return.
//
// Number text: integers in plain decimal; a float with the fewest significant digits that read back
// to exactly the same value at its width (64 or 32 bits), positional when the exponent e of its first
// significant digit lies in -5..15 (64-bit) or -6..12 (32-bit), so whole numbers end in ".0" and zero
// is "0.0" or "-0.0"; otherwise the first digit, the other digits after a point if there are any, "e",
// the exponent's sign (always) and its digits (1e+16, 1.5e+20, 1e-7).
//
// A float that is not finite, or a string that is not valid UTF-8, has no JSON form this program's
// reader accepts: the writer refuses it and `finish` reports the error, so nothing can write a file
// that the program would then fail to open. For the same reason a text writer refuses to nest arrays
// and objects deeper than the parser's default limit (127 levels), or the limit it is given.
//
// A tree writer holds numbers as values do: a 32-bit float is widened to 64 bits (0.3f becomes
// 0.30000001192092896, the value it really holds, rather than the shortest text that reads back at 32
// bits), and a float that is not finite, or a value refused with `refuse`, becomes null. Strings and
// keys are kept as given; writing the tree as text checks them. Of a key written twice in one object
// the last value is kept, and every object keeps its members in key order (json.hpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json.hpp"

namespace qv::json {

// The number text above, appended to `out`. Non-finite values append nothing and give false.
bool append_f64(std::string& out, double value);
bool append_f32(std::string& out, float value);
std::string f64_text(double value);  // "" for a value that is not finite
std::string f32_text(float value);

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r for those control
// characters, \u00xx (lower-case hex) for the other characters below 0x20, everything else (the solidus,
// 0x7f and all non-ASCII characters) as raw UTF-8. Gives false, appending nothing, when `text` is not
// valid UTF-8.
bool append_string(std::string& out, std::string_view text);

enum class Layout : std::uint8_t {
  pretty,   // two spaces per level, one member or element per line, "{}" and "[]" when empty
  compact,  // no white space at all
};

enum class KeyOrder : std::uint8_t {
  as_written,  // members appear in the order they are written (records: declaration order)
  sorted,      // members of every object appear in ascending byte order of their keys; of a key
               // written twice in one object the last value is kept
};

// The longest key a text writer holds as it is (a plain key: no byte needs escaping).
inline constexpr std::size_t kPlainKeyBytes = 64;

class Writer {
 public:
  explicit Writer(Layout layout = Layout::pretty, KeyOrder order = KeyOrder::as_written);
  // Writes into `buffer`, emptied first but keeping its capacity: a caller that writes often (saving,
  // autosave) hands back the text of the last write and spares the buffer's regrowth.
  Writer(std::string buffer, Layout layout, KeyOrder order = KeyOrder::as_written);
  // A writer that builds a value tree (see above); `finish_tree` gives it.
  static Writer tree();

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member; the value follows with one of the calls below.
  void key(std::string_view key);

  void null();
  void boolean(bool b);
  void string(std::string_view s);
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  void integer(I i) {
    if constexpr (std::is_signed_v<I>) {
      signed_integer(static_cast<std::int64_t>(i));
    } else {
      unsigned_integer(static_cast<std::uint64_t>(i));
    }
  }
  void f64(double d);
  void f32(float f);
  // A whole value tree, written without recursion.
  void value(const Value& v);

  // Levels of arrays and objects a text writer takes before refusing (by default the parser's default,
  // 127): a file read with a deeper parse (documents, doc/limits.hpp) is written with the same limit.
  void set_max_depth(std::size_t levels) { max_depth_ = levels; }

  // Makes room for `bytes` more bytes of text, so a large text is not copied as its buffer grows (none
  // where parts are kept as pieces: the text between them is small).
  void reserve(std::size_t bytes) {
    if (!keep_pieces_) out_.reserve(out_.size() + bytes);
  }

  // Writing the values of one large array or object on several threads. `part` gives a text writer
  // for one value written where this writer's next value goes (the next element of the open array, or
  // the value of a member whose key is written just before `put_part`): the same layout, key order
  // and depth limit, indented as deep. Parts are independent and may be filled on other threads;
  // `put_part`, called on this writer in order, writes each part's value here as if written here, and
  // the first refusal in that order is the one `finish` reports, named as it would have been (a part
  // refused before any key of its own names the key this writer wrote last). Not for tree writers.
  Writer part() const;
  void put_part(Writer&& part);
  // From here on, a part put here stays a piece of text of its own instead of being copied into this
  // writer's text, and a text past kSmallestPiece that outgrows its buffer goes on in a new piece
  // rather than being copied into a buffer twice as large (so do the parts made from here on):
  // `finish_pieces` gives the text as its pieces in order, for a large text that goes on to be
  // deflated where its pieces lie. Text writers with members as written only; others join.
  void keep_parts_as_pieces() { keep_pieces_ = !tree_ && order_ == KeyOrder::as_written; }
  bool builds_tree() const { return tree_; }
  // The bytes of text written so far (for reserving room before parts are put).
  std::size_t size() const { return piece_bytes_ + out_.size(); }

  // A writer that keeps pieces begins a new one only once its text holds kSmallestPiece bytes, and
  // makes each with twice the room of the last, up to kPieceBytes.
  static constexpr std::size_t kSmallestPiece = std::size_t{64} << 10;
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

  // Called in place of a value that has no JSON form (an enumeration byte that names no value). A text
  // writer refuses the text with `message`, and `finish` then gives that error (only the first refusal
  // counts); a tree writer stores null there and goes on.
  void refuse(std::string message);

  // False once something was refused (a non-finite float, invalid UTF-8, a call out of place).
  bool ok() const { return !error_; }
  // The text of the one complete value written, or the first error.
  Result<std::string> finish() &&;
  // The same text as pieces that give it when joined in order (see keep_parts_as_pieces), or the first
  // error.
  Result<std::vector<std::string>> finish_pieces() &&;
  // A tree writer's one complete value, or the error of a call out of place.
  Result<Value> finish_tree() &&;

 private:
  // One open array or object: what every writer needs of it, kept small since a level opens and
  // closes for nearly every value of a document.
  struct Level {
    bool object = false;
    std::size_t count = 0;
  };
  // What sorted and tree writers keep of each open level besides, in `extras_` beside `levels_`.
  struct LevelExtra {
    // KeyOrder::sorted: where each member's text lies in the buffer, to be put in order on close.
    struct Entry {
      std::string key;
      std::size_t begin = 0;
      std::size_t end = 0;
    };
    std::vector<Entry> entries;
    // Tree writers: the container being built, and the key it goes under in an enclosing object.
    std::string key;
    Array elements;
    std::vector<Member> members;
  };

  // Called first by every call that writes, where no place in the buffer is held: when the next
  // `bytes` (and a line's indentation) would make the buffer of a writer that keeps pieces grow, and
  // it holds kSmallestPiece bytes, its text becomes a piece and the writing goes on in a new buffer.
  // A buffer grows once seven eighths are filled (where strings that need escapes are written), so
  // that is where a piece ends. Only room: a call that writes more than it asked for grows the buffer
  // as ever.
  void room_for(std::size_t bytes) {
    if (!keep_pieces_) return;
    bytes += 2 * depth() + 2;
    if (out_.size() + bytes > out_.capacity() - out_.capacity() / 8) next_piece(bytes);
  }
  void next_piece(std::size_t bytes);
  void signed_integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  bool before_value();
  void after_value();
  void newline_indent(std::size_t depth);
  void fail(std::string message);
  void sort_members(Level& level, LevelExtra& extra);
  void put(Value v);  // tree writers: stores a finished value where the next one goes
  void begin_level(bool object);
  // Levels open here, and in the writer a part was made for.
  std::size_t depth() const { return base_depth_ + levels_.size(); }
  bool keeps_extras() const { return tree_ || order_ == KeyOrder::sorted; }
  // The last key written: a plain key of a text writer is held in `plain_key_`, which costs no call
  // to copy (keys are written for nearly every value), any other in `key_`.
  std::string_view last_key() const {
    return key_is_plain_ ? std::string_view(plain_key_, plain_key_size_) : std::string_view(key_);
  }
  void set_key(std::string_view k) {
    key_.assign(k);
    key_is_plain_ = false;
  }

  Layout layout_;
  KeyOrder order_;
  std::string out_;
  std::vector<Level> levels_;
  std::vector<LevelExtra> extras_;  // one per open level, for sorted and tree writers only
  std::string key_;  // the last key written, to name it in errors (see last_key)
  char plain_key_[kPlainKeyBytes] = {};
  std::uint8_t plain_key_size_ = 0;
  bool key_is_plain_ = false;
  bool after_key_ = false;
  bool done_ = false;
  bool tree_ = false;
  std::size_t max_depth_ = ParseOptions{}.max_depth;
  std::size_t base_depth_ = 0;  // parts: the levels open where the value goes
  bool wrote_key_ = false;      // parts: the last key is one of the part's own
  bool keyless_error_ = false;  // parts: the refusal came before any key, and is named on putting
  bool keep_pieces_ = false;
  std::vector<std::string> pieces_;  // the text before `out_`, when parts are kept as pieces
  std::size_t piece_bytes_ = 0;      // their bytes
  Value root_;  // tree writers: the finished value
  std::optional<Error> error_;
};

// A whole tree as text (pretty layout, or compact). Fails only for strings that are not valid UTF-8.
Result<std::string> to_pretty(const Value& v);
Result<std::string> to_compact(const Value& v);

}  // namespace qv::json
