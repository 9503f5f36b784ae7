// The catalogue of the system's fonts: the folder list from fontconfig, a bounded walk over the
// folders, and each font file read once for its faces' names, traits and character coverage. The
// faces join the database as catalogued faces, which read their file again only when first used.
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/log.hpp"
#include "fonts/detail/face_impl.hpp"
#include "fonts/detail/font_files.hpp"
#include "fonts/detail/scan_state.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

constexpr std::string_view kLogTarget = "quorvel_fonts";
// Faces are handed to the database in batches of about this many, so the first ones are usable while
// the scan goes on and the catalogue is not rebuilt for every file.
constexpr std::size_t kBatchFaces = 256;

// The font files under the folders, each file once (a folder reached twice, through a link or as a
// subfolder of another named folder, is walked once), in a stable order: folders as given, entries by
// name.
std::vector<std::string> font_files(std::span<const std::string> folders, const ScanLimits& limits,
                                    ScanReport& report, const std::atomic<bool>& cancel) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::set<std::pair<dev_t, ino_t>> seen_folders;
  std::set<std::pair<dev_t, ino_t>> seen_files;
  std::size_t entries = 0;
  bool entries_reported = false;

  const auto walk = [&](const auto& self, const fs::path& folder, int depth) -> void {
    if (cancel.load(std::memory_order_relaxed)) return;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (!seen_folders.insert({st.st_dev, st.st_ino}).second) return;
    std::vector<std::pair<std::string, bool>> names;  // (name, is a folder)
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (++entries > limits.max_entries) {
        if (!entries_reported) {
          report.skipped.push_back(folder.string() + ": the font folders hold more than " +
                                   std::to_string(limits.max_entries) + " entries");
          entries_reported = true;
        }
        return;
      }
      std::string name = it->path().filename().string();
      if (name.empty() || name.front() == '.') continue;
      std::error_code type_ec;
      const bool is_dir = it->is_directory(type_ec);
      if (is_dir || detail::is_font_file_name(name)) names.emplace_back(std::move(name), is_dir);
    }
    std::sort(names.begin(), names.end());
    for (const auto& [name, is_dir] : names) {
      const fs::path path = folder / name;
      if (is_dir) {
        if (depth < limits.max_depth) self(self, path, depth + 1);
        continue;
      }
      struct stat fst {};
      if (::stat(path.c_str(), &fst) != 0 || !seen_files.insert({fst.st_dev, fst.st_ino}).second) continue;
      files.push_back(path.string());
    }
  };
  for (const std::string& folder : folders) walk(walk, fs::path(folder), 0);
  return files;
}

}  // namespace

std::vector<std::string> system_font_folders() {
  std::vector<std::string> out;
  // A configuration of our own, loaded without scanning any font: fontconfig's process-wide one is
  // left alone, and only its folder list is wanted.
  FcConfig* config = FcInitLoadConfig();
  if (!config) return out;
  if (FcStrList* list = FcConfigGetFontDirs(config)) {
    while (FcChar8* dir = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(dir));
    FcStrListDone(list);
  }
  FcConfigDestroy(config);
  return out;
}

ScanReport FontDb::scan_folders(std::span<const std::string> folders, const ScanLimits& limits) {
  ScanReport report;
  const std::atomic<bool>& cancel = scan_->cancel;
  std::vector<std::string> files = font_files(folders, limits, report, cancel);
  std::vector<FaceRef> batch;
  for (std::size_t i = 0; i < files.size() && !cancel.load(std::memory_order_relaxed); ++i) {
    const std::string& path = files[i];
    if (report.files >= limits.max_files) {
      report.skipped.push_back(path + ": the font folders hold more than " + std::to_string(limits.max_files) +
                               " font files");
      break;
    }
    // Mapped, not read: the scan looks at a few tables of each file (its names, traits and character
    // map), a small part of most files' bytes.
    auto bytes = detail::map_font_file(path, limits.max_file_bytes);
    if (!bytes) {
      report.skipped.push_back(path + ": the file " + bytes.error());
      continue;
    }
    auto loaded = load_faces(*bytes, {SourceKind::Installed, path}, limits.faces);
    if (!loaded) {
      report.skipped.push_back(path + ": " + loaded.error().message);
      continue;
    }
    // The faces read now are dropped with the file's bytes: the catalogue keeps what lookups and
    // fallback need, and the file is read again when one of its faces is used.
    auto file = std::make_shared<detail::LazyFile>();
    file->path = path;
    file->max_bytes = limits.max_file_bytes;
    // The named instances of a variable face share its character map: it is walked once per face
    // index (the faces come grouped by index).
    std::optional<std::uint32_t> covered_index;
    detail::Coverage coverage;
    for (const FaceRef& face : *loaded) {
      if (covered_index != face->index()) {
        coverage = detail::coverage_of(*face);
        covered_index = face->index();
      }
      detail::CatalogRecord r;
      r.family = face->family();
      r.style = face->style();
      r.second_name = face->second_name();
      r.path = path;
      r.index = face->index();
      r.ft_index = detail::FaceAccess::data(*face).ft_index;
      r.coords = face->coords();
      r.traits = face->traits();
      r.coverage = coverage;
      batch.push_back(detail::make_catalogued_face(std::move(r), file));
    }
    ++report.files;
    report.faces += loaded->size();
    if (batch.size() >= kBatchFaces) {
      add_faces(batch);
      batch.clear();
    }
  }
  if (!batch.empty()) add_faces(batch);
  return report;
}

bool FontDb::scanning() const {
  std::lock_guard lock(scan_->mutex);
  return scan_->running;
}

void FontDb::scan_in_background() {
  {
    std::lock_guard lock(scan_->mutex);
    if (scan_->started) return;
    scan_->started = true;
    scan_->running = true;
  }
  std::thread([this, state = scan_] {
    pthread_setname_np(pthread_self(), "font-scan");
    log::set_thread_name("font-scan");
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> folders = system_font_folders();
    const ScanReport report = scan_folders(folders);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (state->cancel.load()) {
      log::debug(kLogTarget, "system font scan stopped with its database");
    } else {
      log::info(kLogTarget, "catalogued " + std::to_string(report.faces) + " system faces from " +
                                std::to_string(report.files) + " files in " + std::to_string(ms.count()) + " ms");
      for (const std::string& skipped : report.skipped) log::debug(kLogTarget, "skipped " + skipped);
    }
    // The last touch of the database: after this its destructor may run.
    std::lock_guard lock(state->mutex);
    state->running = false;
    state->finished.notify_all();
  }).detach();
}

}  // namespace qv::fonts
