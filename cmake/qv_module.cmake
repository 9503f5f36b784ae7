# qv_module(<name>
#   SOURCES <files...>          sources of the library (headers sit beside them)
#   DEPS <modules...>           project modules this one uses (qv_<name> targets)
#   LIBS <libs...>              third-party libraries used in public headers (rare)
#   PRIVATE_LIBS <libs...>      third-party libraries used only inside the module
#   TESTS <files...>            gtest sources, built into <name>_tests
#   UNITY_BATCH <n>             at most n library sources to a batch, whatever QV_LIB_UNITY_BATCH
#                               allows (a module edited often and slow to compile as one batch))
#
# A module is a static library `qv_<name>` (alias qv::<name>); headers are included as
# "<name>/<file>.hpp" because libs/ is on the include path.
set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QV_WARNINGS -Wshadow=local)
endif()

function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
  if(QV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Unity builds (several sources of one target compiled as one translation unit) for libraries and test
# binaries: the headers and the inline and template code they share are compiled once per batch
# rather than once per file. For the sanitized ci build this takes a third off the libraries' compile
# time and more off the tests'. Any two sources of a target may share a batch, so:
#   - a file-local helper (a function, type or constant in a source's unnamed namespace or `static`)
#     gets a name specific to its file (`slice_para_styles`, not `para_styles`), or lives in the
#     module's detail/ (tests: its test header) when two files need the same one; `using namespace`
#     only for the module's own namespaces, std's literal and chrono ones and qv::testing in tests;
#     a macro is #undef'd where the file is done with it;
#   - a source that cannot follow that (a third-party header that must come first or a macro it
#     needs defined before it, say) is left out of the batches, in its module's CMakeLists.txt:
#       set_source_files_properties(x.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# A clash shows as a redefinition or an ambiguous call in the unity file of the batch
# (build/<preset>/libs/<module>/<target>_unity/unity_N.cxx lists its files).
# A batch hides one fault a build of single files shows: a name a file uses without declaring it, found
# in another file before it in the batch (two `kind_names` in one batch once let a reader take the other
# file's list). So the fuzz-check preset (clang) batches every library's sources in reverse order
# (QV_UNITY_REVERSED): a file can then not see there what it saw of an earlier file in the ci build, and
# the two builds together compile each library source on its own declarations.
# Sixteen library sources to a batch: against eight, the sanitized ci build of the libraries takes an
# eighth less CPU time and the clang fuzz-check a quarter less (most of a clang batch is parsing the
# headers its files share). The ci preset takes 32 (the sanitized libraries a seventh less CPU again:
# 654 -> 560 s, the largest batch compiling in 1.8 GB) and the compile-only fuzz-check 48 (174 ->
# 156 s); each source still meets its neighbours in one order in the ci build and in the other in the
# fuzz-check. As the tree grew, ci went to 64 and the fuzz-check to 128, in batches of even size (see
# _qv_unity_batches): a library of 49 sources, compiled as one batch rather than as 32 and 17,
# takes a sixth less CPU time (106 -> 89 s) in 2.0 GB rather than 1.7, and the fuzz-check, which
# then parses each library's headers once, an eighth less (170 -> 151 s).
# The fuzz-check then went to 256, so that the two largest libraries (engine, ui) are one batch each
# as well: clang checks the engine's 220 sources in 23 s of CPU time as one batch rather than in 29 s
# as two, in 1.1 GB.
# The ci preset then went to 112, so that the engine's 221 sources are two batches rather than four
# and the interface's 160 two rather than three: sanitized, the engine compiles in 124 s of CPU time
# rather than 141 and the interface in 93 s rather than 105, its largest batch in 3.0 GB (scripts/test
# gives a job 3.5 GB). A change to one of their sources then compiles a batch of 80 to 111 sources
# (42-59 s of CPU time) where it compiled one of 53 to 55 (31-36 s).
set(QV_LIB_UNITY_BATCH 16 CACHE STRING "Library sources compiled together as one translation unit (0: each alone)")
option(QV_UNITY_REVERSED "Batch the sources of unity builds in reverse order (the fuzz-check preset)" OFF)
# The batches are written by the build itself rather than by CMake's UNITY_BUILD, whose batch files
# name each source by its absolute path: a batch file that differs from clone to clone misses ccache's
# direct mode in every other clone (CI's fresh one too) and has to be preprocessed before it is found.
# These name each source relative to the batch file, the same in every clone with its build folder in
# the same place (build/<preset>). Batches are made at the end of the folder's CMakeLists.txt, so that
# sources a target gets later are batched too; generated sources are compiled alone.
function(qv_unity target batch)
  if(batch GREATER 0)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _qv_unity_batches [[${target}]] [[${batch}]])")
    # GCC takes every source after the first in a batch for a header, and warns of a class there that
    # holds a type of the unnamed namespace; within one translation unit that is sound.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

