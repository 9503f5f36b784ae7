#pragma once
// One fuzz target: a function of the input bytes that must neither crash, hang, leak nor trip a
// sanitizer, whatever the bytes. A target source holds exactly one
//
//   QV_FUZZ_TARGET(name) { ... use `data` (std::span<const std::uint8_t>) ... }
//
// Built for libFuzzer (the `fuzz` preset, QV_FUZZ_LIBFUZZER defined) the body becomes the program's
// LLVMFuzzerTestOneInput; built into the replay driver it registers itself under its name, so one
// driver runs every target over its corpus in the ordinary build. The driver's sources are compiled
// several to a translation unit (see cmake/qv_module.cmake), so the body and the registration are
// named after the target.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::fuzz {

using TargetFn = void (*)(std::span<const std::uint8_t> data);

// Adds a target to the replay driver's table; gives true so it can initialise a static.
bool register_target(const char* name, TargetFn fn);

}  // namespace qv::fuzz

#ifdef QV_FUZZ_LIBFUZZER
#define QV_FUZZ_TARGET(name)                                                          \
  static void qv_fuzz_body_##name(std::span<const std::uint8_t> data);                \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) { \
    qv_fuzz_body_##name({bytes, size});                                               \
    return 0;                                                                         \
  }                                                                                   \
  static void qv_fuzz_body_##name(std::span<const std::uint8_t> data)
#else
#define QV_FUZZ_TARGET(name)                                                                  \
  static void qv_fuzz_body_##name(std::span<const std::uint8_t> data);                        \
  [[maybe_unused]] static const bool qv_fuzz_registered_##name =                              \
      ::qv::fuzz::register_target(#name, &qv_fuzz_body_##name);                               \
  static void qv_fuzz_body_##name(std::span<const std::uint8_t> data)
#endif
