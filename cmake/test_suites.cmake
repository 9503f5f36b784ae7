# Read by ctest, once per test binary (qv_test in cmake/qv_module.cmake writes the small file that sets
# the QV_SUITES_* variables and includes this one): makes the binary's gtest cases into CTest tests.
#
# A sanitized test process costs about 0.09 s of CPU time to start and end (the dynamic linker binding
# a binary of some 100 MB against the sanitizer runtimes, ASan's shadow memory faulted in, LeakSanitizer's
# scan at exit) while most suites take a few milliseconds to a tenth of a second, so a process per
# suite spent some 60 to 100 s of the test run's CPU time on that. The suites are therefore run a few to a
# process: consecutive suites of the binary (in gtest's order, so a file's suites mostly run together),
# up to QV_SUITES_PER_TEST of them, make one CTest test named BINARY.SUITE+SUITE+..., which runs them in
# one process as running the binary whole does. A case named in cmake/test_costs.cmake (the slow ones)
# is a test of its own instead, BINARY.SUITE.CASE, with its cost, so that it runs beside the rest rather
# than after its suite's other cases; its suite's test leaves it out. A suite named there (BINARY.SUITE:
# one whose cases are slow together) is a test of its own, BINARY.SUITE, which gets the cost: a slow
# suite in a group would make the group as slow, and it could not start early.
#
# Each case's result is in the test's output (gtest prints a line per case, and ctest keeps every
# test's output in Testing/Temporary/LastTest.log); scripts/test counts them. A suite can still be run
# alone: `ctest -R BINARY.*SUITE` runs the test that holds it, or the binary with --gtest_filter=SUITE.*.
#
# The list of cases is asked of the binary when ctest first runs after it was built, and kept in
# QV_SUITES_OUT (the `<binary>_tests.cmake` beside it) until the binary, the costs, this file or the
# binary's own include file (which sets the QV_SUITES_* variables) change.

# Suites to a process. Against one suite a process, eight take the tests of the 1,150 gtest suites
# from 1,150 processes to 230 (the slow cases and suites apart); the base, geom, doc, format, color
# and tools binaries' tests went from 272 processes in 46 s of CPU time to 40 in 35 s. A group of eight
# small suites still ends within a few seconds, so the last tests of a parallel run end together.
set(QV_SUITES_PER_TEST 8)

if(NOT EXISTS "${QV_SUITES_BINARY}")
  add_test("${QV_SUITES_PREFIX}_NOT_BUILT" "${QV_SUITES_PREFIX}_NOT_BUILT")
  return()
endif()

set(_qv_costs_file "${CMAKE_CURRENT_LIST_DIR}/test_costs.cmake")
if(NOT EXISTS "${QV_SUITES_OUT}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${QV_SUITES_BINARY}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${_qv_costs_file}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${QV_SUITES_OUT}" IS_NEWER_THAN "${CMAKE_PARENT_LIST_FILE}")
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
  # The files of the build folder the binary runs or reads beside its own (its LINK_DEPENDS).
  if(QV_SUITES_READS)
    string(APPEND _qv_props " REQUIRED_FILES [==[${QV_SUITES_READS}]==]")
  endif()
  # The group of small suites being gathered: their names, their filters and the cases left out of
  # them; written out as one test when it is full and at the end.
  set(_qv_group_suites)
  set(_qv_group_filters)
  set(_qv_group_minus)
  macro(_qv_flush_group)
    if(_qv_group_suites)
      list(JOIN _qv_group_suites "+" _qv_joined_suites)
      set(_qv_name "${QV_SUITES_PREFIX}.${_qv_joined_suites}")
      list(JOIN _qv_group_filters ":" _qv_filter)
      if(_qv_group_minus)
        list(JOIN _qv_group_minus ":" _qv_minus)
        string(APPEND _qv_filter "-${_qv_minus}")
      endif()
      list(APPEND _qv_names "${_qv_name}")
      string(APPEND _qv_script
        "add_test([==[${_qv_name}]==] [==[${QV_SUITES_BINARY}]==] [==[--gtest_filter=${_qv_filter}]==])\n"
        "set_tests_properties([==[${_qv_name}]==] PROPERTIES ${_qv_props})\n")
      set(_qv_group_suites)
      set(_qv_group_filters)
      set(_qv_group_minus)
    endif()
  endmacro()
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
      set(_qv_name "${QV_SUITES_PREFIX}.${_qv_suite}")
      list(FIND _qv_alone_names "${_qv_name}" _qv_at)
      if(_qv_at EQUAL -1)
        # A small suite: it joins the group.
        list(APPEND _qv_group_suites "${_qv_suite}")
        list(APPEND _qv_group_filters "${_qv_suite}.*")
        list(APPEND _qv_group_minus ${_qv_left_out})
        list(LENGTH _qv_group_suites _qv_in_group)
        if(_qv_in_group EQUAL QV_SUITES_PER_TEST)
          _qv_flush_group()
        endif()
      else()
        # A suite named in the costs (BINARY.SUITE) stays one test, started early for its cost.
        set(_qv_filter "${_qv_suite}.*")
        if(_qv_left_out)
          list(JOIN _qv_left_out ":" _qv_minus)
          string(APPEND _qv_filter "-${_qv_minus}")
        endif()
        list(GET _qv_alone_costs ${_qv_at} _qv_cost)
        list(APPEND _qv_names "${_qv_name}")
        string(APPEND _qv_script
          "add_test([==[${_qv_name}]==] [==[${QV_SUITES_BINARY}]==] [==[--gtest_filter=${_qv_filter}]==])\n"
          "set_tests_properties([==[${_qv_name}]==] PROPERTIES ${_qv_props} COST ${_qv_cost})\n")
      endif()
    endif()
  endforeach()
  _qv_flush_group()
  list(JOIN _qv_names "]==] [==[" _qv_joined)
  string(APPEND _qv_script "set([==[${QV_SUITES_PREFIX}_TESTS]==] [==[${_qv_joined}]==])\n")
  file(WRITE "${QV_SUITES_OUT}" "${_qv_script}")
endif()

include("${QV_SUITES_OUT}")
