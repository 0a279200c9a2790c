# Run by CTest (through the include file that qv_add_test writes) before it runs any test:
# adds the shards of one test program and its isolated filters. The cases are listed from
# `--gtest_list_tests` only when the program is newer than the last listing.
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
  # Suite lines ("Suite.") are not indented, case lines are; a parameter's comment follows
  # "  #". The file keeps one full case name a line.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REGEX REPLACE "[;\\[\\]]" "_" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(names "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  +(.+)$")
      string(APPEND names "${suite}${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^([^ ].*)$")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${QV_CASES_FILE}" "${names}")
endif()
file(STRINGS "${QV_CASES_FILE}" cases)

# GoogleTest patterns ("a*:b.c?") as a regular expression of the names they match; "" for
# no patterns.
function(_qv_patterns_regex patterns out_regex)
  set(regex "")
  if(NOT patterns STREQUAL "")
    string(REGEX REPLACE "([].+()^$|{}[\\])" "\\\\\\1" patterns "${patterns}")
    string(REPLACE "*" ".*" patterns "${patterns}")
    string(REPLACE "?" "." patterns "${patterns}")
    string(REPLACE ":" "|" patterns "${patterns}")
    set(regex "^(${patterns})$")
  endif()
  set(${out_regex} "${regex}" PARENT_SCOPE)
endfunction()

# How many of the program's cases `filter` selects.
function(_qv_count_cases filter out_count)
  # What follows the first "-" are the cases left out; nothing before it selects every case.
  set(positive "${filter}")
  set(negative "")
  if(filter MATCHES "^([^-]*)-(.*)$")
    set(positive "${CMAKE_MATCH_1}")
    set(negative "${CMAKE_MATCH_2}")
  endif()
  if(positive STREQUAL "")
    set(positive "*")
  endif()
  _qv_patterns_regex("${positive}" selected)
  _qv_patterns_regex("${negative}" left_out)
  set(count 0)
  foreach(name IN LISTS cases)
    if(name MATCHES "${selected}" AND (left_out STREQUAL "" OR NOT name MATCHES "${left_out}"))
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  set(${out_count} ${count} PARENT_SCOPE)
endfunction()

# The CTest limit of a process that runs `count` cases of `guard` seconds each: its cases'
# own limits at the busiest the watchdog allows for (each case is ended by its watchdog
# before that), and the process's start and end beside them. A shard whose cases all finish
# within their limits is never ended by CTest; one that hangs outside its cases is.
function(_qv_process_timeout count guard out_timeout)
  math(EXPR timeout "${QV_PROCESS_ALLOWANCE} + ${count} * ${guard} * ${QV_LOAD_SCALE_LIMIT}")
  set(${out_timeout} ${timeout} PARENT_SCOPE)
endfunction()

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

# The shards run the cases neither isolated nor left out by this tree.
_qv_count_cases("-${excluded}" shard_cases)
math(EXPR shard_count "(${shard_cases} + ${QV_CASES_PER_SHARD} - 1) / ${QV_CASES_PER_SHARD}")
if(shard_count LESS 1)
  set(shard_count 1)
endif()
# GoogleTest deals the cases out in turn: a shard runs at most this many.
math(EXPR cases_per_shard "(${shard_cases} + ${shard_count} - 1) / ${shard_count}")
_qv_process_timeout(${cases_per_shard} ${QV_CASE_TIMEOUT} shard_timeout)
set(load_scale "QV_TEST_LOAD_SCALE_LIMIT=${QV_LOAD_SCALE_LIMIT}")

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
    ENVIRONMENT "GTEST_TOTAL_SHARDS=${shard_count};GTEST_SHARD_INDEX=${index};QV_TEST_CASE_TIMEOUT=${QV_CASE_TIMEOUT};${load_scale};${mark}"
    FIXTURES_REQUIRED TestPrograms)
  if(QV_BROWSER)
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
  # Its cases with the guard they are given (their own, or the program's).
  set(guard ${QV_CASE_TIMEOUT})
  if("${QV_ISOLATED_ENV_${isolated_index}}" MATCHES "QV_TEST_CASE_TIMEOUT=([0-9]+)")
    set(guard ${CMAKE_MATCH_1})
  endif()
  _qv_count_cases("${isolated_filter}" isolated_cases)
  _qv_process_timeout(${isolated_cases} ${guard} isolated_timeout)
  set_tests_properties("${test_name}" PROPERTIES
    WORKING_DIRECTORY "${QV_WORKING_DIR}"
    TIMEOUT ${isolated_timeout}
    ENVIRONMENT "QV_TEST_CASE_TIMEOUT=${QV_CASE_TIMEOUT};${load_scale};${mark};${QV_ISOLATED_ENV_${isolated_index}}"
    FIXTURES_REQUIRED TestPrograms)
  if(QV_BROWSER)
    _qv_take_browser_lock("${test_name}")
  endif()
  math(EXPR isolated_index "${isolated_index} + 1")
endforeach()