function(_qv_unity_batches target batch)
  get_target_property(sources ${target} SOURCES)
  set(batched)
  set(alone)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE)
    get_source_file_property(skip "${source}" SKIP_UNITY_BUILD_INCLUSION)
    get_source_file_property(generated "${source}" GENERATED)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_tree)
    if(path MATCHES "\\.(cpp|cc|cxx)$" AND in_tree AND NOT skip AND NOT generated)
      list(APPEND batched "${path}")
    else()
      list(APPEND alone "${source}")
    endif()
  endforeach()
  if(QV_UNITY_REVERSED)
    list(REVERSE batched)
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(files)
  set(content "")
  set(in_batch 0)
  list(LENGTH batched count)
  # As few batches as `batch` allows, of sizes that differ by one at most: 34 sources at 32 make two
  # batches of 17, not one of 32 and one of 2 that compiles the headers and the inline code they
  # share for two files.
  math(EXPR batches "(${count} + ${batch} - 1) / ${batch}")
  set(done 0)
  foreach(path IN LISTS batched)
    if(in_batch EQUAL 0)
      list(LENGTH files n)
      math(EXPR size "(${count} - ${done} + ${batches} - ${n} - 1) / (${batches} - ${n})")
    endif()
    file(RELATIVE_PATH relative ${dir} "${path}")
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    math(EXPR done "${done} + 1")
    if(in_batch EQUAL size)
      list(LENGTH files n)
      # Written only when it changes, so that a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${dir}/unity_${n}.cxx CONTENT "${content}" @ONLY)
      list(APPEND files ${dir}/unity_${n}.cxx)
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  # The batched sources leave the target (another target may compile one of them alone).
  if(batched)
    set_property(TARGET ${target} PROPERTY SOURCES ${alone} ${files})
  endif()
endfunction()

function(_qv_libs out)
  set(result)
  foreach(lib IN LISTS ARGN)
    qv_require_lib(${lib})
    list(APPEND result qv::${lib})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The modules whose code the tests spend most of their CPU time in, compiled with QV_HOT_LIB_FLAGS after
# the build type's flags, under the same sanitizers and checks. A module's own helper targets (an object
# library of part of its sources) take them through qv_hot_lib_flags. In the ci preset the composition
# and libs/base are compiled at -O1 rather than -Og: sampled, the program's own code in the tests is
# mostly the composition's (shaping and line breaking; some 100 s of CPU time of the suite's 630 s) and
# then base's (UTF-8, JSON; some 40 s), every other module's under 20 s. At -O1 the suite takes 609 s
# of CPU time rather than 627-630 s (compose_tests 137-138 -> 122 s), and the two libraries compile
# in 30 s more (compose, in six batches, 65 s rather than 39 s in two; base 11.4 s rather than 8.8 s).
# -O2 ran the suite no faster (615 s, compose_tests 118 s) and compiled the composition in 88 s as two
# batches. Other modules at -O1 would each win a few seconds at most. The release preset compiles
# compose, pdf, fonts and base at -O3, where a book made into a PDF spends nearly all of its time: the
# distinct book runs 1.4 % fewer instructions and 1.5-3.5 % less CPU time than at -O2, with the same
# output (no fast-math: the floating-point results are those of -O2).
set(QV_HOT_LIBS "" CACHE STRING "Modules compiled with QV_HOT_LIB_FLAGS, e.g. compose;fonts")
set(QV_HOT_LIB_FLAGS "" CACHE STRING "Extra compile flags for the sources of QV_HOT_LIBS, e.g. -O1")

