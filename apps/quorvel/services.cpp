/*
 * Connects the interface to the desktop through child programs and plain file calls. A kind word
 * picks a filter table, the argument builders put it into zenity's or kdialog's own syntax,
 * run_dialog runs the program to its end, and chosen_path reads the answer from its output. Links
 * go another way: may_open_url must accept the text before an opener is looked up and started.
 * platform_services ties reading, writing and dialogs into callbacks, each dialog callback holding
 * its own copy of the program's path, so that showing a dialog searches PATH no further.
 */
#include "quorvel/services.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/atomic.hpp"
#include "kit/i18n.hpp"

namespace qv::app {
namespace {

constexpr std::string_view kTarget = "quorvel";

// The tables are function statics, built at the first call and kept until the program ends, so the
// reference, and the span file_filters makes of it, stay valid. FileFilter holds views, so labels
// and extensions must be text that lives as long, as string literals do.
const std::vector<FileFilter>& filter_table(std::string_view kind) {
  // The labels are given to the dialog in the interface language (translated_label).
  static const std::vector<FileFilter> kIcc = {{i18n::mark("ICC profile"), {"icc", "icm"}}};
  static const std::vector<FileFilter> kXml = {{"XML", {"xml"}}};
  static const std::vector<FileFilter> kDtd = {{i18n::mark("Document type definition"), {"dtd"}}};
  static const std::vector<FileFilter> kLibrary = {{i18n::mark("Object Library"), {"qvlib"}}};
  static const std::vector<FileFilter> kPlace = {
      {i18n::mark("Graphics and text"),
       {"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff", "bmp", "psd", "svg", "pdf", "ai", "eps", "txt",
        "docx", "rtf", "md", "xlsx", "idml", "quorvel", "mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"}},
      {i18n::mark("Graphics"),
       {"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff", "bmp", "psd", "svg", "pdf", "ai", "eps"}},
      {i18n::mark("Text (Word, RTF, plain, Excel)"), {"docx", "rtf", "txt", "md", "xlsx"}},
      {i18n::mark("Video and sound"), {"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"}},
  };
  static const std::vector<FileFilter> kScript = {{i18n::mark("Script"), {"qvscript", "txt", "json"}}};
  static const std::vector<FileFilter> kBook = {{i18n::mark("Book"), {"qvbook"}}};
  static const std::vector<FileFilter> kSwatches = {{i18n::mark("Swatch Exchange (ASE)"), {"ase"}}};
  static const std::vector<FileFilter> kDataMerge = {
      {i18n::mark("Data source (CSV, TSV, text, Excel)"), {"csv", "tsv", "tab", "txt", "xlsx"}}};
  static const std::vector<FileFilter> kDocuments = {
      {i18n::mark("Vantrel Design or IDML"), {"quorvel", "idml"}},
      {"Vantrel Design", {"quorvel"}},
      {i18n::mark("IDML package"), {"idml"}},
  };
  if (kind == "icc") return kIcc;
  if (kind == "xml") return kXml;
  if (kind == "dtd") return kDtd;
  if (kind == "library") return kLibrary;
  if (kind == "place") return kPlace;
  if (kind == "script") return kScript;
  if (kind == "book") return kBook;
  if (kind == "swatches") return kSwatches;
  if (kind == "dataMerge") return kDataMerge;
  return kDocuments;
}

// "*.[pP][nN][gG]": the dialog's patterns compare letter case, file names from cameras and other
// systems often are in capitals.
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (const char c : extension) {
    // Only lower-case ASCII letters become a pair, so "mp4" gives "*.[mM][pP]4". Extensions in the
    // tables must therefore be lower case: a capital would be copied as it is and match only
    // itself.
    if (c >= 'a' && c <= 'z') {
      pattern += '[';
      pattern += c;
      pattern += static_cast<char>(c - 'a' + 'A');
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Copies the text at once, since a later strerror call may overwrite its buffer.
std::string system_error(int error) {
  return std::strerror(error);
}

// A dialog's answer; a dialog that cannot be started counts as cancelled, and says why in the log.
std::optional<std::filesystem::path> run_dialog(const std::filesystem::path& program,
                                                const std::vector<std::string>& args) {
  // Blocks the calling thread until the dialog has closed its output and exited.
  auto finished = run_and_read(program, args);
  if (!finished) {
    log::warn(kTarget, "file dialog: " + finished.error());
    return std::nullopt;
  }
  return chosen_path(*finished);
}

}  // namespace

std::span<const FileFilter> file_filters(std::string_view kind) {
  return filter_table(kind);
}

std::string_view translated_label(const FileFilter& filter, std::string_view language) {
  // The English label is itself what is looked up, so rewording one in filter_table changes the
  // lookup too.
  return i18n::tr(language, filter.label);
}

std::vector<std::string> zenity_open_arguments(std::string_view kind, std::string_view language) {
  std::vector<std::string> args = {"--file-selection"};
  for (const FileFilter& filter : file_filters(kind)) {
    std::string arg = "--file-filter=" + std::string(translated_label(filter, language)) + " |";
    // The space before each pattern also parts the first from the bar: "icc" in English gives
    // "--file-filter=ICC profile | *.[iI][cC][cC] *.[iI][cC][mM]".
    for (const std::string_view extension : filter.extensions) arg += " " + any_case_pattern(extension);
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> zenity_save_arguments(std::string_view name) {
  // The name shares an argument with its option, so spaces or a leading dash in it cannot make it
  // an option of its own.
  return {"--file-selection", "--save", "--confirm-overwrite", "--filename=" + std::string(name)};
}

std::vector<std::string> kdialog_open_arguments(std::string_view kind, std::string_view language) {
  std::string filters;
  for (const FileFilter& filter : file_filters(kind)) {
    // All filters travel in one argument; the line feed goes before each but the first, so no
    // empty line ends the list.
    if (!filters.empty()) filters += '\n';
    for (std::size_t i = 0; i < filter.extensions.size(); ++i) {
      filters += (i ? " " : "") + any_case_pattern(filter.extensions[i]);
    }
    filters += "|" + std::string(translated_label(filter, language));
  }
  return {"--getopenfilename", ".", filters};
}

std::vector<std::string> kdialog_save_arguments(std::string_view name) {
  // kdialog asks before it hands back an existing file's name.
  return {"--getsavefilename", std::string(name)};
}

std::optional<std::filesystem::path> chosen_path(const Finished& dialog) {
  std::string_view out = dialog.output;
  // A dialog ended by a signal has exit code -1 from run_and_read, so it counts as cancelled too.
  if (dialog.exit_code != 0) return std::nullopt;
  // Takes off one line feed at most: "a\n\n" yields "a\n", because a file name may itself end in
  // one.
  if (out.ends_with('\n')) out.remove_suffix(1);
  if (out.empty()) return std::nullopt;
  return std::filesystem::path(std::string(out));
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error(errno));
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  // The size is only a hint that saves reallocations. The loop below reads until the end of the
  // file, so one that grows meanwhile or reports size 0 is still read whole.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may change errno.
      const int error = errno;
      ::close(fd);
      return std::unexpected(system_error(error));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
  auto written = atomic::write_atomic(path, bytes);
  if (!written) return std::unexpected(written.error().message);
  return {};
}

bool may_open_url(std::string_view url) {
  static constexpr std::string_view kSchemes[] = {"http://", "https://", "mailto:"};
  if (url.starts_with('-')) return false;
  for (const char c : url) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and links with
    // UTF-8 text would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  for (const std::string_view scheme : kSchemes) {
    if (url.size() <= scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) {
      char c = url[i];
      // Only the link's letter is lowered, so kSchemes must stay in lower case.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == scheme[i];
    }
    if (same) return true;
  }
  return false;
}

std::expected<void, std::string> open_url(std::string_view url, profile::Getenv getenv) {
  if (!may_open_url(url)) {
    return std::unexpected("only http, https and mailto links are opened, not " +
                           utf8::quote(utf8::lossy(url)));
  }
  const auto opener = find_program("xdg-open", getenv);
  if (!opener) return std::unexpected(std::string("no xdg-open to open links with"));
  const std::string args[] = {std::string(url)};
  // Success means the opener was started, not that the link opened: its exit code is dropped.
  return start_detached(*opener, args);
}

Services platform_services(profile::Getenv getenv) {
  Services services;
  services.read = [](const std::filesystem::path& path) { return read_file(path); };
  services.write = [](const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return write_file(path, bytes);
  };
  // zenity wins when both are installed, and one program serves both dialogs.
  if (const auto zenity = find_program("zenity", getenv)) {
    services.pick_file = [program = *zenity](std::string_view kind, std::string_view language) {
      return run_dialog(program, zenity_open_arguments(kind, language));
    };
    services.save_file = [program = *zenity](std::string_view name) {
      return run_dialog(program, zenity_save_arguments(name));
    };
  } else if (const auto kdialog = find_program("kdialog", getenv)) {
    services.pick_file = [program = *kdialog](std::string_view kind, std::string_view language) {
      return run_dialog(program, kdialog_open_arguments(kind, language));
    };
    services.save_file = [program = *kdialog](std::string_view name) {
      return run_dialog(program, kdialog_save_arguments(name));
    };
  }
  // With neither program found, pick_file and save_file are left unassigned; start-up tests
  // pick_file to choose files in the window instead.
  return services;
}

}  // namespace qv::app
