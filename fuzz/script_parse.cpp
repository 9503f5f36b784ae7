// Command script texts: the reader, then the references of every step resolved against results made
// from the rest of the input. The input is the script text, a NUL byte, then JSON texts separated by
// NUL bytes, each a result (a text that does not parse is the string of its bytes). Whatever the
// bytes: a script's steps written back in array form read as the same steps, and resolving keeps the
// shape of what it resolves (an object keeps its keys, an array its length).
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "engine/script/script.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

bool same_shape(const json::Value& given, const json::Value& resolved) {
  if (const json::Object* o = given.if_object()) {
    const json::Object* r = resolved.if_object();
    if (!r || r->size() != o->size()) return false;
    for (std::size_t i = 0; i < o->size(); ++i) {
      if (o->members()[i].key != r->members()[i].key) return false;
    }
    return true;
  }
  if (const json::Array* a = given.if_array()) return resolved.if_array() && resolved.if_array()->size() == a->size();
  // Interpolation always gives a string.
  if (given.if_string() && given.if_string()->view().find("${") != std::string_view::npos) return resolved.if_string();
  return true;
}

}  // namespace

QV_FUZZ_TARGET(script_parse) {
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t nul = all.find('\0');
  const std::string_view text = all.substr(0, nul);
  std::vector<json::Value> results;
  for (std::size_t pos = nul; pos != std::string_view::npos && pos < all.size();) {
    const std::size_t next = all.find('\0', pos + 1);
    const std::string_view part = all.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
    json::Result<json::Value> v = json::parse(part);
    results.push_back(v ? std::move(*v) : json::Value(part));
    pos = next;
  }

  const auto steps = script::parse(text);
  if (!steps) return;
  json::Array written;
  bool writable = true;
  for (const script::Step& step : *steps) {
    if (step.command.empty() || !step.params.if_object()) writable = false;
    json::Object o;
    o.insert_or_assign("command", json::Value(step.command));
    o.insert_or_assign("params", step.params);
    written.push_back(json::Value(std::move(o)));

    const auto resolved = script::resolve(step.params, results);
    if (resolved && !same_shape(step.params, *resolved)) std::abort();
  }
  if (!writable) return;
  const json::Result<std::string> array_text = json::to_compact(json::Value(std::move(written)));
  if (!array_text) return;  // a name or string that is not UTF-8 cannot be written
  const auto again = script::parse(*array_text);
  if (!again || *again != *steps) std::abort();
}
