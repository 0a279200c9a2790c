# Run by CTest (through the include file that qv_add_test writes) before it runs any test:
# adds the shards of one test program and its isolated filters. The cases are counted from
# `--gtest_list_tests` only when the program is newer than the last count.
if(NOT EXISTS "${QV_PROGRAM}")
  add_test("${QV_NAME}.NOT_BUILT" "${QV_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${QV_CASES_FILE}" OR "${QV_PROGRAM}" IS_NEWER_THAN "${QV_CASES_FILE}")
  execute_process(
    COMMAND "${QV_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${QV_WORKING_DIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listing_result
    TIMEOUT 120)
  if(NOT listing_result EQUAL 0)
    message(WARNING "${QV_NAME}: listing its cases failed (${listing_result}): ${listing_errors}")
    add_test("${QV_NAME}.LISTING_FAILED" "${QV_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  # Case lines are indented; suite lines are not.
  string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listing}")
  list(LENGTH cases case_count)
  file(WRITE "${QV_CASES_FILE}" "${case_count}")
endif()
file(READ "${QV_CASES_FILE}" case_count)

math(EXPR shard_count "(${case_count} + ${QV_CASES_PER_SHARD} - 1) / ${QV_CASES_PER_SHARD}")
if(shard_count LESS 1)
  set(shard_count 1)
endif()
# QV_SHARD_TIMEOUT is for 25 cases: a larger shard gets proportionally longer (each case
# keeps its own guard; this limit only stops a program that hangs outside its cases).
math(EXPR shard_timeout "${QV_SHARD_TIMEOUT} * ${QV_CASES_PER_SHARD} / 25")
if(shard_timeout LESS QV_SHARD_TIMEOUT)
  set(shard_timeout ${QV_SHARD_TIMEOUT})
endif()

# The page's runs in a browser take two locks in turn, so they run two at a time, and they
# are among the longest tests: CTest starts the highest cost first, so their two chains run
# beside the rest from the start instead of alone at the end. (A COST set here outranks the
# times CTest keeps from earlier runs, which rank the others.)
set(QV_BROWSER_COST 100000)
set(browser_turn ${QV_BROWSER})
# The next browser lock for `test`, with its cost.
macro(_qv_take_browser_lock test)
  math(EXPR browser_turn "${browser_turn} + 1")
  math(EXPR browser_lock "${browser_turn} % 2")
  set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "browser-${browser_lock}"
    COST ${QV_BROWSER_COST})
endmacro()

# Test programs start with the mark the suite's end looks for (tests/support/
# StartedProcesses.h), so they need not start again to carry it.
set(mark "QV_TEST_TREE=${QV_TREE}")

set(shard_args "")
set(excluded "${QV_EXCLUDED}")
if(QV_ISOLATED_FILTERS)
  list(JOIN QV_ISOLATED_FILTERS ":" isolated)
  string(JOIN ":" excluded ${isolated} ${QV_EXCLUDED})
endif()
string(REGEX REPLACE "^:|:$" "" excluded "${excluded}")
if(excluded)
  set(shard_args "--gtest_filter=-${excluded}")
endif()

math(EXPR last_shard "${shard_count} - 1")
string(LENGTH "${shard_count}" width)
foreach(index RANGE ${last_shard})
  math(EXPR number "${index} + 1")
  string(LENGTH "${number}" number_width)
  while(number_width LESS width)
    string(PREPEND number "0")
    math(EXPR number_width "${number_width} + 1")
  endwhile()
  set(test_name "${QV_NAME}.shard-${number}-of-${shard_count}")
  add_test("${test_name}" "${QV_PROGRAM}" ${shard_args})
  set_tests_properties("${test_name}" PROPERTIES
    WORKING_DIRECTORY "${QV_WORKING_DIR}"
    TIMEOUT ${shard_timeout}
    ENVIRONMENT "GTEST_TOTAL_SHARDS=${shard_count};GTEST_SHARD_INDEX=${index};QV_TEST_CASE_TIMEOUT=${QV_CASE_TIMEOUT};${mark}"
    FIXTURES_REQUIRED TestPrograms)
  if(QV_BROWSER)
    # Each case is a whole run of minutes on a busy machine, and each has its own guard: the
    # shard's limit only stops a program that hangs outside its cases.
    math(EXPR browser_shard_timeout "${shard_timeout} * 2")
    set_tests_properties("${test_name}" PROPERTIES TIMEOUT ${browser_shard_timeout})
    _qv_take_browser_lock("${test_name}")
  endif()
endforeach()

set(isolated_index 0)
foreach(filter IN LISTS QV_ISOLATED_FILTERS)
  set(test_name "${QV_NAME}.${filter}")
  set(isolated_filter "${filter}")
  if(QV_EXCLUDED)
    string(APPEND isolated_filter "-${QV_EXCLUDED}")
  endif()
  add_test("${test_name}" "${QV_PROGRAM}" "--gtest_filter=${isolated_filter}")
  # A case given a longer guard of its own gets a process time-out a minute beyond it.
  set(isolated_timeout ${QV_SHARD_TIMEOUT})
  if("${QV_ISOLATED_ENV_${isolated_index}}" MATCHES "QV_TEST_CASE_TIMEOUT=([0-9]+)")
    math(EXPR guarded "${CMAKE_MATCH_1} + 60")
    if(guarded GREATER isolated_timeout)
      set(isolated_timeout ${guarded})
    endif()
  endif()
  set_tests_properties("${test_name}" PROPERTIES
    WORKING_DIRECTORY "${QV_WORKING_DIR}"
    TIMEOUT ${isolated_timeout}
    ENVIRONMENT "QV_TEST_CASE_TIMEOUT=${QV_CASE_TIMEOUT};${mark};${QV_ISOLATED_ENV_${isolated_index}}"
    FIXTURES_REQUIRED TestPrograms)
  if(QV_BROWSER)
    _qv_take_browser_lock("${test_name}")
  endif()
  math(EXPR isolated_index "${isolated_index} + 1")
endforeach()
