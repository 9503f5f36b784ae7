#pragma once
// The graphics back-end guard. A start can crash or hang in the graphics driver before the window
// shows anything; the guard remembers that across runs in "gpu.json" in the configuration folder.
// Before the window opens, begin() marks the back end this start is trying; once the window has shown
// frames the mark is cleared (trying = null) and saved. A mark still there at the next start means that
// back end never showed a frame: it is counted as failed and avoided where another candidate exists.
//
// On Linux the one candidate is OpenGL, which cannot fall back to another back end: the start after
// an OpenGL start that showed no frame renders OpenGL in software (LIBGL_ALWAYS_SOFTWARE=1, set
// before the window opens). With QUORVEL_GPU_BACKEND naming a back end the guard is off: gpu.json is
// neither read nor written and the graphics layer picks.
//
// gpu.json: {"version", "trying", "failed"} in that order, pretty-printed with two-space indentation
// and no final line feed; unknown keys are ignored, missing ones take their defaults, and a file that
// does not read as this record (damaged, binary, nested too deep) counts as the empty record. It is
// replaced atomically, so a crash while writing leaves the old or the new text.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile.hpp"

namespace qv::gpu {

enum class Backend : std::uint8_t { Dx12, Vulkan, Metal, Gl };

std::string_view json_text(Backend b);     // "dx12", "vulkan", "metal", "gl"
std::string_view display_name(Backend b);  // "DirectX 12", "Vulkan", "Metal", "OpenGL"
std::string_view debug_name(Backend b);    // "Dx12", "Vulkan", "Metal", "Gl"
std::optional<Backend> from_json_text(std::string_view text);

inline constexpr const char* kOverrideVariable = "QUORVEL_GPU_BACKEND";
inline constexpr const char* kSoftwareVariable = "LIBGL_ALWAYS_SOFTWARE";
inline constexpr std::string_view kFileName = "gpu.json";
// The back ends this platform's guard chooses from, in order of preference.
inline constexpr Backend kCandidates[] = {Backend::Gl};

struct Record {
  std::string version;            // the application version that wrote the file
  std::optional<Backend> trying;  // a start in progress that has not shown frames yet
  std::vector<Backend> failed;    // back ends whose start never showed a frame, oldest first, no repeats

  // The record of a file's bytes; the empty record for anything that does not read as one.
  static Record read(std::string_view bytes);
  // The file's text.
  std::string to_json() const;

  friend bool operator==(const Record&, const Record&) = default;
};

// The back ends QUORVEL_GPU_BACKEND names: comma-separated JSON texts, letter case and spaces ignored,
// unknown names skipped.
std::vector<Backend> override_backends(const char* value);

// Makes the file's folder (0700, with its parents) and replaces the file with the record's text.
std::expected<void, std::string> write(const std::filesystem::path& path, const Record& record);

// The guard state of one run.
struct Startup {
  Record record;
  std::optional<std::filesystem::path> path;  // gpu.json; without one nothing is read or written
  Backend chosen = Backend::Gl;
  std::optional<Backend> fell_back_from;  // the back end of a failed last start, when not `chosen`
  bool software = false;                  // OpenGL in software this run (its last start failed)

  // Reads gpu.json, chooses this run's back end, marks it as tried and writes the file back; logs the
  // choice under "quorvel::gpu". None when QUORVEL_GPU_BACKEND names a back end.
  static std::optional<Startup> begin(std::optional<std::filesystem::path> path, std::string_view version,
                                      profile::Getenv getenv = nullptr);
  // Writes the record to the path, when there is one; a failure is logged.
  void save() const;
  // The environment the graphics layer must see before the window opens: LIBGL_ALWAYS_SOFTWARE=1 for a
  // software start (a value the user set is kept).
  void apply_environment() const;
};

}  // namespace qv::gpu
