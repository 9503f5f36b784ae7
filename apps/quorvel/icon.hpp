#pragma once
// The application icon: a PNG image compiled into the program, decoded at start.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "kit/input.hpp"

namespace qv::app {

// The compiled-in PNG file.
std::span<const std::uint8_t> icon_png();
// A PNG file as straight-alpha RGBA pixels, or the decoder's message.
std::expected<ui::ColorImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace qv::app
