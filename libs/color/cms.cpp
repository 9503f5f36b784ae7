#include "color/cms.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "color/detail/cms_state.hpp"
#include "color/detail/icc_scan.hpp"
#include "base/utf8.hpp"

namespace qv::cms {
namespace detail {

constinit std::atomic<bool> RGB_IS_SRGB{true};
constinit std::atomic<bool> CMYK_IS_DEVICE{false};

// The shared objects below are made on first use and never destroyed, so a thread still converting
// colours while the process exits never meets a destroyed lock.
ActiveState& active_state() {
  static auto* state = new ActiveState;
  return *state;
}

UserRegistry& user_registry() {
  static auto* registry = new UserRegistry;
  return *registry;
}

BuiltinRgbCache& builtin_rgb_cache() {
  static auto* cache = new BuiltinRgbCache;
  return *cache;
}

ProofCache& proof_cache() {
  static auto* cache = new ProofCache;
  return *cache;
}

}  // namespace detail

namespace {

constexpr std::string_view kBuiltinNames[] = {kSrgbName,     kAdobeRgbName,    kDisplayP3Name,
                                              kProPhotoName, kGenericCmykName, kDeviceCmykName};

bool is_builtin_name(std::string_view name) {
  return std::find(std::begin(kBuiltinNames), std::end(kBuiltinNames), name) != std::end(kBuiltinNames);
}

// A built-in RGB profile by name, made at most once per process.
std::shared_ptr<const IccProfile> builtin_rgb_shared(std::string_view name) {
  auto& cache = detail::builtin_rgb_cache();
  std::lock_guard lock(cache.mutex);
  for (const auto& p : cache.profiles) {
    if (p->name() == name) return p;
  }
  auto made = icc::builtin_rgb(name);
  if (!made) return nullptr;
  auto shared = std::make_shared<const IccProfile>(std::move(*made));
  cache.profiles.push_back(shared);
  return shared;
}

std::string read_error(const std::filesystem::path& path, const std::string& why) {
  return path.string() + ": " + why;
}

}  // namespace

std::string ColorSettings::text_form() const {
  std::string out = "ColorSettings { rgb: ";
  utf8::append_quoted(out, rgb);
  out += ", cmyk: ";
  utf8::append_quoted(out, cmyk);
  out += ", intent: ";
  out += intent.text_form();
  out += ", bpc: ";
  out += bpc ? "true" : "false";
  out += " }";
  return out;
}

std::expected<Cms, CmsError> Cms::create(const ColorSettings& settings) {
  std::shared_ptr<const IccProfile> rgb;
  if (settings.rgb != kSrgbName) {
    rgb = builtin_rgb_shared(settings.rgb);  // releases the cache before the registry is asked
    if (!rgb) {
      rgb = user_profile(settings.rgb);
      if (!rgb) return std::unexpected(CmsError::unknown_profile(settings.rgb));
      if (rgb->kind() != ProfileKind::Rgb) {
        return std::unexpected(CmsError::unsupported(settings.rgb + " is not an RGB profile"));
      }
    }
  }
  auto cmyk = qv::cms::cmyk_space(settings.cmyk);
  if (!cmyk) return std::unexpected(cmyk.error());
  return Cms(settings, std::move(rgb), std::move(*cmyk));
}

Cms Cms::make_default() { return Cms(ColorSettings{}, nullptr, CmykSpace{CmykSpace::Generic{generic()}}); }

std::expected<void, CmsError> set_active(const ColorSettings& settings) {
  // Profile builds happen here, before the lock, so readers never wait for them.
  auto made = Cms::create(settings);
  if (!made) return std::unexpected(made.error());
  std::shared_ptr<const Cms> next = std::make_shared<const Cms>(std::move(*made));
  const bool rgb_is_srgb = next->rgb_profile() == nullptr;
  const bool cmyk_is_device = next->cmyk_space().is_device();
  auto& state = detail::active_state();
  {
    std::unique_lock lock(state.mutex);
    state.cms.swap(next);
    // Under the lock: two installers racing must not leave one's settings active with the other's
    // fast-path flags.
    detail::RGB_IS_SRGB.store(rgb_is_srgb, std::memory_order_release);
    detail::CMYK_IS_DEVICE.store(cmyk_is_device, std::memory_order_release);
  }
  // `next` now holds the old state; it is released here, outside the lock, or later by its holders.
  return {};
}

std::shared_ptr<const Cms> active() {
  auto& state = detail::active_state();
  {
    std::shared_lock lock(state.mutex);
    if (state.cms) return state.cms;
  }
  std::unique_lock lock(state.mutex);
  // The flags' start values already describe the default state.
  if (!state.cms) state.cms = std::make_shared<const Cms>(Cms::make_default());
  return state.cms;
}

ColorSettings active_settings() { return active()->settings(); }

bool rgb_is_srgb() { return detail::RGB_IS_SRGB.load(std::memory_order_acquire); }
bool cmyk_is_device() { return detail::CMYK_IS_DEVICE.load(std::memory_order_acquire); }

std::shared_ptr<const IccProfile> user_profile(std::string_view name) {
  auto& registry = detail::user_registry();
  std::shared_lock lock(registry.mutex);
  for (const auto& p : registry.profiles) {
    if (p->name() == name) return p;
  }
  return nullptr;
}

std::expected<CmykSpace, CmsError> cmyk_space(std::string_view name) {
  if (name == kDeviceCmykName) return CmykSpace{CmykSpace::Device{}};
  if (name == kGenericCmykName) return CmykSpace{CmykSpace::Generic{generic()}};
  auto profile = user_profile(name);
  if (!profile) return std::unexpected(CmsError::unknown_profile(std::string(name)));
  if (profile->kind() != ProfileKind::Cmyk) {
    return std::unexpected(CmsError::unsupported(std::string(name) + " is not a CMYK profile"));
  }
  return CmykSpace{CmykSpace::Icc{std::move(profile)}};
}

std::shared_ptr<const GenericCmyk> generic() {
  static const auto* shared =
      new std::shared_ptr<const GenericCmyk>(std::make_shared<const GenericCmyk>(PressParams::swop_like()));
  return *shared;
}

std::vector<ProfileInfo> profiles() {
  std::vector<ProfileInfo> list;
  for (std::string_view name : {kSrgbName, kAdobeRgbName, kDisplayP3Name, kProPhotoName}) {
    list.push_back({std::string(name), ProfileKind::Rgb, true});
  }
  for (std::string_view name : {kGenericCmykName, kDeviceCmykName}) {
    list.push_back({std::string(name), ProfileKind::Cmyk, true});
  }
  auto& registry = detail::user_registry();
  std::shared_lock lock(registry.mutex);
  for (const auto& p : registry.profiles) list.push_back({p->name(), p->kind(), false});
  return list;
}

std::expected<ProfileInfo, CmsError> register_icc(std::span<const std::uint8_t> bytes,
                                                  std::optional<std::string> name) {
  auto parsed = IccProfile::from_bytes(std::move(name), bytes);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->kind() == ProfileKind::Gray) {
    return std::unexpected(CmsError::unsupported("grayscale profiles can't be working spaces yet"));
  }
  if (is_builtin_name(parsed->name())) {
    return std::unexpected(CmsError::unsupported(parsed->name() + " clashes with a built-in profile name"));
  }
  if (!parsed->usable()) {
    return std::unexpected(CmsError::unsupported(parsed->name() + ": no usable transform to/from sRGB"));
  }
  auto profile = std::make_shared<const IccProfile>(std::move(*parsed));
  ProfileInfo info{profile->name(), profile->kind(), false};
  std::vector<std::shared_ptr<const IccProfile>> replaced;
  {
    auto& registry = detail::user_registry();
    std::unique_lock lock(registry.mutex);
    auto& list = registry.profiles;
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->name() == info.name) {
        replaced.push_back(std::move(*it));
        it = list.erase(it);
      } else {
        ++it;
      }
    }
    list.push_back(std::move(profile));
  }
  // A proof table may refer to a profile of the replaced name. The registry is released first.
  std::vector<detail::ProofCacheEntry> dropped;
  {
    auto& cache = detail::proof_cache();
    std::lock_guard lock(cache.mutex);
    dropped.swap(cache.entries);
  }
  return info;
}

