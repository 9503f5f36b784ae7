# The data library of the compiled-in fonts: every font file and licence text is embedded with
# .incbin into one object library, `qv_fonts_data`, which only the program and the fonts tests link
# (the module itself refers to it weakly, so other binaries stay small).
#
# The font files come from Debian packages and from npm packages that scripts/setup installs; the build
# downloads nothing. Each file is checked against its SHA-256 when the build is configured, so a
# different or damaged file stops the build instead of changing what the program ships.

set(QV_NPM_FONTS_DIR "/usr/local/share/quorvel-npm-fonts/node_modules" CACHE PATH
    "Folder of the npm font packages that scripts/setup installs")

set(_npm "${QV_NPM_FONTS_DIR}")
set(_deb "/usr/share/fonts")
# embedded name | source file | SHA-256
set(_qv_font_files
  "SourceSans3-Regular.ttf|${_npm}/source-sans/TTF/SourceSans3-Regular.ttf|4644c81b86ec9caaa76b634889968ed3c4f4f52f054855933acc7c2b21e53b0f"
  "SourceSans3-Semibold.ttf|${_npm}/source-sans/TTF/SourceSans3-Semibold.ttf|a3f4f8dcf343a8f24dc61951de93f3ba1558b15cd250ba24af8a40e957081b7d"
  "SourceSans3-Bold.ttf|${_npm}/source-sans/TTF/SourceSans3-Bold.ttf|9214b9d95e4231c609802815c2646c98174e2102d0d37f88978a7f8e71006e6a"
  "SourceSans3-It.ttf|${_npm}/source-sans/TTF/SourceSans3-It.ttf|192afd78f0f54a3c69eaf02d43f4d9a821e9d6110e41d3d25d61a7385cd580e4"
  "SourceSerif4-Regular.ttf|${_npm}/source-serif/TTF/SourceSerif4-Regular.ttf|e5a4ee6a3d87bb9024796be390c6771e2a0eb1883dae25effaf57ca01668e24b"
  "SourceSerif4-It.ttf|${_npm}/source-serif/TTF/SourceSerif4-It.ttf|9d2950a8f1da66e21502c35d646a1d2148e79f9ea43fd2158cf02f5232e7f430"
  "SourceSerif4-Semibold.ttf|${_npm}/source-serif/TTF/SourceSerif4-Semibold.ttf|36db62940cb5728b12b1802476dc7fcf4c6c519a7bdd476ba23a4e555fc4655f"
  "SourceSerif4-Bold.ttf|${_npm}/source-serif/TTF/SourceSerif4-Bold.ttf|7cf4f4e1ad74f45058d5bc61716b82560442fbdcd9d3654d2dea96bf6c683d86"
  "SourceSerif4-BoldIt.ttf|${_npm}/source-serif/TTF/SourceSerif4-BoldIt.ttf|7b215b37f8873f5579f3f8d2ded3ca7c588e2f435cd996605ebfc5befe2cd5eb"
  "Inter-Regular.otf|${_deb}/opentype/inter/Inter-Regular.otf|a7e791e8f5a0fb02b65663f7fca73e1d1ca9543f772ad480cbd76f4e3fe3f8cc"
  "Inter-Medium.otf|${_deb}/opentype/inter/Inter-Medium.otf|99dab2bdcb613c4c8264000a94351d1227f74dc95a86d1249493aeee0c0179c4"
  "Inter-SemiBold.otf|${_deb}/opentype/inter/Inter-SemiBold.otf|8c1990b6012254ea2b487161697d107357dd0ee55811cfd91c8c11227bbef457"
  "JetBrainsMono-Regular.ttf|${_deb}/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf|a3014fb90ae8ddfbdfc778de75f95b49a857947fde5335ab3f50b6d56eb517be"
  "ShipporiMincho-Regular.ttf|${_npm}/@expo-google-fonts/shippori-mincho/400Regular/ShipporiMincho_400Regular.ttf|69f89b190fc54fae4ae1cea56dfd5585acd50f8972f403667b1216a442bf8d6d"
  "BIZUDPGothic-Regular.ttf|${_deb}/truetype/bizud-gothic/BIZUDPGothic-Regular.ttf|8d4fd9568ad662d9eb1bc8ca8663dcd76a6336373e3e3f32d634978db4c7388e"
  "BIZUDPGothic-Bold.ttf|${_deb}/truetype/bizud-gothic/BIZUDPGothic-Bold.ttf|4148bfdc5da1f32b9e20b2ca25c26da409f4594b8c31da8d3f0d04628793adc4"
  "BIZUDMincho-Regular.ttf|${_deb}/truetype/bizud-mincho/BIZUDMincho-Regular.ttf|12a760927333e6099c7d55508b03617d905836041d3883c766e88a2e892a96c3"
  # The whole collection: its simplified Chinese face is the one used (index 2).
  "NotoSansCJK-Regular.ttc|${_deb}/opentype/noto/NotoSansCJK-Regular.ttc|b76b0433203017ca80401b2ee0dd69350349871c4b19d504c34dbdd80541690a"
  "NotoSansArabic-Regular.ttf|${_deb}/truetype/noto/NotoSansArabic-Regular.ttf|504d7407d86875acf7d04dfaa0fd7524d0b8797723bc4aa18022f29db25b0b6e"
  "NotoSansThai-Regular.ttf|${_deb}/truetype/noto/NotoSansThai-Regular.ttf|dfbd5ed0f1e68c3cbc51aa08f646d1ab0e68e7c4ceab70a69e465225ff701f93"
  # Faces of the interface only (fonts::interface_faces): the semibold right-to-left face, the semibold
  # face of a Chinese interface (the whole collection again, its simplified Chinese face used), Hebrew,
  # and the symbols of the interface's labels that no text face has.
  "NotoSansArabic-Bold.ttf|${_deb}/truetype/noto/NotoSansArabic-Bold.ttf|ded6fc7359ca36d15d7aab9ef0c066e21ce48b26a069994d6602fa2cb9a1b952"
  "NotoSansCJK-Bold.ttc|${_deb}/opentype/noto/NotoSansCJK-Bold.ttc|faa5f3656a78b2e2d450d27fe8382c778bc2b6bb5ea29c986664a6a435056ceb"
  "NotoSansHebrew-Regular.ttf|${_deb}/truetype/noto/NotoSansHebrew-Regular.ttf|436900d5ad77d33e4234247f3076eaecd25b92b9bea0519514f684140e3566a7"
  "DejaVuSans.ttf|${_deb}/truetype/dejavu/DejaVuSans.ttf|abdc775b21b1bc470d50c97e790d276f2054b7504e56e5bd3e64f48d68582322"
  "NotoSansSymbols2-Regular.ttf|${_deb}/truetype/noto/NotoSansSymbols2-Regular.ttf|876598db5f1e3bef2bc77c4d94c5b0d5d2c1620be4878a06f18fb5434e331688"
  "NotoSansMath-Regular.ttf|${_deb}/truetype/noto/NotoSansMath-Regular.ttf|8242bd1e55368b27e32455260754cf9aa58f3ad7ea80664b66c21f1b09910d6c"
)

