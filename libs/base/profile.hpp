#pragma once
// Where this user's settings live: the configuration folder, which holds gpu.json, ui.json,
// prefs.json, the "logs" folder and the "Recovery" store. Nothing here caches: each call reads the
// environment again, so a test or the shell may change it between calls. Nothing here creates the
// folders either; their writers do, through make_private_dirs.
//
// On Linux the folder is, in this order of precedence:
// - QUORVEL_CONFIG_DIR when it is set, taken as it stands (a relative path stays relative to the
//   working folder of each call); set to the empty text it means "no configuration folder";
// - "Vantrel Design" in XDG_CONFIG_HOME when that is an absolute path (a relative or empty one is
//   ignored, as the base-directory rules say);
// - "Vantrel Design" in the ".config" folder of HOME when HOME is an absolute path;
// - none.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::profile {

inline constexpr const char* kConfigDirVariable = "QUORVEL_CONFIG_DIR";
inline constexpr std::string_view kFolderName = "Vantrel Design";
inline constexpr std::string_view kRecoveryFolderName = "Recovery";

// Looks up one environment variable: its value, or null when it is not set. Null as an argument
// below means the process environment.
using Getenv = const char* (*)(const char* name);

// The configuration folder, or none.
std::optional<std::filesystem::path> config_dir(Getenv getenv = nullptr);
// The folder the system gives this user's settings, QUORVEL_CONFIG_DIR left aside: the root of the
// engine's default recovery store is "Recovery" inside it.
std::optional<std::filesystem::path> default_config_dir(Getenv getenv = nullptr);
// The folder for what this user's runs keep only to go faster next time (the system font scan's
// cache): "Vantrel Design" in XDG_CACHE_HOME when that is an absolute path, else in the ".cache"
// folder of HOME when HOME is an absolute path; else none. QUORVEL_CONFIG_DIR leaves it alone: what
// is kept there holds nothing of the user's settings, and changes nothing a run does but its speed.
std::optional<std::filesystem::path> cache_dir(Getenv getenv = nullptr);
// The recovery store's root: "Recovery" in the configuration folder; none without one.
std::optional<std::filesystem::path> recovery_root(Getenv getenv = nullptr);

// Creates `folder` and any missing parents, each new one with permission bits 0700 (the umask can only
// take bits away), so settings and logs are the user's alone; folders that exist are left as they are.
// The error is "{folder}: {the system's description}".
std::expected<void, std::string> make_private_dirs(const std::filesystem::path& folder);

}  // namespace qv::profile
