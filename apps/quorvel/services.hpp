#pragma once
// This platform's services for the interface (ui/services.hpp): files are read whole and written by
// atomic replacement; the open and save dialogs are zenity's when it is installed, else kdialog's
// (with neither, the interface asks in the window's own path field); the clipboard comes with the window. Links open through
// xdg-open.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/profile.hpp"
#include "quorvel/process.hpp"
#include "ui/services.hpp"

namespace qv::app {

// One file-type filter of the open dialog: its label (in English) and file extensions (without the dot).
struct FileFilter {
  std::string_view label;
  std::vector<std::string_view> extensions;
};

// The filters of the open dialog for a kind word ("icc", "xml", "library", "place", "script", "book",
// "swatches", "dataMerge"), compared whole and case-sensitively; any other word gets the document
// filters ("Vantrel Design or IDML", "Vantrel Design", "IDML package").
std::span<const FileFilter> file_filters(std::string_view kind);
// The filter's label as the dialog shows it in an interface language (its code; empty: English).
std::string_view translated_label(const FileFilter& filter, std::string_view language);

// zenity's arguments for the open dialog of a kind word: one "--file-filter=LABEL | PATTERNS" argument
// per filter, the label in `language`, each extension matched in any letter case ("*.[pP][nN][gG]").
std::vector<std::string> zenity_open_arguments(std::string_view kind, std::string_view language = {});
// zenity's arguments for the save dialog proposing `name`.
std::vector<std::string> zenity_save_arguments(std::string_view name);
// kdialog's arguments for the open dialog of a kind word: the working folder to start in and one
// "PATTERNS|LABEL" line per filter, as zenity's in any letter case and `language`.
std::vector<std::string> kdialog_open_arguments(std::string_view kind, std::string_view language = {});
// kdialog's arguments for the save dialog proposing `name` (in the working folder).
std::vector<std::string> kdialog_save_arguments(std::string_view name);
// The path a dialog printed: its standard output without the final line feed, byte for byte; none
// when it was cancelled (any exit but 0) or printed nothing.
std::optional<std::filesystem::path> chosen_path(const Finished& dialog);

// The whole file, or the system's description of the failure.
std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path);
// Replaces the file atomically; the failure's text otherwise.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

// Whether a link may be handed to the system's opener: http, https and mailto links (scheme in any
// letter case) without control characters. A file: link or a text starting with "-" (which the opener
// would read as an option) never is.
bool may_open_url(std::string_view url);
// Opens a link with xdg-open, as its one argument, without waiting for it. Refused links and a missing
// or failing opener give an error text.
std::expected<void, std::string> open_url(std::string_view url, profile::Getenv getenv = nullptr);

// The services of this platform; the dialogs are looked up on PATH once, here.
Services platform_services(profile::Getenv getenv = nullptr);

}  // namespace qv::app
