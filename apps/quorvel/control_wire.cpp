/*
 * Cuts a byte stream into request lines, reads each line as a JSON request and writes answers back
 * as single lines. A caller loops on `LineFramer::next`; on need_more it reads into the span from
 * `space`, passes the count to `commit` and asks again, and at the end of the stream `take_rest`
 * gives what is left. Lines go to `parse_request_line`, and both reply writers share
 * `append_compact`. `control_port_from` stands apart from that path and keeps no state.
 */
#include "quorvel/control_wire.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/json_write.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"

namespace qv::app::control_wire {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The value as a quoted string for the log: invalid UTF-8 shown as U+FFFD, quotes, backslashes and
// control characters escaped, so a hostile environment value cannot forge log lines.
std::string quoted(std::string_view raw) {
  const std::string text = utf8::lossy(raw);
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
    // character in the test below.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", unsigned(u));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Appends `v` as compact JSON. Iterative (results may nest as deep as the document's groups), with
// every string and key made valid UTF-8 on the way and no depth limit.
void append_compact(std::string& out, const json::Value& root) {
  // A container whose closing bracket is still owed; `next` is the index of the element or member
  // to write next. The pointers lead into the tree under `root`, which must not change meanwhile.
  struct Open {
    const json::Value* v;
    std::size_t next = 0;
    std::vector<std::pair<std::string, const json::Value*>> members;  // objects: keys as written
  };
  std::vector<Open> open;
  auto text = [&](std::string_view s) {
    if (!json::append_string(out, s)) json::append_string(out, utf8::lossy(s));
  };
  // Writes a scalar whole, but only the opening bracket of a container; the loop below writes its
  // contents and closes it.
  auto start = [&](const json::Value& v) {
    switch (v.kind()) {
      case json::Kind::null: out += "null"; break;
      case json::Kind::boolean: out += *v.as_bool() ? "true" : "false"; break;
      case json::Kind::unsigned_integer: out += std::to_string(*v.as_u64()); break;
      case json::Kind::signed_integer: out += std::to_string(*v.as_i64()); break;
      case json::Kind::floating:
        if (!json::append_f64(out, v.if_float()->value)) out += "null";
        break;
      case json::Kind::string: text(*v.if_string()); break;
      case json::Kind::array:
        out += '[';
        open.push_back({&v, 0, {}});
        break;
      case json::Kind::object: {
        out += '{';
        Open o{&v, 0, {}};
        bool bad = false;
        for (const json::Member& m : v.if_object()->members()) {
          bad = bad || !utf8::valid(m.key);
          o.members.emplace_back(m.key, &m.value);
        }
        if (bad) {
          // Keys that change under U+FFFD may change their order or meet another key: sort again,
          // the last of equal keys winning as everywhere in the tree.
          for (auto& [k, value] : o.members) k = utf8::lossy(k);
          // The sort must be stable, so that among equal keys the later member still comes last
          // and the loop below drops the earlier one. Two keys of one bad byte each, 0xfe and
          // 0xff, both become U+FFFD, and only the second member is kept.
          std::stable_sort(o.members.begin(), o.members.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
          std::vector<std::pair<std::string, const json::Value*>> kept;
          for (auto& m : o.members) {
            if (!kept.empty() && kept.back().first == m.first) kept.pop_back();
            kept.push_back(std::move(m));
          }
          o.members = std::move(kept);
        }
        open.push_back(std::move(o));
        break;
      }
    }
  };
  start(root);
  // Each pass writes one element or member of the innermost container, or closes it. [1,[2]] takes
  // five passes after the first bracket: "1", ",[", "2", "]" and "]".
  while (!open.empty()) {
    Open& top = open.back();
    if (const json::Array* a = top.v->if_array()) {
      if (top.next < a->size()) {
        if (top.next > 0) out += ',';
        // `next` moves on before `start` runs, because `start` may grow `open` and leave `top`
        // dangling.
        start((*a)[top.next++]);
      } else {
        out += ']';
        open.pop_back();
      }
    } else {
      if (top.next < top.members.size()) {
        if (top.next > 0) out += ',';
        const auto& [key, value] = top.members[top.next++];
        json::append_string(out, key);
        out += ':';
        start(*value);  // may grow `open`: `top` is not used after this
      } else {
        out += '}';
        open.pop_back();
      }
    }
  }
}

}  // namespace

std::optional<std::uint16_t> control_port_from(std::string_view source, std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  std::string_view s = trim(*value);
  // One plus sign at most: "+8080" gives 8080, "++1" fails at the second sign, and a lone "+"
  // leaves nothing and fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  bool fine = !s.empty();
  std::uint32_t port = 0;
  for (char c : s) {
    if (c < '0' || c > '9') {
      fine = false;
      break;
    }
    port = port * 10 + std::uint32_t(c - '0');
    // Testing after each digit keeps the sum from overflowing however long the text is: `port` is
    // at most 65535 before a step and 655359 after it. Leading zeros do no harm, so "0080" gives
    // 80.
    if (port > 65535) {
      fine = false;
      break;
    }
  }
  if (!fine) {
    // Quotes the value as it came, not the trimmed text, so stray white space shows in the log.
    log::warn("quorvel", std::string(source) + ": " + quoted(*value) + " is not a port number; the control channel is off");
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

LineFramer::Status LineFramer::next(std::string& line) {
  const std::size_t avail = held();
  const std::size_t limit = std::min(avail, kMaxHeld);
  const char* begin = buffer_.data() + start_;
  // The search resumes at `scanned_`, so a long line arriving over many reads is not searched from
  // its start each time.
  const void* lf = scanned_ < limit ? std::memchr(begin + scanned_, '\n', limit - scanned_) : nullptr;
  if (lf) {
    std::size_t len = static_cast<std::size_t>(static_cast<const char*>(lf) - begin);
    // Taken before the carriage return is dropped, since both end bytes are spent: "ab\r\n" gives
    // the line "ab" and moves `start_` by 4. `scanned_` counts from `start_`, so it must return to
    // 0 when `start_` moves.
    const std::size_t used = len + 1;
    if (len > 0 && begin[len - 1] == '\r') --len;
    line.assign(begin, len);
    start_ += used;
    scanned_ = 0;
    // Spent bytes go once they outweigh what is held, so the buffer stays within kMaxHeld plus one
    // read and the moves cost no more than the bytes read.
    if (start_ > held()) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return Status::line;
  }
  scanned_ = limit;
  return avail >= kMaxHeld ? Status::too_long : Status::need_more;
}

// Bytes handed out by `space` count as held until `commit` cuts them off, so `commit(0)` must come
// first at the end of the stream. Unlike `next`, this keeps a trailing carriage return, which the
// trim in `parse_request_line` removes.
std::optional<std::string> LineFramer::take_rest() {
  if (held() == 0) return std::nullopt;
  std::string rest(buffer_.data() + start_, held());
  buffer_.clear();
  start_ = scanned_ = 0;
  return rest;
}

std::span<char> LineFramer::space() {
  const std::size_t avail = held();
  // Reads shrink near the limit: with 4194300 bytes held, only 5 more are offered.
  const std::size_t room = avail >= kMaxHeld ? 0 : std::min(kReadChunk, kMaxHeld - avail);
  // Spent bytes are dropped only when they are at least as many as the bytes to be moved, and
  // before the resize, so that the span returned points at the final place.
  if (start_ > 0 && start_ >= avail) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  const std::size_t old = buffer_.size();
  buffer_.resize(old + room);
  reserved_ = room;
  return {buffer_.data() + old, room};
}

void LineFramer::commit(std::size_t bytes) {
  bytes = std::min(bytes, reserved_);
  // Cuts off the unused tail: 100 bytes read into a span of 8192 remove 8092. The clamp above
  // keeps the subtraction from wrapping, and a second commit in a row changes nothing.
  buffer_.resize(buffer_.size() - (reserved_ - bytes));
  reserved_ = 0;
}

ParsedLine parse_request_line(std::string_view line) {
  if (!utf8::valid(line)) return Refusal{"not a control request (invalid UTF-8); closing the connection"};
  const std::string_view text = trim(line);
  if (text.empty()) return Skip{};
  json::ParseOptions options;
  options.max_depth = kMaxDepth;
  json::Result<json::Value> parsed = json::parse(text, options);
  if (!parsed) {
    return Refusal{"bad JSON (" + parsed.error().text() +
                   "); expected one JSON request object per line; closing the connection"};
  }
  json::Object* object = parsed->if_object();
  if (!object) return Refusal{"not a control request (expected a JSON object); closing the connection"};
  const json::Value* method = object->find("method");
  if (!method || !method->if_string()) {
    return Refusal{"not a control request (missing string `method`); closing the connection"};
  }
  Request request;
  // Copied before the takes below, because `method` points into the object they change.
  request.method = *method->if_string();
  if (std::optional<json::Value> id = object->take("id")) request.id = std::move(*id);
  // A value of any kind is accepted here, null and arrays included; only a missing member becomes
  // an empty object.
  if (std::optional<json::Value> params = object->take("params")) {
    request.params = std::move(*params);
  } else {
    request.params = json::Object();
  }
  return request;
}

std::string reply_line(json::Value answer, const json::Value& id) {
  // A request without an id has a null one, so its reply carries "id":null.
  if (json::Object* object = answer.if_object()) object->insert_or_assign("id", id);
  std::string out;
  append_compact(out, answer);
  out += '\n';
  return out;
}

std::string error_line(std::string_view text) {
  json::Object reply;
  reply.insert_or_assign("error", json::Value(text));
  reply.insert_or_assign("ok", json::Value(false));
  std::string out;
  // For the text "timeout" the line is {"error":"timeout","ok":false}.
  append_compact(out, json::Value(std::move(reply)));
  out += '\n';
  return out;
}

}  // namespace qv::app::control_wire
