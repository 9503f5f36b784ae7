#pragma once
// This run's recovery folder. The recovery root is "Recovery" in the configuration folder
// (profile::recovery_root in libs/base); the folder of this process under it, made and locked on first
// use, comes from the engine's recovery store, handed in as `run_dir` until the shell's start-up calls
// it with recovery::run_dir.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/profile.hpp"

namespace qv::profile {

// Makes (or finds) this process's own folder under a recovery root; the error's text otherwise.
using RunDir =
    std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& root)>;

// This run's recovery folder, or none: without a configuration folder, or when `run_dir` fails, which
// is logged (Warn, "quorvel::profile") and leaves the session without recovery.
std::optional<std::filesystem::path> recovery_dir(const RunDir& run_dir, Getenv getenv = nullptr);

}  // namespace qv::profile
