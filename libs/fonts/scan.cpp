// The catalogue of the system's fonts: the folder list from fontconfig, a bounded walk over the
// folders, and each font file read once for its faces' names, traits and character coverage. The
// faces join the database as catalogued faces, which read their file again only when first used.
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "base/file_read.hpp"
#include "base/log.hpp"
#include "base/profile.hpp"
#include "fonts/detail/face_impl.hpp"
#include "fonts/detail/font_files.hpp"
#include "fonts/detail/scan_cache.hpp"
#include "fonts/detail/scan_state.hpp"
#include "fonts/fontdb.hpp"

namespace qv::fonts {
namespace {

constexpr std::string_view kLogTarget = "quorvel_fonts";
// Faces are handed to the database in batches of about this many, so the first ones are usable while
// the scan goes on and the catalogue is not rebuilt for every file.
constexpr std::size_t kBatchFaces = 256;
// A cache larger than this is not read (a few hundred installed families take well under a megabyte).
constexpr std::uint64_t kMaxCacheBytes = std::uint64_t{64} << 20;

// A font file the walk found, with what its cache entry is checked against.
struct FoundFile {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};

// The font files under the folders, each file once (a folder reached twice, through a link or as a
// subfolder of another named folder, is walked once), in a stable order: folders as given, entries by
// name.
std::vector<FoundFile> font_files(std::span<const std::string> folders, const ScanLimits& limits,
                                  ScanReport& report, const std::atomic<bool>& cancel) {
  namespace fs = std::filesystem;
  std::vector<FoundFile> files;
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
      files.push_back({path.string(), std::uint64_t(fst.st_size),
                       std::int64_t(fst.st_mtim.tv_sec) * 1000000000 + fst.st_mtim.tv_nsec});
    }
  };
  for (const std::string& folder : folders) walk(walk, fs::path(folder), 0);
  return files;
}

// What besides a file's bytes decides what the scan records of it: a cache made under other limits
// is not used.
std::uint64_t cache_key(const ScanLimits& limits) {
  return (std::uint64_t(limits.max_file_bytes) * 1000003u) ^ std::uint64_t(limits.faces.max_faces);
}

std::optional<detail::ScanCache> read_cache(const std::string& file, const ScanLimits& limits) {
  auto bytes = file::read_regular(file, kMaxCacheBytes);
  if (!bytes) return std::nullopt;
  auto cache = detail::read_scan_cache(*bytes, cache_key(limits));
  if (!cache) log::debug(kLogTarget, "the font scan cache " + file + " is damaged or of another version; it is made anew");
  return cache;
}

// Written beside itself and renamed into place, so a reader never sees half a cache; several runs
// writing at once leave one whole cache.
void write_cache(const std::string& file, const detail::ScanCache& cache, const ScanLimits& limits) {
  namespace fs = std::filesystem;
  const fs::path path(file);
  if (path.has_parent_path()) {
    if (auto made = profile::make_private_dirs(path.parent_path()); !made) {
      log::debug(kLogTarget, "the font scan cache is not kept: " + made.error());
      return;
    }
  }
  const std::vector<std::uint8_t> bytes = detail::write_scan_cache(cache, cache_key(limits));
  std::string temp = file + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    done += std::size_t(n);
  }
  const bool closed = ::close(fd) == 0;
  if (done != bytes.size() || !closed || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    log::debug(kLogTarget, "the font scan cache " + file + " could not be written");
  }
}

}  // namespace

std::optional<std::string> system_scan_cache_file() {
  auto dir = profile::cache_dir();
  if (!dir) return std::nullopt;
  return (*dir / "font-scan.cache").string();
}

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

