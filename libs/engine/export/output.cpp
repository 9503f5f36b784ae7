// The output rule of every export command: the finished bytes go to the `path` given, replacing the
// file in one step, or come back as Base64.
#include <filesystem>
#include <string>

#include "base/base64.hpp"
#include "engine/atomic.hpp"
#include "engine/export/commands.hpp"
#include "pdf/page_range.hpp"

namespace qv::cmd::exports {

std::optional<std::string> output_path(const json::Value& params) {
  const json::Value* v = params.find("path");
  if (!v || !v->as_string()) return std::nullopt;
  return std::string(*v->as_string());
}

EngineResult<json::Value> deliver(const std::optional<std::string>& path, std::span<const std::uint8_t> bytes,
                                  json::Object extra) {
  // An empty file replacing the user's would lose it for nothing; no writer gives one on success.
  if (bytes.empty()) return std::unexpected(EngineError::doc(pdf::PdfError::writer("the file came out empty").message()));
  json::Object result = std::move(extra);
  if (path) {
    // The path as given, its bytes not converted: std::filesystem::path on this system takes them
    // as they are.
    if (auto written = atomic::write_file(std::filesystem::path(*path), bytes); !written) {
      return std::unexpected(EngineError::doc(std::move(written.error())));
    }
    result.insert_or_assign("path", json::Value(*path));
  } else {
    result.insert_or_assign("base64", json::Value(base64::encode(bytes)));
  }
  result.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes.size())));
  return json::Value(std::move(result));
}

}  // namespace qv::cmd::exports
