// The control channel's wire format: the port setting, line framing, request lines and reply lines.
// The same cases go over a real socket with real clients in control_transport_test.py.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "quorvel/control_wire.hpp"
#include "shell_test_support.hpp"

namespace qv::app::control_wire {
namespace {

// White space around the number, one leading plus and leading zeros are accepted, so "\t00042\n"
// gives 42. A sign alone, a second plus, inner blanks and anything above 65535 give no port and
// one warning. An unset value gives no port silently, but an empty text is warned about.
TEST(ControlWire, PortTexts) {
  struct Case {
    std::optional<std::string_view> value;
    std::optional<std::uint16_t> port;
    bool warned;
  };
  const Case cases[] = {
      {" 8080 ", 8080, false},   {"+8080", 8080, false},  {"0", 0, false},       {"65535", 65535, false},
      {"\t00042\n", 42, false},  {"-1", {}, true},        {"65536", {}, true},    {"80a", {}, true},
      {"", {}, true},            {"+", {}, true},         {"++1", {}, true},      {"99999999999999999999", {}, true},
      {"8 0", {}, true},         {std::nullopt, {}, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count below is that of one call and not a running total.
    shell_test::CapturedLog log;
    EXPECT_EQ(control_port_from("QUORVEL_CONTROL_PORT", c.value), c.port) << (c.value ? *c.value : "(none)");
    EXPECT_EQ(log.lines().size(), c.warned ? 1u : 0u) << (c.value ? *c.value : "(none)");
  }
  // The value is quoted with its special characters escaped: a hostile value cannot forge a log line.
  shell_test::CapturedLog log;
  // The line feed and the quote come out as backslash escapes and the lone byte FF, which is not
  // UTF-8, as the replacement character EF BF BD. The log still gets one line.
  EXPECT_EQ(control_port_from("--control", "1\n\"x\xff"), std::nullopt);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "WARN quorvel: --control: \"1\\n\\\"x\xEF\xBF\xBD\" is not a port number; the control channel is off");
}

// Feeds `input` through the framer in reads of `chunk` bytes, as serve does, and gives the lines and
// how the stream ended ("eof", "too_long").
struct Framed {
  std::vector<std::string> lines;
  std::string end;
};
// Complete lines are drained before more bytes are copied in, since one read can hold several. Any
// status other than line or too_long means the framer needs input. A too_long ends the run at
// once, but lines gathered before it stay in the result.
Framed frame(std::string_view input, std::size_t chunk) {
  Framed out;
  LineFramer framer;
  std::string line;
  for (;;) {
    const LineFramer::Status status = framer.next(line);
    if (status == LineFramer::Status::line) {
      out.lines.push_back(line);
      continue;
    }
    if (status == LineFramer::Status::too_long) {
      out.end = "too_long";
      return out;
    }
    // Checked each time before more is read, so the bound on buffered bytes is tested throughout
    // the stream and not just at its end.
    EXPECT_LE(framer.held(), kMaxHeld);
    std::span<char> space = framer.space();
    // The framer's free space can be smaller than the chunk, so a read takes the least of space,
    // chunk and remaining input. With a nonzero chunk and some free space, n is 0 only when the
    // input is used up, which stands for end of file below.
    const std::size_t n = std::min({space.size(), chunk, input.size()});
    std::copy_n(input.data(), n, space.data());
    input.remove_prefix(n);
    framer.commit(n);
    if (n == 0) {
      // A last line without a line feed is handed over only here; for "a\nb" the loop yields "a"
      // and this yields "b". Input ending in a line feed must leave nothing, or an extra empty
      // line would appear.
      if (auto rest = framer.take_rest()) out.lines.push_back(*rest);
      out.end = "eof";
      return out;
    }
  }
}

// The line feed does not count towards kMaxLine, but a carriage return before it does, although it
// is removed afterwards. So kMaxLine bytes with "\n" pass, the same bytes with "\r\n" are too
// long, and one byte fewer with "\r\n" passes.
TEST(ControlWire, FramingKeepsItsLimitsWhateverTheReadSize) {
  const std::string max_line(kMaxLine, 'x');
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
    std::string end;
  };
  const Case cases[] = {
      {"two lines", "a\nb\n", {"a", "b"}, "eof"},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}, "eof"},
      {"one CR removed", "a\r\r\n", {"a\r"}, "eof"},
      {"last line without LF", "a\nb", {"a", "b"}, "eof"},
      {"blank lines are lines", "\n\r\n\n", {"", "", ""}, "eof"},
      {"exactly the longest line", max_line + "\n", {max_line}, "eof"},
      {"one byte more", max_line + "x\n", {}, "too_long"},
      {"CRLF at the longest", max_line.substr(1) + "\r\n", {max_line.substr(1)}, "eof"},
      {"CR and LF one past", max_line + "\r\n", {}, "too_long"},
      {"longest line then more", max_line + "\n{}\n", {max_line, "{}"}, "eof"},
      {"long unfinished last line", max_line, {max_line}, "eof"},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {std::size_t(1) << 20, kReadChunk, std::size_t(7)}) {
      // In reads of 7 bytes an input above 100000 bytes would take more than 14000 rounds, so
      // those cases run with the two larger sizes only.
      if (chunk == 7 && c.input.size() > 100000) continue;
      const Framed got = frame(c.input, chunk);
      EXPECT_EQ(got.lines, c.lines) << c.name << " chunk " << chunk;
      EXPECT_EQ(got.end, c.end) << c.name << " chunk " << chunk;
    }
  }
}

