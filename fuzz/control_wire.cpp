// The control channel's framing and request lines: the bytes a client sends, read in pieces of a size
// taken from the first input byte, split into lines, each line read as a request and answered with
// its params echoed. The framer never holds more than a line and its line feed, every line it gives
// is within the limit, and every reply line is one line of valid UTF-8 that parses back.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.hpp"
#include "base/utf8.hpp"
#include "fuzz/fuzz_target.hpp"
#include "quorvel/control_wire.hpp"

QV_FUZZ_TARGET(control_wire) {
  using namespace qv::app::control_wire;
  if (data.empty()) return;
  const std::size_t chunk = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  LineFramer framer;
  std::string line;
  auto answer = [](std::string_view l) {
    const ParsedLine parsed = parse_request_line(l);
    std::string reply;
    if (const auto* r = std::get_if<Request>(&parsed)) {
      qv::json::Object object;
      object.insert_or_assign("ok", qv::json::Value(true));
      object.insert_or_assign("result", r->params);
      reply = reply_line(qv::json::Value(std::move(object)), r->id);
    } else if (const auto* e = std::get_if<Refusal>(&parsed)) {
      reply = error_line(e->error);
    } else {
      return true;
    }
    if (reply.empty() || reply.back() != '\n' || std::count(reply.begin(), reply.end(), '\n') != 1 ||
        !qv::utf8::valid(reply) || !qv::json::parse(std::string_view(reply).substr(0, reply.size() - 1), {.max_depth = 1 << 20}))
      std::abort();
    return std::holds_alternative<Request>(parsed);
  };
  for (;;) {
    const LineFramer::Status status = framer.next(line);
    if (status == LineFramer::Status::line) {
      if (line.size() > kMaxLine) std::abort();
      if (!answer(line)) return;
      continue;
    }
    if (status == LineFramer::Status::too_long) return;
    if (framer.held() > kMaxHeld) std::abort();
    const std::span<char> space = framer.space();
    const std::size_t n = std::min({space.size(), chunk, input.size()});
    std::copy_n(input.data(), n, space.data());
    input.remove_prefix(n);
    framer.commit(n);
    if (n == 0) {
      if (auto rest = framer.take_rest()) answer(*rest);
      return;
    }
  }
}
