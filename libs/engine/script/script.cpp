/*
 * Turns script text into steps and runs them one after another through a callback. The text is
 * parsed whole before a step runs, so a syntax error leaves nothing half done. For each step, the
 * run resolves its parameters against the results gathered so far, calls the command, then appends
 * its result. That list is the state later references read: a step's position in it is its
 * zero-based number. Errors travel up as plain text, gaining a line or step position on the way.
 */
#include "engine/script/script.hpp"

#include <charconv>
#include <iterator>
#include <utility>

#include "base/json_write.hpp"
#include "base/utf8.hpp"

namespace qv::script {
namespace {

// Removed from the front of a script before its first character is examined, since that character
// decides between array and line form.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A string's interpolated text may grow to this and no further: each "${...}" can insert a whole
// result, so a short string repeating one reference to a large result would otherwise ask for
// gigabytes.
constexpr std::size_t kMaxInterpolated = std::size_t{64} << 20;
// Wording for the error message; it must change together with kMaxInterpolated, where 64 << 20 is
// 67,108,864 bytes.
constexpr std::string_view kMaxInterpolatedText = "64 MiB";

// A failed walk shows the value it stopped at cut to this many bytes.
constexpr std::size_t kShownValueBytes = 120;

// Parameters nested deeper than the reader allows can only come from a caller that built them in
// memory; resolving recurses, so they are refused rather than walked.
constexpr std::size_t kMaxDepth = json::ParseOptions{}.max_depth + 1;

std::string json_fault(const json::Error& e) { return e.text(); }

// The reader's error is flattened to text here so that callers can put "script: " or a line number
// in front of it.
std::expected<json::Value, Message> read_json(std::string_view text) {
  json::Result<json::Value> v = json::parse(text);
  if (!v) return std::unexpected(json_fault(v.error()));
  return std::move(*v);
}

std::expected<std::vector<Step>, Message> parse_array(std::string_view text) {
  std::expected<json::Value, Message> value = read_json(text);
  if (!value) return std::unexpected("script: " + value.error());
  const json::Array* elements = value->if_array();
  if (!elements) return std::unexpected(Message("script: expected an array"));
  std::vector<Step> steps;
  steps.reserve(elements->size());
  // Steps are numbered from 0 in the message, the same numbering that references such as `$0` use.
  // One bad element rejects the whole array.
  for (std::size_t i = 0; i < elements->size(); ++i) {
    std::expected<Step, Message> step = step_of((*elements)[i]);
    if (!step) return std::unexpected("step " + std::to_string(i) + ": " + step.error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

// Because a run of these is skipped as a unit, `name {...}`, `name={...}` and `name = {...}` all
// split alike.
constexpr bool is_separator(char c) { return c == ' ' || c == '\t' || c == '='; }

// One line that is neither blank nor a comment.
std::expected<Step, Message> parse_line(std::string_view line) {
  // The caller must pass a trimmed, non-empty line, or front() would be undefined. A line opening
  // with a brace is a complete step object and has to name its own command.
  if (line.front() == '{') {
    std::expected<json::Value, Message> value = read_json(line);
    if (!value) return std::unexpected(std::move(value).error());
    return step_of(*value);
  }
  // For `a.b = {"x":1}` the name ends at split 3, the separators at 3 to 5 are skipped, and the
  // JSON starts at 6.
  std::size_t split = 0;
  while (split < line.size() && !is_separator(line[split])) ++split;
  Step step{std::string(line.substr(0, split)), json::Value(json::Object())};
  std::size_t from = split;
  while (from < line.size() && is_separator(line[from])) ++from;
  const std::string_view rest = utf8::trim_white_space(line.substr(from));
  // A bare command name is a complete step; it keeps the empty object set above as its parameters.
  if (rest.empty()) return step;
  std::expected<json::Value, Message> params = read_json(rest);
  if (!params) return std::unexpected(std::move(params).error());
  step.params = std::move(*params);
  return step;
}

std::expected<std::vector<Step>, Message> parse_lines(std::string_view text) {
  std::vector<Step> steps;
  std::size_t number = 0;
  std::size_t pos = 0;
  // The `<=` lets the last line, which has no line feed, be read: its end is text.size(), so pos
  // becomes one more and the loop stops. An empty text makes one blank pass and gives no steps.
  while (pos <= text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so those count towards the number in an
    // error.
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = utf8::trim_white_space(line);
    if (line.empty() || line.front() == '#' || line.starts_with("//")) continue;
    std::expected<Step, Message> step = parse_line(line);
    if (!step) return std::unexpected("line " + std::to_string(number) + ": " + step.error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

// A decimal step number or array index, with an optional leading "+"; none for anything else,
// an empty text and a number past 64 bits included.
std::optional<std::uint64_t> index_of(std::string_view text) {
  // from_chars takes no plus sign, so one is removed by hand. "+3" gives 3, while "-1", "++3" and
  // "3x" give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The compact JSON text of a value; a string that is not UTF-8 cannot be written, and the writer's
// error stands in for the text.
std::string compact(const json::Value& v) {
  json::Result<std::string> text = json::to_compact(v);
  return text ? std::move(*text) : text.error().text();
}

// `text` cut to its longest prefix of at most `limit` bytes that ends on a character boundary,
// followed by "…" when anything was cut.
std::string shown(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With a limit of
  // 120 and a three-byte character starting at 119, the cut moves from 120 to 119 and the
  // character goes whole.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  text += "\u2026";
  return text;
}

std::string shown_reference(std::string_view reference) { return "`$" + std::string(reference) + "`"; }

// The value a reference names, in place in `results`.
std::expected<const json::Value*, Message> walk(std::string_view reference, std::span<const json::Value> results) {
  // Dots separate the segments: "2.items.0" takes the third step's result, its member `items`,
  // then element 0. The pointer returned aims into `results`, so it must be used or copied before
  // that list changes.
  std::size_t dot = reference.find('.');
  const std::string_view first = reference.substr(0, dot);
  const json::Value* at = nullptr;
  if (first == "last") {
    if (results.empty()) return std::unexpected(Message("`$last` before any step"));
    at = &results.back();
  } else {
    const std::optional<std::uint64_t> step = index_of(first);
    if (!step) return std::unexpected("bad reference " + shown_reference(reference));
    // Only finished steps have results, so a step can refer neither to itself nor to a later one.
    if (*step >= results.size()) {
      return std::unexpected(shown_reference(reference) + ": step " + std::to_string(*step) + " hasn't run (only " +
                             std::to_string(results.size()) + " have)");
    }
    at = &results[*step];
  }
  while (dot != std::string_view::npos) {
    const std::size_t start = dot + 1;
    dot = reference.find('.', start);
    const std::string_view segment =
        reference.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    const json::Value* next = nullptr;
    // The container decides how a segment is read: "0" is a key in an object but an index in an
    // array. Other values have nothing inside, so `next` stays null and the walk fails below.
    if (const json::Object* o = at->if_object()) {
      next = o->find(segment);
    } else if (const json::Array* a = at->if_array()) {
      const std::optional<std::uint64_t> i = index_of(segment);
      if (i && *i < a->size()) next = &(*a)[*i];
    }
    if (!next) {
      return std::unexpected(shown_reference(reference) + ": no `" + std::string(segment) + "` in " +
                             shown(compact(*at), kShownValueBytes));
    }
    at = next;
  }
  return at;
}

// With a first result of {"id":7}, "item ${0.id}" becomes "item 7". Inserted text is not scanned
// again, because `pos` moves on in the source text and not in the output; a result that itself
// contains "${" stays literal.
std::expected<json::Value, Message> interpolate(std::string_view text, std::span<const json::Value> results) {
  std::string out;
  std::size_t pos = 0;
  for (std::size_t open = text.find("${"); open != std::string_view::npos; open = text.find("${", pos)) {
    out.append(text, pos, open - pos);
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) return std::unexpected("unclosed `${` in " + utf8::quote(text));
    const std::string_view reference = text.substr(open + 2, close - open - 2);
    const std::expected<const json::Value*, Message> value = walk(reference, results);
    if (!value) return std::unexpected(value.error());
    // Strings go in without JSON quotes; other values go in as compact JSON.
    const std::optional<std::string_view> s = (*value)->as_string();
    const std::string written = s ? std::string() : compact(**value);
    const std::string_view piece = s ? *s : std::string_view(written);
    // Tested before appending, so an oversized piece is refused without growing `out`.
    if (out.size() + piece.size() > kMaxInterpolated) {
      return std::unexpected(shown_reference(reference) + ": the interpolated text passes " +
                             std::string(kMaxInterpolatedText));
    }
    out += piece;
    pos = close + 1;
  }
  out.append(text, pos);
  return json::Value(std::move(out));
}

std::expected<json::Value, Message> resolve_at(const json::Value& value, std::span<const json::Value> results,
                                               std::size_t depth) {
  // Depth starts at 0 for the parameters value and rises by one for each array or object entered.
  if (depth > kMaxDepth) {
    return std::unexpected("parameters nested more than " + std::to_string(kMaxDepth) + " levels deep");
  }
  if (const json::String* s = value.if_string()) {
    const std::string_view text = s->view();
    // A whole-string reference keeps the type of what it names: "$0.id" can give the number 7,
    // where "${0.id}" gives the string "7". A space or brace after the dollar sign rules this form
    // out, so "$5 off" stays text, but "$5" refers to step 5. A lone "$" is also text.
    if (text.size() >= 2 && text.front() == '$' && text.find_first_of(" {", 1) == std::string_view::npos) {
      return lookup(text.substr(1), results);
    }
    if (text.find("${") == std::string_view::npos) return value;
    return interpolate(text, results);
  }
  if (const json::Array* a = value.if_array()) {
    json::Array out;
    out.reserve(a->size());
    for (const json::Value& element : *a) {
      std::expected<json::Value, Message> r = resolve_at(element, results, depth + 1);
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return json::Value(std::move(out));
  }
  if (const json::Object* o = value.if_object()) {
    std::vector<json::Member> members;
    members.reserve(o->size());
    for (const json::Member& m : *o) {
      std::expected<json::Value, Message> r = resolve_at(m.value, results, depth + 1);
      if (!r) return r;
      // Keys are copied as written; references are resolved in values only.
      members.push_back({m.key, std::move(*r)});
    }
    return json::Value(json::Object::from_members(std::move(members)));
  }
  return value;
}

}  // namespace

std::expected<std::vector<Step>, Message> parse(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  text = utf8::trim_white_space(text);
  // A text starting with a brace is not an array, so it goes to the line reader, which expects
  // each step object to fit on one line.
  if (text.starts_with('[')) return parse_array(text);
  return parse_lines(text);
}

// Shared by array elements and JSON lines, so both accept the same shape. Missing or null `params`
// become an empty object; members other than `command` and `params` are ignored.
std::expected<Step, Message> step_of(const json::Value& value) {
  const json::Value* command = value.find("command");
  const std::optional<std::string_view> name = command ? command->as_string() : std::nullopt;
  if (!name || name->empty()) return std::unexpected(Message("missing `command`"));
  Step step{std::string(*name), json::Value(json::Object())};
  if (const json::Value* params = value.find("params"); params && !params->is_null()) {
    if (!params->if_object()) return std::unexpected(Message("`params` must be an object"));
    step.params = *params;
  }
  return step;
}

std::expected<json::Value, Message> resolve(const json::Value& value, std::span<const json::Value> results) {
  return resolve_at(value, results, 0);
}

// Returns a copy, so the value stays valid when the results list later grows.
std::expected<json::Value, Message> lookup(std::string_view reference, std::span<const json::Value> results) {
  std::expected<const json::Value*, Message> at = walk(reference, results);
  if (!at) return std::unexpected(std::move(at).error());
  return **at;
}

// On failure the outcome still holds the results of the steps before it, so their count equals the
// failing step's index. A null `budget` means no limit.
Outcome run(std::span<const Step> steps, const RunCommand& run_command, Budget* budget) {
  Outcome out;
  out.results.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    auto fail = [&](Message message) { out.failure = Failure{step.command, i, std::move(message)}; };
    if (budget) {
      if (budget->steps_left == 0) {
        fail("the run takes more than " + std::to_string(budget->total) + " steps, nested scripts included");
        break;
      }
      // Charged before the command runs, so a nested script sharing this budget finds its parent
      // step already counted. With a total of 2, a step running a two-step script uses one, its
      // first inner step the other, and the second inner step fails.
      --budget->steps_left;
    }
    std::expected<json::Value, Message> params = resolve(step.params, out.results);
    if (!params) {
      fail(std::move(params).error());
      break;
    }
    EngineResult<json::Value> result = run_command(step.command, std::move(*params));
    if (!result) {
      fail(result.error().message());
      break;
    }
    // Appended only on success and once per step, which keeps position and step number equal for
    // the references of later steps.
    out.results.push_back(std::move(*result));
  }
  return out;
}

}  // namespace qv::script