// Flattens the three outcomes of parsing into one text, so that a table can hold them: "skip", the
// refusal's message, or method, id and params separated by blanks.
std::string describe(const ParsedLine& p) {
  if (std::holds_alternative<Skip>(p)) return "skip";
  if (auto* r = std::get_if<Refusal>(&p)) return r->error;
  const auto& q = std::get<Request>(p);
  return q.method + " " + *json::to_compact(q.id) + " " + *json::to_compact(q.params);
}

// A missing id reads as null and missing params as an empty object, while params given as null
// stay null. UTF-8 is checked before JSON: a good object followed by the cut-off bytes E2 82 is
// refused for its encoding, not for trailing characters. Columns count from 1, so the x after the
// 14-byte object and a blank is at 16, and the 513th bracket is the first one over the depth
// limit.
TEST(ControlWire, RequestLines) {
  const std::string deep(1'000'000, '[');
  struct Case {
    std::string line;
    std::string want;
  };
  const Case cases[] = {
      {"", "skip"},
      {" \t\r ", "skip"},
      {R"({"method":"a"})", "a null {}"},
      {R"(  {"method":"a","id":7,"params":[1,2],"x":0}  )", "a 7 [1,2]"},
      {R"({"method":"a","id":"s","params":null})", "a \"s\" null"},
      {R"({"method":"a","id":{"k":[true]}})", "a {\"k\":[true]} {}"},
      {"{\"method\":\"\xC3\xA9\"}", "\xC3\xA9 null {}"},
      {"[1]", "not a control request (expected a JSON object); closing the connection"},
      {"5", "not a control request (expected a JSON object); closing the connection"},
      {R"({"method":5})", "not a control request (missing string `method`); closing the connection"},
      {R"({"id":1})", "not a control request (missing string `method`); closing the connection"},
      {"\xC3\x28", "not a control request (invalid UTF-8); closing the connection"},
      {"\xC0\xAF", "not a control request (invalid UTF-8); closing the connection"},
      {"\xED\xA0\x80", "not a control request (invalid UTF-8); closing the connection"},
      {"{\"method\":\"a\"}\xE2\x82", "not a control request (invalid UTF-8); closing the connection"},
      {R"({"method":"a"} x)",
       "bad JSON (trailing characters at line 1 column 16); expected one JSON request object per line; closing the "
       "connection"},
      {"POST / HTTP/1.1",
       "bad JSON (expected value at line 1 column 1); expected one JSON request object per line; closing the "
       "connection"},
      {deep,
       "bad JSON (recursion limit exceeded at line 1 column 513); expected one JSON request object per line; "
       "closing the connection"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(parse_request_line(c.line)), c.want) << c.line.substr(0, 40);
  // 512 levels are taken.
  std::string nested = R"({"method":"a","params":)" + std::string(511, '[') + std::string(511, ']') + "}";
  // The request object itself is one level and the arrays add 511, which makes exactly 512; one
  // more bracket would be refused.
  EXPECT_TRUE(std::holds_alternative<Request>(parse_request_line(nested)));
}

// The request's id replaces the one the answer already holds, and keys come out sorted whatever
// the order of insertion. Each invalid byte, in keys as in values, becomes one replacement
// character, so FF FE gives two.
TEST(ControlWire, ReplyLines) {
  json::Object answer;
  answer.insert_or_assign("ok", json::Value(true));
  answer.insert_or_assign("result", json::Value("bad \xFF\xFE name"));
  answer.insert_or_assign("id", json::Value("replaced"));
  json::Object bad_key;
  bad_key.insert_or_assign("z\xFF", json::Value(1));
  bad_key.insert_or_assign("a", json::Value(2.5));
  answer.insert_or_assign("more", json::Value(std::move(bad_key)));
  EXPECT_EQ(reply_line(json::Value(answer), json::Value(7)),
            "{\"id\":7,\"more\":{\"a\":2.5,\"z\xEF\xBF\xBD\":1},\"ok\":true,\"result\":\"bad \xEF\xBF\xBD\xEF\xBF\xBD "
            "name\"}\n");
  // Only an object can carry an id; an answer of another kind is written as it is, and the 7 is
  // dropped.
  EXPECT_EQ(reply_line(json::Value(json::Array{json::Value(1)}), json::Value(7)), "[1]\n");
  EXPECT_EQ(error_line(kTooMany), "{\"error\":\"too many control connections\",\"ok\":false}\n");
  // Deeper than any writer limit: written without recursion.
  json::Value deep = json::Value(json::Array());
  // Each round wraps the tree so far in one more array, from the inside out, so building it needs
  // no recursion either.
  for (int i = 0; i < 100000; ++i) {
    json::Array outer;
    outer.push_back(std::move(deep));  // an initializer list would copy the whole tree each time
    deep = json::Value(std::move(outer));
  }
  const std::string line = reply_line(std::move(deep), json::Value());
  // The innermost empty array and 100000 wrappers give 100001 pairs of brackets, and the line feed
  // adds one: 200003 bytes.
  EXPECT_EQ(line.size(), 2 * 100001 + 1);
}

}  // namespace
}  // namespace qv::app::control_wire
