// The output rule of every export command: the finished bytes go to the `path` given, replacing the
// file in one step, or come back in the result: as Base64 for files, as they are for text.
#include <filesystem>
#include <string>

#include "base/base64.hpp"
#include "engine/atomic.hpp"
#include "engine/export/commands.hpp"
#include "pdf/page_range.hpp"

namespace qv::cmd::exports {
namespace {

// Writes to `path` or puts `inline_value` under `inline_key`, then adds the byte count.
EngineResult<json::Value> finish(const std::optional<std::string>& path, std::span<const std::uint8_t> bytes,
                                 json::Object result, std::string_view inline_key,
                                 const std::function<json::Value()>& inline_value) {
  if (path) {
    // The path as given, its bytes not converted: std::filesystem::path on this system takes them
    // as they are.
    if (auto written = atomic::write_file(std::filesystem::path(*path), bytes); !written) {
      return std::unexpected(EngineError::doc(std::move(written.error())));
    }
    result.insert_or_assign("path", json::Value(*path));
  } else {
    result.insert_or_assign(std::string(inline_key), inline_value());
  }
  result.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes.size())));
  return json::Value(std::move(result));
}

// An empty file replacing the user's would lose it for nothing; no writer gives one on success.
EngineError came_out_empty(std::string_view writer) {
  return EngineError::doc(std::string(writer) + " writer error: the file came out empty");
}

}  // namespace

std::optional<std::string> output_path(const json::Value& params) {
  const json::Value* v = params.find("path");
  if (!v || !v->as_string()) return std::nullopt;
  return std::string(*v->as_string());
}

EngineResult<json::Value> deliver(const std::optional<std::string>& path, std::span<const std::uint8_t> bytes,
                                  json::Object extra, std::string_view writer) {
  if (bytes.empty()) return std::unexpected(came_out_empty(writer));
  return finish(path, bytes, std::move(extra), "base64", [&] { return json::Value(base64::encode(bytes)); });
}

EngineResult<json::Value> deliver_text(const std::optional<std::string>& path, std::string_view text,
                                       std::string_view writer, bool may_be_empty, json::Object extra) {
  if (text.empty() && !may_be_empty) return std::unexpected(came_out_empty(writer));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return finish(path, bytes, std::move(extra), "text", [&] { return json::Value(text); });
}

EngineError stopped_error() { return EngineError::doc(pdf::PdfError::stopped().message()); }

json::Object with_warnings(std::vector<std::string> warnings) {
  json::Array list;
  for (std::string& w : warnings) list.emplace_back(std::move(w));
  json::Object out;
  out.insert_or_assign("warnings", json::Value(std::move(list)));
  return out;
}

}  // namespace qv::cmd::exports
