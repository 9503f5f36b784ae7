#pragma once
// The ICC output profile of the built-in press model, for consumers outside the program (the PDF/X-4
// output intent): an ICC 4.4 output profile whose 16-bit lookup tables sample the model in both
// directions. Made once per process, on first request.
#include <cstdint>
#include <string_view>
#include <vector>

#include "color/icc_writer.hpp"
#include "color/press_model.hpp"

namespace qv::cms::icc_out {

inline constexpr std::string_view kGenericCmykDescription = "Vantrel Design Generic CMYK (SWOP-like)";
inline constexpr std::string_view kGenericCmykCopyright =
    "No copyright; made by Vantrel Design from its parametric press model. Use freely.";

// Device to PCS: CMYK at 9 x 9 x 9 x 9 nodes (steps of 0.125, K fastest) to paper-relative Lab, three
// legacy 16-bit codes per node.
std::vector<std::uint16_t> device_to_pcs_values(const GenericCmyk& model);
// PCS to device: Lab at 17 x 17 x 17 legacy-encoded nodes (b* fastest), relative colorimetric with
// black-point compensation, separated to four 16-bit ink codes per node.
std::vector<std::uint16_t> pcs_to_device_values(const GenericCmyk& model);
// Every field and tag of the profile of `model`, made at `created`. Costs 4913 separations.
Profile generic_cmyk_profile(const GenericCmyk& model, DateTime created);

// The profile of the shared press model as ICC bytes, the same bytes (creation date included) for the
// life of the process. Made on the first call, which may come from any thread; concurrent first
// callers wait for the one build. Empty when the bytes could not be made or Little CMS cannot read
// them back as a usable CMYK profile.
const std::vector<std::uint8_t>& generic_cmyk_icc();

// Little CMS's sRGB profile (IEC 61966-2.1) as ICC bytes, for files that declare sRGB as their output
// intent (PDF/A). Made on the first call, the same bytes for the life of the process; empty when the
// engine cannot write them.
const std::vector<std::uint8_t>& srgb_icc();

}  // namespace qv::cms::icc_out
