#pragma once
// The control channel's wire format, apart from the sockets: the control port setting, the framing
// of a byte stream into request lines, the reading of one request line, and the writing of a reply
// line. Everything here is plain computation over bytes, so the fuzz target drives it as the server
// does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"

namespace qv::app::control_wire {

// Longest request line, line feed not counted (a carriage return before it counts).
inline constexpr std::size_t kMaxLine = 4 * 1024 * 1024;
// Bytes held for one line at most: a line and its line feed.
inline constexpr std::size_t kMaxHeld = kMaxLine + 1;
// Bytes asked of the socket per read.
inline constexpr std::size_t kReadChunk = 8192;
// Nesting a request may use; one level more is "bad JSON".
inline constexpr std::size_t kMaxDepth = 512;

// The port named by `value`, read from `source` ("QUORVEL_CONTROL_PORT", "--control"): white space
// trimmed, an optional "+", decimal digits up to 65535 ("0" lets the system choose). No value gives
// none silently; anything else gives none and logs the warning "{source}: {quoted value} is not a
// port number; the control channel is off" with target "quorvel".
std::optional<std::uint16_t> control_port_from(std::string_view source, std::optional<std::string_view> value);

// Splits what a connection sends into lines. Bytes come in through `space` and `commit` (at most
// kReadChunk at a time, and never more than the current line may still take), so the framer holds at
// most kMaxHeld bytes whatever the peer sends; bytes after a line feed stay for the next line.
class LineFramer {
 public:
  enum class Status : std::uint8_t {
    line,       // `line` holds a line (line feed and one carriage return before it removed)
    too_long,   // kMaxHeld bytes and no line feed
    need_more,  // read more bytes, then ask again
  };

  // The next line, if the held bytes make one.
  Status next(std::string& line);
  // After the peer closed: the bytes of an unfinished last line, if any (handled as a request).
  std::optional<std::string> take_rest();

  // Where the next read goes and how many bytes it may bring (0 only when a line is complete or too
  // long, which `next` reports first).
  std::span<char> space();
  void commit(std::size_t bytes);
  std::size_t held() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  std::size_t start_ = 0;    // the current line begins here; bytes before it are spent
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no line feed
  std::size_t reserved_ = 0; // bytes handed out by space() and not yet committed
};

// A request line read: skipped (blank), a request, or the transport's error reply text (after which
// the connection closes).
struct Skip {};
struct Request {
  std::string method;
  json::Value id;      // null when absent
  json::Value params;  // an empty object when absent
};
struct Refusal {
  std::string error;
};
using ParsedLine = std::variant<Skip, Request, Refusal>;

ParsedLine parse_request_line(std::string_view line);

// The transport's own error texts.
inline constexpr std::string_view kTooLong = "request line longer than 4194304 bytes; closing the connection";
inline constexpr std::string_view kTooMany = "too many control connections";
inline constexpr std::string_view kOtherUser = "control connection refused: another user";
inline constexpr std::string_view kTimeout = "timeout";

// The reply line for an answer: an object gets `id` as its member "id" (replacing one it held); any
// other value is written as it is. Strings and keys that are not valid UTF-8 are written with U+FFFD
// in place of each bad sequence; the text is compact with sorted keys, then a line feed.
std::string reply_line(json::Value answer, const json::Value& id);
// {"error": text, "ok": false} and a line feed: the transport's replies without an id.
std::string error_line(std::string_view text);

}  // namespace qv::app::control_wire
