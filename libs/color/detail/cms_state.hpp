#pragma once
// The process-wide colour-management state, for the module's own use (settings, conversions, soft
// proofing). Nothing here is stored on disk.
//
// Locks and their order:
// - the active state (read-write lock): held only to read or swap the shared Cms, and once to make
//   the default; never held while another of these locks is taken.
// - the built-in RGB cache (mutex): held while a built-in RGB profile is made; released before the
//   user registry is taken; never held with the active state.
// - the user registry (read-write lock): never held while another lock is taken.
// - the proof cache (mutex): may be held while the user registry is taken for reading, never the
//   other way round (register_icc releases the registry before it empties the cache).
// So: proof cache before user registry; active state and built-in cache alone.
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace qv::cms {

class Cms;
class IccProfile;
struct ProofLut;  // the soft-proof table (proof.hpp)

namespace detail {

// Written only by set_active(), under the write lock of the active state together with the state they
// describe, so the last installer's flags are the ones left; read without any lock by the sRGB and
// device-CMYK fast paths of Color::to_rgb. A reader may see them change before or after the state.
extern std::atomic<bool> RGB_IS_SRGB;     // true at start
extern std::atomic<bool> CMYK_IS_DEVICE;  // false at start

struct ActiveState {
  std::shared_mutex mutex;
  std::shared_ptr<const Cms> cms;  // empty until first use
};
ActiveState& active_state();

struct UserRegistry {
  std::shared_mutex mutex;
  std::vector<std::shared_ptr<const IccProfile>> profiles;  // registration order, names unique
};
UserRegistry& user_registry();

struct BuiltinRgbCache {
  std::mutex mutex;
  std::vector<std::shared_ptr<const IccProfile>> profiles;  // each built-in made at most once
};
BuiltinRgbCache& builtin_rgb_cache();

struct ProofCacheEntry {
  std::string key;  // settings, target, intent and paper simulation in their text forms, joined by "|"
  // The ICC profile the table's CMYK space resolved to, or null. A profile registered again under its
  // name leaves the key text as it was while a Cms built before keeps the old profile; a table only
  // serves requests that resolve to the very profile it was made through.
  std::shared_ptr<const IccProfile> icc;
  std::shared_ptr<const ProofLut> lut;
};

struct ProofCache {
  static constexpr std::size_t kCapacity = 8;
  std::mutex mutex;
  std::vector<ProofCacheEntry> entries;  // oldest first; keys unique
};
ProofCache& proof_cache();

}  // namespace detail
}  // namespace qv::cms
