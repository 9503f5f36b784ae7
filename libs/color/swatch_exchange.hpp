#pragma once
// Adobe Swatch Exchange (ASE) files: how colour swatches travel to and from other applications.
//
// Only single colours travel. Reading flattens the groups other applications write and turns Lab
// entries into sRGB; writing skips locked, hidden and non-colour swatches and writes no groups. Both
// work on bytes in memory; the swatch commands deal with disk files and Base64.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "color/swatch.hpp"

namespace qv::ase {

// Why a file could not be read. Compare with the enumerators: `err == AseError::Truncated`.
struct AseError {
  enum Kind : std::uint8_t {
    NotAse = 0,     // the file does not start with the "ASEF" signature
    Truncated = 1,  // a field or block runs past the end of the file or of its block
  };
  Kind kind = NotAse;

  constexpr AseError() = default;
  constexpr AseError(Kind k) : kind(k) {}  // NOLINT: an error is its kind
  constexpr operator Kind() const { return kind; }

  // "not a swatch exchange file" or "the file ends early": the text the swatch commands report.
  std::string_view message() const;
};

// The longest swatch name a file can hold, in UTF-16 code units: the 16-bit unit count also counts
// the terminating zero unit. `write` shortens longer names to this, never splitting a surrogate pair.
inline constexpr std::size_t kMaxNameUnits = 65534;

// The colour swatches of a file, in file order, each unlocked, named and visible. Group blocks are
// skipped (their colours are read like any other), entries in a colour model other than CMYK, RGB,
// Lab and gray are skipped, and duplicate names are kept. Every read is bounded by the end of the
// file and of its block; on any error nothing but the error is returned.
std::expected<std::vector<Swatch>, AseError> read(std::span<const std::uint8_t> bytes);
std::expected<std::vector<Swatch>, AseError> read(std::string_view bytes);

// A file holding, in list order, every colour swatch that is neither locked nor hidden. Values are
// written as they are, unclamped; gray is written as lightness (1 - k). Never fails.
std::vector<std::uint8_t> write(std::span<const Swatch> swatches);

}  // namespace qv::ase