ScanReport FontDb::scan_folders(std::span<const std::string> folders, const ScanLimits& limits,
                                const std::optional<std::string>& cache_file) {
  ScanReport report;
  const std::atomic<bool>& cancel = scan_->cancel;
  const std::vector<FoundFile> files = font_files(folders, limits, report, cancel);
  std::optional<detail::ScanCache> cached = cache_file ? read_cache(*cache_file, limits) : std::nullopt;
  // What this scan found, to be written back when it differs from what was read: a file taken from
  // the cache moves its entry here (each path comes once), and one read afresh makes an entry whose
  // size or time the cache did not hold, so the two differ when a file was read afresh or one the
  // cache held was not taken from it.
  detail::ScanCache found;
  std::size_t taken = 0, read_afresh = 0;
  std::vector<FaceRef> batch;
  const auto catalogue = [&](const std::vector<detail::CatalogRecord>& records, const std::string& path) {
    auto file = std::make_shared<detail::LazyFile>();
    file->path = path;
    file->max_bytes = limits.max_file_bytes;
    for (const detail::CatalogRecord& r : records) batch.push_back(detail::make_catalogued_face(r, file));
    ++report.files;
    report.faces += records.size();
    if (batch.size() >= kBatchFaces) {
      add_faces(batch);
      batch.clear();
    }
  };
  for (std::size_t i = 0; i < files.size() && !cancel.load(std::memory_order_relaxed); ++i) {
    const std::string& path = files[i].path;
    if (report.files >= limits.max_files) {
      report.skipped.push_back(path + ": the font folders hold more than " + std::to_string(limits.max_files) +
                               " font files");
      break;
    }
    if (cached) {
      const auto hit = cached->find(path);
      if (hit != cached->end() && hit->second.size == files[i].size && hit->second.mtime_ns == files[i].mtime_ns) {
        const detail::CachedFontFile& entry = found.emplace(path, std::move(hit->second)).first->second;
        ++taken;
        ++report.cached;
        if (entry.error) {
          report.skipped.push_back(path + ": " + *entry.error);
        } else {
          catalogue(entry.faces, path);
        }
        continue;
      }
    }
    // Read, not mapped: another program may cut a file short while the scan looks at it, and a mapped
    // file cut short faults the reader at its missing pages. Bytes read can only be fewer, which the
    // face reader's bounds checks take as a damaged font.
    auto read = detail::read_font_file(path, limits.max_file_bytes);
    if (!read) {
      report.skipped.push_back(path + ": the file " + read.error());
      continue;
    }
    const FontBytes bytes = FontBytes::from_vector(std::move(*read));
    // The file is kept in the cache with the size and time it had when the walk looked at it: a file
    // changed since then is read again by the next scan.
    detail::CachedFontFile& entry = found[path];
    ++read_afresh;
    entry.size = files[i].size;
    entry.mtime_ns = files[i].mtime_ns;
    auto loaded = load_faces(bytes, {SourceKind::Installed, path}, limits.faces);
    if (!loaded) {
      report.skipped.push_back(path + ": " + loaded.error().message);
      entry.error = loaded.error().message;
      continue;
    }
    // The faces read now are dropped with the file's bytes: the catalogue keeps what lookups and
    // fallback need, and the file is read again when one of its faces is used.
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
      entry.faces.push_back(std::move(r));
    }
    catalogue(entry.faces, path);
  }
  if (!batch.empty()) add_faces(batch);
  // A scan stopped early, in the walk or among the files, found only part of the fonts: the cache it
  // read stays as it is.
  const bool complete = !cancel.load(std::memory_order_relaxed);
  const bool changed = !cached || read_afresh > 0 || taken != cached->size();
  if (cache_file && complete && changed) write_cache(*cache_file, found, limits);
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
    const ScanReport report = scan_folders(folders, {}, system_scan_cache_file());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (state->cancel.load()) {
      log::debug(kLogTarget, "system font scan stopped with its database");
    } else {
      log::info(kLogTarget, "catalogued " + std::to_string(report.faces) + " system faces from " +
                                std::to_string(report.files) + " files (" + std::to_string(report.cached) +
                                " known from the cache) in " + std::to_string(ms.count()) + " ms");
      for (const std::string& skipped : report.skipped) log::debug(kLogTarget, "skipped " + skipped);
    }
    // The last touch of the database: after this its destructor may run.
    std::lock_guard lock(state->mutex);
    state->running = false;
    state->finished.notify_all();
  }).detach();
}

}  // namespace qv::fonts
