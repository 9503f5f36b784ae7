// The hyphenation data object: the files make_hyphen_data prepared, compiled in with .incbin. The
// stamp header names their folder and carries their sizes and checksums, so any change of data
// changes this file's preprocessed text and it is compiled again (compiler caches do not look into
// .incbin).
#include "hyphen_data_stamp.hpp"

#include "compose/detail/hyphen_data.hpp"

// Each blob is followed by one zero byte, so the notice can be handed out as text safely.
#define QV_HYPHEN_BLOB(name, file)                             \
  asm(".pushsection .rodata.qv_hyphen_data,\"a\",@progbits\n"  \
      ".balign 16\n"                                           \
      ".globl " #name "_begin\n"                               \
      ".hidden " #name "_begin\n" #name "_begin:\n"            \
      ".incbin \"" QV_HYPHEN_DATA_DIR "/" file "\"\n"          \
      ".globl " #name "_end\n"                                 \
      ".hidden " #name "_end\n" #name "_end:\n"                \
      ".byte 0\n"                                              \
      ".popsection\n");                                        \
  extern "C" const unsigned char name##_begin[];               \
  extern "C" const unsigned char name##_end[];

QV_HYPHEN_BLOB(qv_hyphen_pt, "hyph_pt.machine")
QV_HYPHEN_BLOB(qv_hyphen_es, "hyph_es.machine")
QV_HYPHEN_BLOB(qv_hyphen_en, "hyph_en.machine")
QV_HYPHEN_BLOB(qv_hyphen_words, "en_us_words.bin")
QV_HYPHEN_BLOB(qv_hyphen_table, "en_us_table.bin")
QV_HYPHEN_BLOB(qv_hyphen_notice, "notice.txt")

namespace qv::hyphen::detail {
namespace {

std::span<const unsigned char> blob(const unsigned char* begin, const unsigned char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::span<const unsigned char> pattern_machine(Lang lang) {
  switch (lang) {
    case Lang::portuguese:
      return blob(qv_hyphen_pt_begin, qv_hyphen_pt_end);
    case Lang::spanish:
      return blob(qv_hyphen_es_begin, qv_hyphen_es_end);
    case Lang::english:
      return blob(qv_hyphen_en_begin, qv_hyphen_en_end);
  }
  return {};
}

std::span<const unsigned char> en_us_words() { return blob(qv_hyphen_words_begin, qv_hyphen_words_end); }

std::span<const unsigned char> en_us_table() { return blob(qv_hyphen_table_begin, qv_hyphen_table_end); }

std::string_view notice_text() {
  const auto b = blob(qv_hyphen_notice_begin, qv_hyphen_notice_end);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace qv::hyphen::detail