# qv_hot_lib_flags(<target> <module>): QV_HOT_LIB_FLAGS for TARGET if MODULE is one of QV_HOT_LIBS.
function(qv_hot_lib_flags target module)
  if(module IN_LIST QV_HOT_LIBS AND QV_HOT_LIB_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${QV_HOT_LIB_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

function(qv_module name)
  cmake_parse_arguments(M "" "UNITY_BATCH" "SOURCES;DEPS;LIBS;PRIVATE_LIBS;TESTS;TEST_LIBS" ${ARGN})
  set(target qv_${name})
  add_library(${target} STATIC ${M_SOURCES})
  add_library(qv::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/libs)
  list(TRANSFORM M_DEPS PREPEND qv::)
  _qv_libs(pub ${M_LIBS})
  _qv_libs(priv ${M_PRIVATE_LIBS})
  target_link_libraries(${target} PUBLIC ${M_DEPS} ${pub} PRIVATE ${priv})
  qv_target_defaults(${target})
  qv_hot_lib_flags(${target} ${name})
  set(batch ${QV_LIB_UNITY_BATCH})
  # A module's own cap serves the rebuild after an edit in a build that generates code. A compile-only
  # build (the fuzz-check) spends most of a batch parsing the headers its sources share, so it checks
  # the module at the preset's batch size: clang checks the composition's 48 sources as one batch in
  # 13 s of CPU time rather than 37 s as eleven, the interface's 160 in 21 s rather than 36 s as four.
  if(M_UNITY_BATCH AND batch GREATER M_UNITY_BATCH AND NOT QV_COMPILE_ONLY)
    set(batch ${M_UNITY_BATCH})
  endif()
  qv_unity(${target} ${batch})
  qv_lib_pch(${target} ${name})
  if(M_TESTS AND QV_BUILD_TESTS)
    qv_test(${name}_tests SOURCES ${M_TESTS} DEPS ${name} LIBS ${M_PRIVATE_LIBS} ${M_TEST_LIBS})
  endif()
endfunction()

# The source root for tests and benchmarks that read files from the tree: `#include "test/source_dir.hpp"`
# gives QV_SOURCE_DIR, a C string, and qv::testing::build_file("libs/x/probe") a file of the build
# folder (a helper program a test runs). The header is the same in every clone and the folders are
# compiled into one small generated file (the library qv_test_source_dir, linked into every test and
# benchmark), so that the files using them, and the unity batches holding them, stay shareable between
# clones through ccache: a folder's name in a compile command or a source makes its object another
# clone's miss.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test/source_dir.hpp
     CONTENT "#pragma once\n\nnamespace qv::testing {\nconst char* source_dir();\n// The path of a file of the build folder, given relative to it; valid until the program ends.\nconst char* build_file(const char* relative);\n}\n\n#define QV_SOURCE_DIR (::qv::testing::source_dir())\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test/source_dir.cpp
     CONTENT "#include \"test/source_dir.hpp\"\n\n#include <deque>\n#include <mutex>\n#include <string>\n\nconst char* qv::testing::source_dir() { return \"@PROJECT_SOURCE_DIR@\"; }\n\nconst char* qv::testing::build_file(const char* relative) {\n  static std::mutex mutex;\n  static std::deque<std::string> paths;\n  const std::lock_guard lock(mutex);\n  return paths.emplace_back(std::string(\"@CMAKE_BINARY_DIR@/\") + relative).c_str();\n}\n" @ONLY)
add_library(qv_test_source_dir STATIC ${CMAKE_BINARY_DIR}/generated/test/source_dir.cpp)
target_include_directories(qv_test_source_dir PUBLIC ${CMAKE_BINARY_DIR}/generated)

# Test binaries are unity builds too (see qv_unity above), QV_TEST_UNITY_BATCH test files of one binary
# in the order listed per translation unit. Most of a sanitized test file's compile time is code
# generation for the header templates it instantiates, which a batch emits once: sixteen doc test
# files take a fifth less time in one batch than in two of eight, and all test binaries together a
# twelfth less in batches of 32 than of 16 (a whole binary in one batch saves another 5 %, but each
# edit then recompiles all of it, and a batch needs some 2.4 GB). The ci preset takes 64 all the same,
# since CI builds from cold: every test binary but engine_tests is then one batch (the largest, 59
# engine test files, compiling in 2.5 GB), and with the libraries' 64 the cold ci build takes 1336 ->
# 1214 s of CPU time. The fuzz replay drivers are batched by QV_FUZZ_UNITY_BATCH (fuzz/CMakeLists.txt).
set(QV_TEST_UNITY_BATCH 32 CACHE STRING "Test files compiled together as one translation unit (0: each alone)")

# Test programs name the project's own libraries on the link line before their own objects. Test and
# fuzz driver sources are compiled with fewer sanitizer checks than the libraries (QV_TEST_FLAGS in the
# ci preset), and an inline or template function of a library header is compiled into both: mold (like
# lld) takes an archive's members wherever the archive stands but keeps the first copy of such a
# function that it reads, so the library's copy, with all its checks, is the one every caller runs.
# (ld.bfd takes nothing from an archive named before the objects, and links as before.)
function(_qv_project_libs out target)
  set(result ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS links)
    if(NOT TARGET ${lib})
      continue()
    endif()
    get_target_property(real ${lib} ALIASED_TARGET)
    if(NOT real)
      set(real ${lib})
    endif()
    get_target_property(type ${real} TYPE)
    get_target_property(imported ${real} IMPORTED)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT imported AND NOT real IN_LIST result)
      list(APPEND result ${real})
      _qv_project_libs(result ${real})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qv_link_project_libs_first target)
  set(libs)
  _qv_project_libs(libs ${target})
  list(TRANSFORM libs REPLACE "(.+)" "$<TARGET_FILE:\\1>")
  target_link_options(${target} PRIVATE ${libs})
