/*
 * Chooses the graphics back end for this start from a small JSON record left by earlier ones.
 * `Startup::begin` counts the back end the record still names as being tried as failed, takes the
 * first candidate that has not failed, and saves the new record before returning, so a start that
 * dies later leaves a trace for the next. A usable override in the environment skips all of this
 * and leaves the record alone. Trouble with the record never stops a start: an unreadable one
 * counts as empty, and a failed save is only logged.
 */
#include "quorvel/gpu.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/json.hpp"
#include "base/json_write.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/atomic.hpp"

namespace qv::gpu {
namespace {

constexpr std::string_view kTarget = "quorvel::gpu";

struct Names {
  Backend backend;
  std::string_view json, display, debug;
};
// The rows must stand in the order of Backend's values, because `names` uses the value as an
// index.
constexpr Names kNames[] = {
    {Backend::Dx12, "dx12", "DirectX 12", "Dx12"},
    {Backend::Vulkan, "vulkan", "Vulkan", "Vulkan"},
    {Backend::Metal, "metal", "Metal", "Metal"},
    {Backend::Gl, "gl", "OpenGL", "Gl"},
};

const Names& names(Backend b) {
  return kNames[static_cast<std::size_t>(b)];
}

bool contains(std::span<const Backend> list, Backend b) {
  return std::find(list.begin(), list.end(), b) != list.end();
}

bool is_candidate(Backend b) {
  return contains(kCandidates, b);
}

// All or nothing: a missing member keeps its default, but one of the wrong kind or with an unknown
// back end name rejects the whole record, so no half-read history steers the choice.
std::optional<Record> decode(std::string_view bytes) {
  auto parsed = json::parse(bytes);
  if (!parsed) return std::nullopt;
  const json::Object* object = parsed->if_object();
  if (object == nullptr) return std::nullopt;
  Record record;
  if (const json::Value* v = object->find("version")) {
    const json::String* text = v->if_string();
    if (text == nullptr) return std::nullopt;
    record.version = text->str();
  }
  // Null is what `to_json` writes when nothing is being tried, so it is accepted here; `failed`
  // has no such exception.
  if (const json::Value* v = object->find("trying"); v != nullptr && !v->is_null()) {
    const json::String* text = v->if_string();
    if (text == nullptr) return std::nullopt;
    record.trying = from_json_text(*text);
    if (!record.trying) return std::nullopt;
  }
  if (const json::Value* v = object->find("failed")) {
    const json::Array* list = v->if_array();
    if (list == nullptr) return std::nullopt;
    for (const json::Value& element : *list) {
      const json::String* text = element.if_string();
      const auto backend = text != nullptr ? from_json_text(*text) : std::nullopt;
      if (!backend) return std::nullopt;
      if (!contains(record.failed, *backend)) record.failed.push_back(*backend);
    }
  }
  return record;
}

std::string failed_list(std::span<const Backend> failed) {
  std::string out = "[";
  for (std::size_t i = 0; i < failed.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_name(failed[i]);
  }
  return out + "]";
}

// A file that cannot be opened gives empty text, which is not JSON, so `Record::read` turns it
// into a default record.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
            : std::string();
}

}  // namespace

std::string_view json_text(Backend b) {
  return names(b).json;
}
std::string_view display_name(Backend b) {
  return names(b).display;
}
std::string_view debug_name(Backend b) {
  return names(b).debug;
}

std::optional<Backend> from_json_text(std::string_view text) {
  for (const Names& n : kNames) {
    if (n.json == text) return n.backend;
  }
  return std::nullopt;
}

Record Record::read(std::string_view bytes) {
  return decode(bytes).value_or(Record{});
}

std::string Record::to_json() const {
  json::Writer w(json::Layout::pretty);
  w.begin_object();
  w.key("version");
  w.string(version);
  w.key("trying");
  if (trying) {
    w.string(json_text(*trying));
  } else {
    w.null();
  }
  w.key("failed");
  w.begin_array();
  for (const Backend b : failed) w.string(json_text(b));
  w.end_array();
  w.end_object();
  // Only a version that is not UTF-8 can fail, and the version is the program's own.
  return std::move(w).finish().value_or(std::string("{}"));
}

