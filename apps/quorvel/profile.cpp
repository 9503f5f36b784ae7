/*
 * Asks for the recovery root first and this run's folder under it second; either failure comes
 * back as an empty result, which callers must check.
 */
#include "quorvel/profile.hpp"

#include "base/log.hpp"

namespace qv::profile {

std::optional<std::filesystem::path> recovery_dir(const RunDir& run_dir, Getenv getenv) {
  const auto root = recovery_root(getenv);
  if (!root) return std::nullopt;
  auto folder = run_dir(*root);
  if (!folder) {
    log::warn("quorvel::profile",
              "recovery is unavailable because this run cannot be isolated: " + folder.error());
    return std::nullopt;
  }
  return *folder;
}

}  // namespace qv::profile