endfunction()

# The headers every test batch includes, precompiled once (QV_TEST_PCH) in qv_test_headers, whose header
# every test binary reuses: gtest and the standard headers that most test batches include, directly or
# through the project's headers. Parsed, they take some 1.5 s of each sanitized test batch's compile;
# the precompiled header (118 MB) loads in 0.45 s and takes some 5 s to build, once. The objects are
# the same functions of the same sizes either way, emitted in another order.
# g++ takes a precompiled header only if it was built with the same code generation flags and with
# no macro the including source lacks, so qv_test_headers is compiled with the flags every test source
# has (the build's, the project's warnings, QV_TEST_FLAGS) and links only gtest, for its include
# folder and GTEST_HAS_PTHREAD; CMake's -Winvalid-pch with -Werror makes a header g++ would not use
# an error rather than a silently slower build. Only headers of the system, which do not change under
# a test file: a project header here would rebuild every test binary at each edit of it (but for the
# document model's, in the header of the test binaries that link it: QV_DOC_PCH_HEADERS below). The
# precompiled header comes first in every test source, before the source's own includes, so a test
# file that defines a macro meant for one of these headers before including it would not get it (none
# does; third-party headers that take such macros, stb's and qpdf's, are not here). The one project
# header, base/tests/gtest_instances.hpp, declares gtest's helpers for standard types as defined in
# qv_test_support (which every test binary links), so that the test batches stop generating them; it
# names no project type and changes only with its list. It is found through the source tree's libs/
# given relative to the build folder, so that the header, like one of only system headers, records
# no clone's path and every clone's test objects stay each other's ccache hits.
set(QV_TEST_PCH_HEADERS
    <gtest/gtest.h> <base/tests/gtest_instances.hpp>
    <algorithm> <array> <bitset> <chrono> <cmath> <cstdint> <cstring> <expected> <filesystem> <fstream>
    <functional> <map> <memory> <numeric> <optional> <random> <set> <span> <sstream> <string>
    <string_view> <thread> <unordered_map> <utility> <variant> <vector>)