std::vector<Backend> override_backends(const char* value) {
  std::vector<Backend> found;
  if (value == nullptr) return found;
  std::string_view text(value);
  while (!text.empty()) {
    // Without a further comma `find` gives npos, which `min` turns into the length of the text;
    // the `min` below likewise keeps the last step inside it. " Vulkan,foo,GL,vulkan" gives Vulkan
    // and Gl: unknown names and repeats are passed over.
    const std::size_t comma = std::min(text.find(','), text.size());
    std::string name(utf8::trim_white_space(text.substr(0, comma)));
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (const auto b = from_json_text(name); b && !contains(found, *b)) found.push_back(*b);
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return found;
}

std::expected<void, std::string> write(const std::filesystem::path& path, const Record& record) {
  const std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path, so there is no folder to make.
  if (!folder.empty()) {
    if (auto made = profile::make_private_dirs(folder); !made) return made;
  }
  auto written = atomic::write_atomic(path, record.to_json());
  if (!written) return std::unexpected(written.error().message);
  return {};
}

std::optional<Startup> Startup::begin(std::optional<std::filesystem::path> path, std::string_view version,
                                      profile::Getenv getenv) {
  const char* override_value = getenv != nullptr ? getenv(kOverrideVariable) : std::getenv(kOverrideVariable);
  // Only a value naming at least one known back end counts; an empty or misspelt one leaves the
  // fallback on.
  if (!override_backends(override_value).empty()) {
    log::info(kTarget,
              std::string("graphics: ") + kOverrideVariable +
                  " is set, so the graphics layer picks the back end and the start-up fallback is off");
    return std::nullopt;
  }
  const Record old = path ? Record::read(read_file(*path)) : Record{};

  std::vector<Backend> failed;
  std::optional<Backend> last;
  // A record from another version is ignored, so back ends that failed there are tried afresh.
  if (old.version == version) {
    for (const Backend b : old.failed) {
      if (is_candidate(b)) failed.push_back(b);
    }
    last = old.trying;
  }
  // `trying` still set means that start never got as far as clearing it, so its back end joins the
  // failed ones.
  if (last && !contains(failed, *last)) failed.push_back(*last);
  if (std::all_of(std::begin(kCandidates), std::end(kCandidates),
                  [&](Backend b) { return contains(failed, b); })) {
    // Also ensures that the search below finds something, as its result is dereferenced unchecked;
    // `kCandidates` must not be empty. If the candidates were Vulkan then Gl, with Vulkan failed
    // and Gl being tried, the list is emptied and Vulkan is chosen again.
    failed.clear();  // every candidate failed: start over
  }
  Startup s;
  s.path = std::move(path);
  s.chosen = *std::find_if(std::begin(kCandidates), std::end(kCandidates),
                           [&](Backend b) { return !contains(failed, b); });
  if (last && *last != s.chosen) s.fell_back_from = last;
  // OpenGL has no other back end to fall back to: its second try renders in software.
  s.software = s.chosen == Backend::Gl && last == Backend::Gl;
  s.record = Record{std::string(version), s.chosen, failed};
  // Saved before the caller can try the back end; saved any later, a crash in between would go
  // unrecorded and the same choice would be made again.
  s.save();

  if (s.fell_back_from) {
    log::warn(kTarget, "graphics: the last start with " + std::string(display_name(*s.fell_back_from)) +
                           " never showed a frame; trying " + std::string(display_name(s.chosen)) +
                           " (failed so far: " + failed_list(s.record.failed) + ")");
  } else if (s.software) {
    log::warn(kTarget,
              "graphics: the last start with OpenGL never showed a frame; trying OpenGL in software (" +
                  std::string(kSoftwareVariable) + "=1)");
  } else {
    log::info(kTarget,
              "graphics: " + std::string(display_name(s.chosen)) + " (" + kOverrideVariable + " overrides)");
  }
  return s;
}

void Startup::save() const {
  // Without a path nothing is remembered, and each start chooses as if it were the first.
  if (!path) return;
  if (auto written = write(*path, record); !written) {
    log::warn(kTarget, "graphics: " + path->string() + ": " + written.error());
  }
}

void Startup::apply_environment() const {
  // The last argument 0 keeps a value already set by the user. `setenv` is not thread-safe, so
  // call this before other threads may read the environment.
  if (software) ::setenv(kSoftwareVariable, "1", 0);
}

}  // namespace qv::gpu
