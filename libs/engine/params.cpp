/*
 * Reads typed arguments out of a command's JSON parameters. Most readers give none when the key is
 * missing or holds another kind of value, which leaves the default to the caller; the text reader
 * gives an empty string instead. They keep no state and leave the parameters unchanged. Finding
 * the targets works differently: the command's own parameter description decides which keys count.
 */
#include "engine/params.hpp"

#include <array>

#include "engine/command.hpp"

namespace qv::cmd {
namespace {

const json::Value* member(const json::Value& params, std::string_view key) { return params.find(key); }

// The first `N` elements of the array under `key`, when they are all numbers.
template <std::size_t N>
std::optional<std::array<double, N>> leading_numbers(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  const json::Array* a = v ? v->if_array() : nullptr;
  // A longer array is accepted and its rest ignored: [1, 2, 3] read as a point gives 1 and 2.
  if (!a || a->size() < N) return std::nullopt;
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::optional<double> d = (*a)[i].as_f64();
    if (!d) return std::nullopt;
    out[i] = *d;
  }
  return out;
}

// ASCII only and independent of the locale. An underscore separates words, so "item_id" contains
// the word "id".
constexpr bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Compares whole runs of letters and digits, so "ids" does not count as "id".
bool has_word(std::string_view text, std::string_view word) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_word_char(text[i])) ++i;
    if (text.substr(start, i - start) == word) return true;
  }
  return false;
}

// The unsigned integers of an "ids" array, other elements skipped.
std::vector<ItemId> unsigned_ids(const json::Array& a) {
  std::vector<ItemId> out;
  for (const json::Value& v : a) {
    if (const auto id = v.as_u64()) out.push_back(ItemId{*id});
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> id_param(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  return v ? v->as_u64() : std::nullopt;
}

std::optional<bool> bool_param(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  return v ? v->as_bool() : std::nullopt;
}

std::optional<double> number_param(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  return v ? v->as_f64() : std::nullopt;
}

std::optional<std::string> str_param(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  if (const json::String* s = v ? v->if_string() : nullptr) return s->str();
  return std::nullopt;
}

std::optional<std::string_view> nul_path_key(const json::Value& params) {
  // System calls end a path at its first NUL, so a longer text would silently name another file.
  // The key returned is a view of a literal and stays valid.
  for (const std::string_view key : {std::string_view("path"), std::string_view("dir")}) {
    const json::Value* v = member(params, key);
    const json::String* s = v ? v->if_string() : nullptr;
    if (s && s->str().find('\0') != std::string::npos) return key;
  }
  return std::nullopt;
}

std::string text_param(const json::Value& params, std::string_view key) {
  const json::Value* v = member(params, key);
  const json::String* s = v ? v->if_string() : nullptr;
  // A missing text and an empty one give the same result; str_param tells them apart.
  if (!s) return {};
  std::string out;
  out.reserve(s->size());
  for (std::size_t i = 0; i < s->size(); ++i) {
    const char c = (*s)[i];
    if (c != '\r') {
      out.push_back(c);
    } else {
      out.push_back('\n');
      // Steps over the second half of a "\r\n" pair, which would otherwise become two line breaks:
      // "a\r\nb\rc" gives "a\nb\nc".
      if (i + 1 < s->size() && (*s)[i + 1] == '\n') ++i;
    }
  }
  return out;
}

std::optional<Point> point_param(const json::Value& params, std::string_view key) {
  const auto n = leading_numbers<2>(params, key);
  if (!n) return std::nullopt;
  return Point{(*n)[0], (*n)[1]};
}

std::optional<Rect> rect_param(const json::Value& params, std::string_view key) {
  const auto n = leading_numbers<4>(params, key);
  if (!n) return std::nullopt;
  return Rect{(*n)[0], (*n)[1], (*n)[2], (*n)[3]};
}

bool has_members(const json::Value& params) {
  const json::Object* o = params.if_object();
  return o && !o->empty();
}

json::Value with_param(const json::Value& params, std::string_view key, json::Value value) {
  json::Object out;
  // Works on a copy. Parameters that are no object are dropped, and a value already under the key
  // is replaced.
  if (const json::Object* o = params.if_object()) out = *o;
  out.insert_or_assign(std::string(key), std::move(value));
  return out;
}

std::optional<std::vector<ItemId>> named_targets(const CommandSpec& spec, const json::Value& params) {
  const bool names_ids = has_word(spec.params, "ids");
  if (!names_ids && !has_word(spec.params, "id")) return std::nullopt;
  // An `ids` array wins over `id`: {"ids": [4, "x"], "id": 9} gives 4 alone. If it holds no usable
  // id the answer is none, without turning to `id`; only an `ids` that is absent or no array leads
  // there.
  if (const json::Value* ids = params.find("ids"); names_ids && ids && ids->if_array()) {
    std::vector<ItemId> out = unsigned_ids(*ids->if_array());
    if (out.empty()) return std::nullopt;
    return out;
  }
  if (const json::Value* id = params.find("id")) {
    if (const auto n = id->as_u64()) return std::vector<ItemId>{ItemId{*n}};
  }
  return std::nullopt;
}

}  // namespace qv::cmd
