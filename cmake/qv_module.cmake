# qv_module(<name>
#   SOURCES <files...>          sources of the library (headers sit beside them)
#   DEPS <modules...>           project modules this one uses (qv_<name> targets)
#   LIBS <libs...>              third-party libraries used in public headers (rare)
#   PRIVATE_LIBS <libs...>      third-party libraries used only inside the module
#   TESTS <files...>            gtest sources, built into <name>_tests)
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

function(_qv_libs out)
  set(result)
  foreach(lib IN LISTS ARGN)
    qv_require_lib(${lib})
    list(APPEND result qv::${lib})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(qv_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;LIBS;PRIVATE_LIBS;TESTS;TEST_LIBS" ${ARGN})
  set(target qv_${name})
  add_library(${target} STATIC ${M_SOURCES})
  add_library(qv::${name} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/libs)
  list(TRANSFORM M_DEPS PREPEND qv::)
  _qv_libs(pub ${M_LIBS})
  _qv_libs(priv ${M_PRIVATE_LIBS})
  target_link_libraries(${target} PUBLIC ${M_DEPS} ${pub} PRIVATE ${priv})
  qv_target_defaults(${target})
  target_precompile_headers(${target} REUSE_FROM qv_pch)
  if(M_TESTS AND QV_BUILD_TESTS)
    qv_test(${name}_tests SOURCES ${M_TESTS} DEPS ${name} LIBS ${M_PRIVATE_LIBS} ${M_TEST_LIBS})
  endif()
endfunction()

# The source root for tests and benchmarks that read files from the tree: `#include "test/source_dir.hpp"`
# gives QV_SOURCE_DIR. A header rather than a definition on every test, so that only the files that
# include it hash the clone's folder and ccache can share all other objects between clones.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/test/source_dir.hpp
     CONTENT "#pragma once\n#define QV_SOURCE_DIR \"@PROJECT_SOURCE_DIR@\"\n" @ONLY)

# qv_test(<name> SOURCES <files...> DEPS <modules...> LIBS <libs...>)
# One gtest executable; each test case becomes a CTest test, discovered when ctest runs (so building
# does not have to start every test binary).
function(qv_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  list(TRANSFORM T_DEPS PREPEND qv::)
  _qv_libs(libs ${T_LIBS})
  target_link_libraries(${name} PRIVATE ${T_DEPS} ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
  qv_target_defaults(${name})
  separate_arguments(test_flags UNIX_COMMAND "${QV_TEST_FLAGS}")
  target_compile_options(${name} PRIVATE ${test_flags})
  target_precompile_headers(${name} REUSE_FROM qv_test_pch)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}." WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
                       PROPERTIES ENVIRONMENT "QV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# qv_bench(<name> SOURCES <files...> DEPS <modules...> LIBS <libs...>): a Google Benchmark binary.
function(qv_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  list(TRANSFORM B_DEPS PREPEND qv::)
  _qv_libs(libs ${B_LIBS})
  target_link_libraries(${name} PRIVATE ${B_DEPS} ${libs} benchmark::benchmark benchmark::benchmark_main)
  qv_target_defaults(${name})
  target_precompile_headers(${name} REUSE_FROM qv_pch)
endfunction()
