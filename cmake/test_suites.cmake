# Read by ctest, once per test binary (qv_test in cmake/qv_module.cmake writes the small file that sets
# the QV_SUITES_* variables and includes this one): makes the binary's gtest cases into CTest tests.
#
# Each test suite (the first part of a case's name) is one CTest test, BINARY.SUITE, which runs the
# suite's cases in one process. A sanitized test process costs about 0.15 s of CPU time to start and
# end (loading a binary with some 80 MB of sanitizer data, LeakSanitizer's scan at exit) while most
# cases take milliseconds, so one process per case spent more time on that than on the tests. A case
# named in cmake/test_costs.cmake (the slow ones) is a test of its own instead, BINARY.SUITE.CASE, with
# its cost, so that it runs beside the rest rather than after its suite's other cases; its suite's test
# leaves it out. A suite named there (BINARY.SUITE: one whose cases are slow together) keeps its cases
# in one test, which gets the cost.
#
# Each case's result is in the test's output (gtest prints a line per case, and ctest keeps every
# test's output in Testing/Temporary/LastTest.log); scripts/test counts them. A case can still be run
# alone: `ctest -R BINARY.SUITE` runs its suite, or the binary with --gtest_filter=SUITE.CASE.
#
# The list of cases is asked of the binary when ctest first runs after it was built, and kept in
# QV_SUITES_OUT (the `<binary>_tests.cmake` beside it) until the binary, the costs or this file change.

if(NOT EXISTS "${QV_SUITES_BINARY}")
  add_test("${QV_SUITES_PREFIX}_NOT_BUILT" "${QV_SUITES_PREFIX}_NOT_BUILT")
  return()
endif()

set(_qv_costs_file "${CMAKE_CURRENT_LIST_DIR}/test_costs.cmake")
if(NOT EXISTS "${QV_SUITES_OUT}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${QV_SUITES_BINARY}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${_qv_costs_file}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
  execute_process(COMMAND "${QV_SUITES_BINARY}" --gtest_list_tests
                  WORKING_DIRECTORY "${QV_SUITES_WORKDIR}"
                  TIMEOUT 60
                  OUTPUT_VARIABLE _qv_listing
                  ERROR_VARIABLE _qv_listing_err
                  RESULT_VARIABLE _qv_rc)
  if(NOT _qv_rc EQUAL 0)
    message(FATAL_ERROR "${QV_SUITES_BINARY} --gtest_list_tests failed (${_qv_rc}):\n${_qv_listing}${_qv_listing_err}")
  endif()

  # QV_TEST_COSTS: "BINARY.SUITE.CASE SECONDS" entries.
  include("${_qv_costs_file}")
  set(_qv_alone_names)
  set(_qv_alone_costs)
  foreach(_qv_entry IN LISTS QV_TEST_COSTS)
    string(REPLACE " " ";" _qv_entry "${_qv_entry}")
    list(GET _qv_entry 0 _qv_name)
    list(GET _qv_entry 1 _qv_cost)
    list(APPEND _qv_alone_names "${_qv_name}")
    list(APPEND _qv_alone_costs "${_qv_cost}")
  endforeach()

  # The listing: "Suite." lines (a typed or parameterised suite "Prefix/Suite/0.", with "  # TypeParam
  # = ..." after it), each followed by its cases indented ("  Case" or "  Case/3  # GetParam() = ...").
  string(REPLACE ";" "\\;" _qv_listing "${_qv_listing}")
  string(REPLACE "\n" ";" _qv_lines "${_qv_listing}")
  set(_qv_suites)
  set(_qv_suite "")
  foreach(_qv_line IN LISTS _qv_lines)
    string(REGEX REPLACE "#.*" "" _qv_line "${_qv_line}")
    if(_qv_line MATCHES "^([^ ].*)\\.[ ]*$")
      set(_qv_suite "${CMAKE_MATCH_1}")
      list(APPEND _qv_suites "${_qv_suite}")
      set("_qv_cases_${_qv_suite}")
    elseif(_qv_line MATCHES "^  +([^ ]+)" AND NOT _qv_suite STREQUAL "")
      list(APPEND "_qv_cases_${_qv_suite}" "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(_qv_script "")
  set(_qv_names)
  set(_qv_props "WORKING_DIRECTORY [==[${QV_SUITES_WORKDIR}]==] ENVIRONMENT [==[${QV_SUITES_ENV}]==]")
  foreach(_qv_suite IN LISTS _qv_suites)
    set(_qv_left_out)
    set(_qv_kept 0)
    foreach(_qv_case IN LISTS "_qv_cases_${_qv_suite}")
      if(_qv_case MATCHES "^DISABLED_" OR _qv_suite MATCHES "^DISABLED_")
        continue()
      endif()
      set(_qv_full "${QV_SUITES_PREFIX}.${_qv_suite}.${_qv_case}")
      list(FIND _qv_alone_names "${_qv_full}" _qv_at)
      if(_qv_at EQUAL -1)
        math(EXPR _qv_kept "${_qv_kept} + 1")
      else()
        list(GET _qv_alone_costs ${_qv_at} _qv_cost)
        list(APPEND _qv_left_out "${_qv_suite}.${_qv_case}")
        list(APPEND _qv_names "${_qv_full}")
        string(APPEND _qv_script
          "add_test([==[${_qv_full}]==] [==[${QV_SUITES_BINARY}]==] [==[--gtest_filter=${_qv_suite}.${_qv_case}]==])\n"
          "set_tests_properties([==[${_qv_full}]==] PROPERTIES ${_qv_props} COST ${_qv_cost})\n")
      endif()
    endforeach()
    if(_qv_kept GREATER 0)
      set(_qv_filter "${_qv_suite}.*")
      if(_qv_left_out)
        list(JOIN _qv_left_out ":" _qv_minus)
        string(APPEND _qv_filter "-${_qv_minus}")
      endif()
      set(_qv_name "${QV_SUITES_PREFIX}.${_qv_suite}")
      list(APPEND _qv_names "${_qv_name}")
      # A suite named in the costs (BINARY.SUITE) stays one test, started early for its cost.
      set(_qv_suite_props "${_qv_props}")
      list(FIND _qv_alone_names "${_qv_name}" _qv_at)
      if(NOT _qv_at EQUAL -1)
        list(GET _qv_alone_costs ${_qv_at} _qv_cost)
        string(APPEND _qv_suite_props " COST ${_qv_cost}")
      endif()
      string(APPEND _qv_script
        "add_test([==[${_qv_name}]==] [==[${QV_SUITES_BINARY}]==] [==[--gtest_filter=${_qv_filter}]==])\n"
        "set_tests_properties([==[${_qv_name}]==] PROPERTIES ${_qv_suite_props})\n")
    endif()
  endforeach()
  list(JOIN _qv_names "]==] [==[" _qv_joined)
  string(APPEND _qv_script "set([==[${QV_SUITES_PREFIX}_TESTS]==] [==[${_qv_joined}]==])\n")
  file(WRITE "${QV_SUITES_OUT}" "${_qv_script}")
endif()

include("${QV_SUITES_OUT}")
