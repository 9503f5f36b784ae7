#pragma once
// The JSON forms ui.json keeps colour management's choices in: the working colour settings
// ("colorSettings"), the soft-proof setup ("proofSetup") with its target and rendering intent, and
// the canvas's display quality ("displayQuality").
//
// Forms.
//   Intent          "perceptual", "relativeColorimetric", "saturation" or "absoluteColorimetric";
//                   {"saturation": null} reads too. Names are exact, letter case included.
//   ColorSettings   {"rgb", "cmyk", "intent", "bpc"}, every key required ("missing field `bpc`"); or
//                   the array of the four values.
//   ProofTarget     {"kind": "workingCmyk"}, {"kind": "cmyk", "profile": "Press A"}, ... (adjacently
//                   tagged: "profile" is the content of the one variant that has one); or
//                   ["cmyk", "Press A"], ["srgb", null].
//   ProofSetup      {"target", "intent", "simulatePaper", "separations"}: the first two required,
//                   "simulatePaper" false when absent, "separations" absent or null for no list and
//                   written only when there is one; or the array of two to four values.
//   DisplayQuality  "fast", "typical" or "high".
// Keys the records do not have are skipped; a value of the wrong form fails the read with the JSON
// kit's messages. Files list the keys in the order above, values sort them (json_write.hpp).
#include "base/json_read.hpp"
#include "color/cms.hpp"
#include "color/proof.hpp"
#include "render/quality.hpp"

namespace qv::json {

#define QV_SETTINGS_CODEC(T)                          \
  template <>                                         \
  struct Codec<T> {                                   \
    static Result<T> read(const Value& v, Setting s); \
    static void write(Writer& w, const T& x);         \
  }
QV_SETTINGS_CODEC(cms::Intent);
QV_SETTINGS_CODEC(cms::ColorSettings);
QV_SETTINGS_CODEC(cms::ProofTarget);
QV_SETTINGS_CODEC(cms::ProofSetup);
QV_SETTINGS_CODEC(DisplayQuality);
#undef QV_SETTINGS_CODEC

}  // namespace qv::json
