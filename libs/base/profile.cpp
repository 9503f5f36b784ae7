#include "base/profile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qv::profile {
namespace {

const char* lookup(Getenv getenv, const char* name) {
  return getenv != nullptr ? getenv(name) : std::getenv(name);
}

// A variable naming a folder counts only when it holds an absolute path: an empty or relative one
// would put the user's settings wherever the program happens to be started.
std::optional<std::filesystem::path> absolute_folder(Getenv getenv, const char* name) {
  const char* value = lookup(getenv, name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::string system_error(const std::filesystem::path& folder, int error) {
  return folder.native() + ": " + std::strerror(error);
}

// mkdir of one folder; EEXIST counts as success when a folder is there.
int make_one(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) return 0;
  const int error = errno;
  struct stat st {};
  if (error == EEXIST) return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  return error;
}

}  // namespace

std::optional<std::filesystem::path> default_config_dir(Getenv getenv) {
  if (auto xdg = absolute_folder(getenv, "XDG_CONFIG_HOME")) return *xdg / kFolderName;
  if (auto home = absolute_folder(getenv, "HOME")) return *home / ".config" / kFolderName;
  return std::nullopt;
}

std::optional<std::filesystem::path> config_dir(Getenv getenv) {
  if (const char* value = lookup(getenv, kConfigDirVariable)) {
    if (value[0] == '\0') return std::nullopt;
    return std::filesystem::path(value);
  }
  return default_config_dir(getenv);
}

std::optional<std::filesystem::path> cache_dir(Getenv getenv) {
  if (auto xdg = absolute_folder(getenv, "XDG_CACHE_HOME")) return *xdg / kFolderName;
  if (auto home = absolute_folder(getenv, "HOME")) return *home / ".cache" / kFolderName;
  return std::nullopt;
}

std::optional<std::filesystem::path> recovery_root(Getenv getenv) {
  auto folder = config_dir(getenv);
  if (folder) *folder /= kRecoveryFolderName;
  return folder;
}

std::expected<void, std::string> make_private_dirs(const std::filesystem::path& folder) {
  if (folder.empty()) return std::unexpected(system_error(folder, ENOENT));
  int error = make_one(folder);
  if (error == ENOENT) {
    // A parent is missing: make the chain from the top down. The walk is bounded by the path's
    // components, and a parent made meanwhile by someone else counts as made.
    const std::filesystem::path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return std::unexpected(system_error(folder, error));
    if (auto made = make_private_dirs(parent); !made) return made;
    error = make_one(folder);
  }
  if (error != 0) return std::unexpected(system_error(folder, error));
  return {};
}

}  // namespace qv::profile