# _qv_pch_object(<target> <source> <batch> <comment> <headers...>): the object library TARGET, of the one
# generated SOURCE (holding COMMENT), that precompiles HEADERS with the project's warnings, for targets
# whose sources are batched BATCH at a time to reuse.
function(_qv_pch_object target source batch comment)
  file(CONFIGURE OUTPUT ${source} CONTENT "// ${comment}\n")
  add_library(${target} OBJECT ${source})
  qv_target_defaults(${target})
  if(batch GREATER 0 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

# Made once, by the first test binary; the one that holds the document model too (DOC, the suffix _doc:
# QV_DOC_PCH_HEADERS below) by the first test binary that links it.
function(_qv_test_headers doc)
  set(target qv_test_headers${doc})
  if(TARGET ${target})
    return()
  endif()
  set(headers ${QV_TEST_PCH_HEADERS})
  if(doc)
    list(APPEND headers ${QV_DOC_PCH_HEADERS})
  endif()
  _qv_pch_object(${target} ${CMAKE_BINARY_DIR}/generated/test/test_headers${doc}.cpp "${QV_TEST_UNITY_BATCH}"
                 "The object that builds the test binaries' precompiled header." ${headers})
  target_link_libraries(${target} PRIVATE GTest::gtest)
  file(RELATIVE_PATH libs ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/libs)
  target_compile_options(${target} PRIVATE -I${libs})
  separate_arguments(test_flags UNIX_COMMAND "${QV_TEST_FLAGS}")
  target_compile_options(${target} PRIVATE ${test_flags})
endfunction()

# The standard headers most library sources include, precompiled once (QV_LIB_PCH) in qv_lib_headers,
# whose header every library reuses (qv_lib_pch). As for the tests' (above): it is compiled with the
# flags every library source has (the build's and the project's warnings) and nothing else, so that the
# compiler takes it for every library (-Winvalid-pch with -Werror makes one it would not take an
# error); only the standard library's headers, which no macro of a source changes and no edit of the
# project rebuilds; it comes first in every source of a library. A compile-only build (the fuzz-check
# preset) builds it for real, as its sources then load it.
set(QV_LIB_PCH_HEADERS
    <algorithm> <array> <atomic> <bit> <charconv> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <deque> <expected> <filesystem> <fstream> <functional> <iterator> <limits> <map>
    <memory> <mutex> <new> <numbers> <optional> <random> <set> <span> <sstream> <string> <string_view>
    <system_error> <thread> <tuple> <type_traits> <unordered_map> <unordered_set> <utility> <variant>
    <vector>)

# Made once, by the first library. The modules compiled with QV_HOT_LIB_FLAGS take a header of their
# own, qv_lib_headers_hot, built with those flags: g++ takes a header built at -Og for a source at
# -O1 without a word, but then compiles the standard library's inline functions the source uses as
# the header was built (a composition batch came out with a third less code), so the hot modules
# would no longer be what their flags say. The modules that use the document model take a header
# that holds doc/document.hpp as well (DOC, the suffix _doc; see qv_lib_pch).
function(_qv_lib_headers hot doc)
  set(target qv_lib_headers${doc}${hot})
  if(TARGET ${target})
    return()
  endif()
  set(headers ${QV_LIB_PCH_HEADERS})
  if(doc)
    list(APPEND headers ${QV_DOC_PCH_HEADERS})
  endif()
  _qv_pch_object(${target} ${CMAKE_BINARY_DIR}/generated/lib_headers${doc}${hot}.cpp "${QV_LIB_UNITY_BATCH}"
                 "The object that builds the libraries' precompiled header." ${headers})
  set_property(TARGET ${target} PROPERTY QV_COMPILE_FOR_REAL ON)
  if(doc)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/libs)
  endif()
  if(hot)
    separate_arguments(flags UNIX_COMMAND "${QV_HOT_LIB_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# The document model's header, which 40 of the ci build's 60 batches include (every library above
# libs/doc but a few of the interface toolkit's, and their tests): parsed, with the doc, geometry,
# colour and base headers it includes, it takes up to 4 s of a large batch, which a precompiled header
# built once per set of flags saves. From cold, one core each, the batches that take it compiled in
# 794 s of CPU time rather than 829, for 18 s spent building the three headers (the ci build 962 ->
# 941 s, the fuzz-check's clang 112 -> 103 s); the objects are the same functions of the same sizes
# (a few of the -O1 modules' come out with the same instructions in another order). It is added to
# the standard headers of the precompiled header of every target that links libs/doc, the library
# itself apart: a change to a header of the document model then rebuilds that header and every such
# target, as it rebuilds nearly all of them through their own includes already. As with the standard
# headers, a source of such a target that uses the document model without including it would compile
# in the ci build and fail in the release build, which compiles each library source alone and as it
# stands.
set(QV_DOC_PCH_HEADERS <doc/document.hpp>)

# TRUE in OUT if TARGET links the document model's library (qv_doc) and is not that library.
function(_qv_uses_doc out target)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT TARGET qv_doc OR target STREQUAL "qv_doc")
    return()
  endif()
  set(closure)
  _qv_link_closure(closure ${target})
  if(qv_doc IN_LIST closure)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# qv_lib_pch(<target> [<module>]): the library TARGET takes the libraries' precompiled header