# The licence texts are kept in the source tree (licences/), copied from the packages the fonts come
# from; they need no checksum.
file(GLOB _qv_licences RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/licences ${CMAKE_CURRENT_SOURCE_DIR}/licences/*.txt)
list(SORT _qv_licences)
foreach(lic IN LISTS _qv_licences)
  file(SHA256 ${CMAKE_CURRENT_SOURCE_DIR}/licences/${lic} _sum)
  list(APPEND _qv_font_files "${lic}|${CMAKE_CURRENT_SOURCE_DIR}/licences/${lic}|${_sum}")
endforeach()

set(_asm "")
set(_decls "")
set(_entries "")
set(_deps "")
set(_i 0)
foreach(entry IN LISTS _qv_font_files)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  list(GET parts 2 expected)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "compiled-in font file missing: ${path}\nRun scripts/setup to install the font packages.")
  endif()
  file(SHA256 "${path}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "compiled-in font file has the wrong checksum: ${path}\n"
                        "  expected SHA-256 ${expected}\n  found    SHA-256 ${actual}")
  endif()
  file(SIZE "${path}" size)
  string(APPEND _asm "    \".balign 16\\n\"\n    \"qv_fonts_file_${_i}:\\n\"\n"
                     "    \".incbin \\\"${path}\\\"\\n\"\n    \"qv_fonts_file_${_i}_end:\\n\"\n")
  string(APPEND _decls "extern const std::uint8_t qv_fonts_file_${_i}[];\n"
                       "extern const std::uint8_t qv_fonts_file_${_i}_end[];\n")
  # The checksum is part of the source text, so a compiler cache never serves an object made from
  # other bytes.
  string(APPEND _entries "    // SHA-256 ${expected}\n"
                         "    {\"${name}\", qv_fonts_file_${_i}, qv_fonts_file_${_i}_end, ${size}},\n")
  list(APPEND _deps "${path}")
  math(EXPR _i "${_i} + 1")
endforeach()

set(_gen "${CMAKE_CURRENT_BINARY_DIR}/generated/fonts_data.cpp")
file(CONFIGURE OUTPUT "${_gen}" CONTENT [=[
// Generated by libs/fonts/data.cmake: the compiled-in font files and licence texts.
#include <cstdint>

#include "fonts/detail/embedded.hpp"

__asm__(
    ".pushsection .rodata.qv_fonts_data,\"a\",%progbits\n"
@_asm@    ".popsection\n");

extern "C" {
@_decls@}

namespace {
const qv::fonts::detail::EmbeddedFile kFiles[] = {
@_entries@};
}  // namespace

extern "C" const qv::fonts::detail::EmbeddedFiles qv_fonts_embedded = {kFiles, sizeof kFiles / sizeof kFiles[0]};
]=] @ONLY)

add_library(qv_fonts_data OBJECT "${_gen}")
target_include_directories(qv_fonts_data PRIVATE ${PROJECT_SOURCE_DIR}/libs)
qv_target_defaults(qv_fonts_data)
# The compiler's dependency list does not see .incbin: rebuild when a font file changes, and check the
# checksums again.
set_source_files_properties("${_gen}" PROPERTIES OBJECT_DEPENDS "${_deps}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_deps})