std::expected<ProfileInfo, CmsError> load_icc_file(const std::filesystem::path& path) {
  // Non-blocking open, so a FIFO without a writer cannot hang us; fstat then decides on the open file
  // itself, not on a name that may have changed meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(CmsError::read(read_error(path, std::generic_category().message(errno))));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return std::unexpected(CmsError::read(read_error(path, std::generic_category().message(errno))));
  }
  if (!S_ISREG(st.st_mode)) {
    const std::string why = S_ISDIR(st.st_mode) ? std::generic_category().message(EISDIR) : "not a regular file";
    return std::unexpected(CmsError::read(read_error(path, why)));
  }
  if (static_cast<std::uint64_t>(st.st_size) >= icc_scan::kMaxProfileBytes) {
    return std::unexpected(CmsError::invalid_profile(icc_scan::too_large(static_cast<std::uint64_t>(st.st_size))));
  }
  // Read at most one byte past the limit: a file that grew since fstat is still refused by size
  // without being read whole.
  const std::size_t cap = icc_scan::kMaxProfileBytes + 1;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, cap));
  std::uint8_t chunk[65536];
  while (bytes.size() < cap) {
    const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, cap - bytes.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(CmsError::read(read_error(path, std::generic_category().message(errno))));
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return register_icc(bytes, std::nullopt);
}

}  // namespace qv::cms