# (QV_LIB_PCH); the one built with QV_HOT_LIB_FLAGS if MODULE is one of QV_HOT_LIBS, and the one that
# holds the document model too if TARGET links it (the libraries it links are named before this call).
# The programs and helper libraries of one source outside qv_module and qv_test that are compiled with
# a library's flags take it too (the probes the tests start, the window tests' hosts, the interface's
# test harness): the fourteen of them compile in 31.4 s of CPU time rather than 43.2 s in the ci
# preset (0.6-1.0 s less each), into the same functions of the same sizes. Not every source gains: the
# tests' gtest_instances.cpp, which includes few of those headers, took 2.7 s with it rather than 2.2.
function(qv_lib_pch target)
  if(QV_LIB_PCH)
    set(hot "")
    if(ARGC GREATER 1 AND ARGV1 IN_LIST QV_HOT_LIBS AND QV_HOT_LIB_FLAGS)
      set(hot _hot)
    endif()
    _qv_uses_doc(uses_doc ${target})
    set(doc "")
    if(uses_doc)
      set(doc _doc)
    endif()
    _qv_lib_headers("${hot}" "${doc}")
    target_precompile_headers(${target} REUSE_FROM qv_lib_headers${doc}${hot})
  endif()
endfunction()

# qv_test(<name> SOURCES <files...> DEPS <modules...> LIBS <libs...>)
# One gtest executable. Its cases become CTest tests when ctest runs (so building does not have to
# start every test binary): one test per suite, and one per slow case (cmake/test_suites.cmake).
function(qv_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qv_unity(${name} ${QV_TEST_UNITY_BATCH})
  list(TRANSFORM T_DEPS PREPEND qv::)
  _qv_libs(libs ${T_LIBS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} ${libs} qv_test_source_dir GTest::gtest GTest::gtest_main GTest::gmock)
  if(TARGET qv_test_regex)
    target_link_libraries(${name} PRIVATE qv_test_regex)
  endif()
  if(TARGET qv_test_support)
    target_link_libraries(${name} PRIVATE qv_test_support)
  endif()
  qv_target_defaults(${name})
  separate_arguments(test_flags UNIX_COMMAND "${QV_TEST_FLAGS}")
  target_compile_options(${name} PRIVATE ${test_flags})
  if(QV_TEST_PCH)
    _qv_uses_doc(uses_doc ${name})
    set(doc "")
    if(uses_doc)
      set(doc _doc)
    endif()
    _qv_test_headers("${doc}")
    target_precompile_headers(${name} REUSE_FROM qv_test_headers${doc})
  endif()
  # At the end of the folder, when every library the binary links is known.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL qv_link_project_libs_first [[${name}]])")
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(QV_SUITES_BINARY [==[$<TARGET_FILE:${name}>]==])
set(QV_SUITES_PREFIX [==[${name}]==])
set(QV_SUITES_WORKDIR [==[${T_WORKING_DIRECTORY}]==])
set(QV_SUITES_ENV [==[QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}]==])
set(QV_SUITES_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake]==])
set(QV_SUITES_READS [==[$<TARGET_PROPERTY:${name},LINK_DEPENDS>]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/test_suites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
# A program or file of the build folder that a test binary runs or reads without its command line
# naming it (a probe it starts, the epubcheck runner) goes in the binary's LINK_DEPENDS: the binary is
# then linked after it, and its tests name it in their REQUIRED_FILES (cmake/test_suites.cmake), where
# scripts/test-cache finds it among the inputs of their results.

# qv_window_tests(<tests...>): tests that draw in a window under xvfb-run, through Mesa's llvmpipe.
# It rasterises each frame in the thread that draws it (LP_NUM_THREADS=0) rather than handing the
# tiles to helper threads: a frame then costs about half the CPU time, and the pixels are the same
# (a tile is rasterised alike whichever thread does it; the cached and full canvas pictures of
# quorvel.canvas_cache_window come out byte for byte as they do with helper threads). On two cores
# the helpers' default (one a core) still cost a sixth more CPU time, one or two no less than none;
# vblank_mode=0 changes nothing, the software path under Xvfb having no swap interval to honour.
# The screen stays at 24 bits: the reviewed pictures are.
# Their programs keep what they cache (the interface fonts' bakes, the font catalogue, Mesa's compiled
# shaders, openbox's session) in a folder of the build's own (XDG_CACHE_HOME=<build>/test-cache), not
# in the user's: a fresh clone fills it once, as a person's first start fills theirs, and a run costs
# the same on a fresh machine as on a developer's, whatever the user's own programs left there.
# ImageMagick (import, convert, compare, identify: the pictures a test takes from the X server and
# compares) runs on one thread too (MAGICK_THREAD_LIMIT=1): its OpenMP threads, one a core, spin
# after each loop over a window-sized picture, and a compare then took a third more CPU time on 13
# cores. Every pixel it reads, writes or counts is the same on any number of threads.
function(qv_window_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT LP_NUM_THREADS=0 MAGICK_THREAD_LIMIT=1
                                                         XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache)
endfunction()

# qv_bench(<name> SOURCES <files...> DEPS <modules...> LIBS <libs...>): a Google Benchmark binary.
function(qv_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  list(TRANSFORM B_DEPS PREPEND qv::)
  _qv_libs(libs ${B_LIBS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} ${libs} qv_test_source_dir benchmark::benchmark benchmark::benchmark_main)
  # Some benchmarks read their inputs through the tests' fixtures.
  if(TARGET qv_test_support)
    target_link_libraries(${name} PRIVATE qv_test_support)
  endif()
  qv_target_defaults(${name})
endfunction()

# qv_build_tool(<target>): a program the build itself runs (a generator of sources or data). It takes
# the project's warnings, and a compile-only build (QV_COMPILE_ONLY) compiles and links it, and what it
# links, for real.
function(qv_build_tool target)
  qv_target_defaults(${target})
  set_property(TARGET ${target} PROPERTY QV_BUILD_TOOL ON)
endfunction()

# A compile-only build (the fuzz-check preset) proves that another compiler takes every source, so it
# compiles each translation unit with -fsyntax-only and links nothing (scripts/compile-only is the
# launcher): code generation is most of what clang spends on an unoptimised object, and the ci build
# already links and runs the same sources. The build tools, and the libraries they link, are built
# for real, since the build runs them.
option(QV_COMPILE_ONLY "Check that every source compiles, generating no code and linking nothing (the fuzz-check preset)" OFF)

function(_qv_all_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _qv_all_targets(more ${sub})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The project's targets `target` links, itself included, into the list named `out`.
function(_qv_link_closure out target)
  set(result ${${out}})
  get_target_property(real ${target} ALIASED_TARGET)
  if(NOT real)
    set(real ${target})
  endif()
  get_target_property(imported ${real} IMPORTED)
  if(imported OR real IN_LIST result)
    return()
  endif()
  list(APPEND result ${real})
  get_target_property(links ${real} LINK_LIBRARIES)
  get_target_property(interface ${real} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS links interface)
    if(TARGET ${lib})
      _qv_link_closure(result ${lib})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qv_compile_only_pass)
  _qv_all_targets(targets ${PROJECT_SOURCE_DIR})
  set(real)
  foreach(target IN LISTS targets)
    get_target_property(tool ${target} QV_BUILD_TOOL)
    if(tool)
      _qv_link_closure(real ${target})
    endif()
  endforeach()
  set(launcher ${PROJECT_SOURCE_DIR}/scripts/compile-only)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(for_real ${target} QV_COMPILE_FOR_REAL)
    if(for_real OR target IN_LIST real OR NOT type MATCHES "^(EXECUTABLE|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    foreach(lang C CXX)
      get_target_property(previous ${target} ${lang}_COMPILER_LAUNCHER)
      if(NOT previous)
        set(previous)
      endif()
      set_property(TARGET ${target} PROPERTY ${lang}_COMPILER_LAUNCHER ${launcher} ${previous})
    endforeach()
    # A static library of empty objects is archived as any other; an executable or a plugin (a module
    # library, which no program links: base/shared_library.hpp) is not linked.
    if(type MATCHES "^(EXECUTABLE|MODULE_LIBRARY)$")
      set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK ${launcher})
    endif()
  endforeach()
endfunction()
