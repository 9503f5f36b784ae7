#pragma once
// Deflate streams written through libdeflate, for the archive writer (the native file, EPUB, IDML)
// and the PDF writer's streams.
//
// The bytes depend only on the data and the level, never on the number of threads: data over
// kParallelAbove is cut into blocks whose size depends on the data's size alone, each block is
// deflated on its own on the helper threads (libdeflate has no dictionary to prime a block with the
// bytes before it, so each starts afresh), and the blocks are joined into one stream (each but the
// last unmarked as final and closed with an empty stored block, as a sync flush closes one).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::flate {

// libdeflate's levels run from 1 (fastest) to 12 (smallest); its 6 is its default. Below them, 0 is
// the program's own greedy encoder (detail/greedy_deflate.hpp), faster again than libdeflate's 1:
// its blocks end where it says, so large data deflated in blocks is joined without walking them.
constexpr int kGreedy = 0;
constexpr int kFastest = 1;
constexpr int kDefault = 6;
constexpr int kSmallest = 12;

// The level each use takes, from the sizes and times of its own data (bench/deflate_levels prints
// the table; one core, size as a share of the data, speed against zlib's default level, which the
// archives were deflated with before):
//   the magazine's document.json (25 MB): zlib 6 4.8 %; greedy 7.9 % at 9.4 times its speed;
//     libdeflate 1 7.0 % at 3.5 times, 4 5.9 % at 2.1 times, 6 5.1 % at 1.5 times;
//   the book's EPUB content document (0.8 MB of XHTML): zlib 6 27.6 %; libdeflate 1 31.7 % at 8.7
//     times its speed, 2 30.4 % at 4.7 times, 4 29.5 % at 3.6 times, 6 28.5 % at 2.4 times;
//   the book's PDF page contents (2 MB): zlib 6 18.4 %; libdeflate 1 24.7 % at 6.5 times, 4 20.6 %
//     at 4.9 times, 6 19.4 % at 2.5 times;
//   Source Serif 4 (a font, 0.24 MB): zlib 6 55.5 %; libdeflate 1 57.2 % at 3.9 times, 6 54.8 % at
//     2.3 times.
// Levels 10-12 are several times slower again for 1-2 % less. The native file takes the greedy
// encoder: saving is to take at most three times the parse of the text it writes, and at libdeflate's
// 1 its deflate was still nearly half of saving (the magazine's archive: 2.02 MB greedy, 1.79 MB at
// libdeflate's 1, 1.50 MB at its 4).
constexpr int kNativeDocument = kGreedy;  // the native file's members
constexpr int kPackage = 1;                // EPUB and IDML members
constexpr int kPdfContent = 1;             // page and form content streams
constexpr int kPdfData = kDefault;         // fonts, pictures, profiles

// Data larger than this is deflated in blocks on the helper threads.
constexpr std::size_t kParallelAbove = std::size_t{256} << 10;

// `data` as a raw deflate stream (no zlib header) at `level` (clamped to 0-12), appended to `out`;
// the number of bytes appended, or none (with `out` as it was) when libdeflate could not be set up.
std::optional<std::size_t> raw_into(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, int level);

// The pieces one after another as one raw stream, appended to `out` as above: the same bytes as the
// pieces joined and deflated, without joining them first (a large text written in parts on several
// threads is deflated where its parts lie). Only a block that spans pieces is copied, into a buffer
// the thread keeps.
std::optional<std::size_t> raw_into(std::vector<std::uint8_t>& out, std::span<const std::string_view> pieces, int level);

// `data` as a zlib stream (header, raw stream, Adler-32) at `level`, appended to `out`, as above.
std::optional<std::size_t> zlib_into(std::string& out, std::span<const std::uint8_t> data, int level);

}  // namespace qv::flate
