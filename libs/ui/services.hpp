#pragma once
// The platform services the interface is given when it is made: the file dialogs, the file system
// and the clipboard, as callable members. The interface never calls the operating system for these
// itself. Every member is optional (an empty function or pointer), and the interface checks for it
// before each use: with no picker it takes its in-app route, with a `request_pick` it picks
// asynchronously and receives the files through `picked_files`. All members are called on the main
// thread and block it until they return.
//
// Paths are the file system's bytes, unchanged: a name that is not valid UTF-8 must still name the
// same file when it is opened. Only where a path is shown does it become text (utf8::lossy).
//
// The record of platform services the interface is given
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// A file delivered by an asynchronous pick: the document it is for (none: a new one), the kind word
// the pick was asked with, the file's name and its bytes; `path` is the whole path of one read from
// the window's path field (empty otherwise), whose folder the field proposes once it has landed well.
struct PickedFile {
  std::optional<std::uint64_t> document;
  std::string kind;
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::filesystem::path path;
};

struct PickedFiles {
  std::mutex mutex;
  std::vector<PickedFile> files;  // drained by the interface each frame
};

struct ImportRequest {
  std::optional<std::uint64_t> document;
  std::string kind;
};

struct Services {
  // Opens the open dialog with the file-type filters of a kind word ("place", "icc", "open", ...),
  // their names in the interface language (its code, as `UiState::language` holds it); the chosen
  // path, or none when cancelled.
  std::function<std::optional<std::filesystem::path>(std::string_view kind, std::string_view language)> pick_file;
  // Opens the save dialog proposing this file name; the chosen path, or none when cancelled.
  std::function<std::optional<std::filesystem::path>(std::string_view name)> save_file;
  // The whole file, or the system's description of the failure.
  std::function<std::expected<std::vector<std::uint8_t>, std::string>(const std::filesystem::path&)> read;
  // Replaces the file atomically; the failure's text otherwise.
  std::function<std::expected<void, std::string>(const std::filesystem::path&, std::span<const std::uint8_t>)>
      write;
  // Starts an asynchronous pick; the file arrives later in `picked_files`.
  std::function<void(const ImportRequest&)> request_pick;
  // Hands a file to the user (platforms without a save dialog).
  std::function<void(std::string_view name, std::span<const std::uint8_t> bytes)> download;
  // The clipboard's plain text, or none.
  std::function<std::optional<std::string>()> clipboard_text;
  std::shared_ptr<PickedFiles> picked_files;
};

}  // namespace qv
