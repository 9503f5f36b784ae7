#pragma once
// Base64: the standard encoder, and the lenient decoder that reads what the legacy single-file
// documents and other programs wrote.
//
// The decoder never fails. It takes both alphabets at once ("+" and "-" are 62, "/" and "_" are 63),
// passes over every other byte (padding, line breaks, spaces, stray characters), gathers six bits per
// letter, most significant first, and gives a byte whenever eight are gathered; fewer than eight left
// at the end are dropped. So padded, unpadded, wrapped and URL-safe texts of the same bytes all decode
// alike, and a damaged text gives what its letters spell rather than an error.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::base64 {

// The standard alphabet with "=" padding, on one line.
std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);
// The same text broken by a line feed after every `line` characters (a multiple of 4), none at the
// end: the form of MIME and of packages that embed images.
std::string encode_wrapped(std::span<const std::uint8_t> bytes, std::size_t line = 76);

std::vector<std::uint8_t> decode_lenient(std::string_view text);

}  // namespace qv::base64
