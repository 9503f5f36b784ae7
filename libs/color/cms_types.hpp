#pragma once
// The small types every colour-management operation shares: rendering intents, profile kinds and the
// colour-management error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::cms {

// ICC rendering intent. The numbers are the ICC ones and go to the ICC engine unchanged.
struct Intent {
  enum Value : std::uint8_t {
    Perceptual = 0,
    RelativeColorimetric = 1,
    Saturation = 2,
    AbsoluteColorimetric = 3,
  };
  Value value = RelativeColorimetric;

  constexpr Intent() = default;
  constexpr Intent(Value v) : value(v) {}  // NOLINT: an intent is its enumerator
  constexpr operator Value() const { return value; }

  // "relativeColorimetric"
  std::string_view json_name() const;
  // "RelativeColorimetric", as keys spell it
  std::string_view text_form() const;
  // Loose match: ASCII case, spaces, hyphens and underscores do not count; "relative" and "absolute"
  // are accepted as short forms.
  static std::optional<Intent> parse(std::string_view text);
  // Exact JSON string ("perceptual", "relativeColorimetric", ...).
  static std::optional<Intent> from_json_name(std::string_view text);
};

// The colour space of a profile, which also fixes its channel count.
struct ProfileKind {
  enum Value : std::uint8_t { Rgb = 0, Cmyk = 1, Gray = 2 };
  Value value = Rgb;

  constexpr ProfileKind() = default;
  constexpr ProfileKind(Value v) : value(v) {}  // NOLINT: a kind is its enumerator
  constexpr operator Value() const { return value; }

  constexpr int channels() const { return value == Rgb ? 3 : value == Cmyk ? 4 : 1; }
  std::string_view json_name() const;  // "rgb"
  std::string_view text_form() const;  // "Rgb"
  static std::optional<ProfileKind> from_json_name(std::string_view text);
};

// The error of every colour-management operation: a kind and the one text it carries.
struct CmsError {
  enum class Kind : std::uint8_t { UnknownProfile, InvalidProfile, Unsupported, Read };
  Kind kind = Kind::Unsupported;
  std::string text;

  static CmsError unknown_profile(std::string name) { return {Kind::UnknownProfile, std::move(name)}; }
  static CmsError invalid_profile(std::string why) { return {Kind::InvalidProfile, std::move(why)}; }
  static CmsError unsupported(std::string what) { return {Kind::Unsupported, std::move(what)}; }
  static CmsError read(std::string what) { return {Kind::Read, std::move(what)}; }

  // "unknown colour profile: Foo", "invalid ICC profile: ...", "unsupported: ...",
  // "cannot read profile: ...".
  std::string message() const;

  friend bool operator==(const CmsError&, const CmsError&) = default;
};

}  // namespace qv::cms
