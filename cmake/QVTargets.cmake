# One way to make every library, program and test target of the project, so that
# warnings, visibility, export macros and the layering record are the same everywhere.
include_guard(GLOBAL)
include(GenerateExportHeader)
include(GNUInstallDirs)

set(QV_WARNING_FLAGS -Wall -Wextra)
if(QV_WERROR)
  list(APPEND QV_WARNING_FLAGS -Werror)
endif()

# Precompiled headers: the standard library's headers that most files include are parsed once
# for all of the product's libraries, and once more with GoogleTest's for all test programs,
# instead of once in every file (a third of a product file's compile time). A target of its
# own of each kind makes the header, with the flags of that kind and no definitions (GCC
# refuses a header made where a macro was defined that the user's compile lacks); the
# libraries and test programs reuse it, so a source with options of its own compiles without
# it. GCC only: clang refuses a header made for a target whose definitions differ. The
# headers are force-included, so a file that forgets a standard include still compiles
# here: QV_PRECOMPILED_HEADERS=OFF shows it.
option(QV_PRECOMPILED_HEADERS "Parse the common standard and test headers once per tree (GCC)" ON)
set(QV_PRECOMPILED_LIBRARY_HEADERS <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstring>
  <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set>
  <sstream> <string> <thread> <vector>)
set(QV_PRECOMPILED_TEST_HEADERS ${QV_PRECOMPILED_LIBRARY_HEADERS} <gtest/gtest.h>)

# How the product's libraries compile their code; their precompiled header is made the same way.
set(_QV_LIBRARY_CODE_PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
  POSITION_INDEPENDENT_CODE ON)

set(_QV_PRECOMPILE OFF)
if(QV_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_QV_PRECOMPILE ON)
endif()

# qv_precompiled_headers_maker(<library|test>): the target that makes the kind's header,
# made in the folder whose compile options the kind's targets share.
function(qv_precompiled_headers_maker kind)
  if(NOT _QV_PRECOMPILE)
    return()
  endif()
  set(name QVPrecompiled_${kind})
  set(source ${CMAKE_BINARY_DIR}/precompiled/${kind}.cpp)
  # Written only when it changes, so that a new configure leaves its object built.
  file(CONFIGURE OUTPUT ${source}
    CONTENT "// Built only to make the precompiled headers of the ${kind} targets.\n")
  add_library(${name} OBJECT ${source})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  if(kind STREQUAL "library")
    set_target_properties(${name} PROPERTIES ${_QV_LIBRARY_CODE_PROPERTIES})
  else()
    # GoogleTest's definitions, which every test program has through TestSupport.
    target_link_libraries(${name} PRIVATE GTest::gtest)
  endif()
  # C++ files only; the headers' ">" would end the expression.
  string(TOUPPER ${kind} upper)
  list(TRANSFORM QV_PRECOMPILED_${upper}_HEADERS REPLACE ">" "$<ANGLE-R>" OUTPUT_VARIABLE headers)
  target_precompile_headers(${name} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
endfunction()

function(_qv_precompile_headers name kind)
  if(_QV_PRECOMPILE)
    target_precompile_headers(${name} REUSE_FROM QVPrecompiled_${kind})
  endif()
endfunction()

qv_precompiled_headers_maker(library)

# Records a target for the layering check (scripts/check_layering.py): its source folder,
# its include roots and the project targets it declares as dependencies.
function(_qv_record_layering name kind roots public_deps private_deps)
  set_property(GLOBAL APPEND PROPERTY QV_LAYERING_TARGETS ${name})
  set_property(GLOBAL PROPERTY QV_LAYERING_${name}
    "${kind}|${CMAKE_CURRENT_SOURCE_DIR}|${roots}|${public_deps}|${private_deps}")
endfunction()

# qv_add_library(<name>
#   [SOURCES files...]         empty: a placeholder (INTERFACE) target until code lands
#   [INCLUDE_DIRS dirs...]     include roots; default: the current source folder
#   [PUBLIC_DEPS targets...]   types from these appear in this library's headers
#   [PRIVATE_DEPS targets...]  used only in .cpp files
#   [STATIC])                  a static library instead of a shared one
# Shared libraries hide every symbol except those marked with <NAME>_EXPORT from the
# generated header <name>Export.h.
function(qv_add_library name)
  cmake_parse_arguments(ARG "STATIC" "" "SOURCES;INCLUDE_DIRS;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  if(NOT ARG_INCLUDE_DIRS)
    set(ARG_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE_DIRS})
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS} ${ARG_PRIVATE_DEPS})
    _qv_record_layering(${name} placeholder "${ARG_INCLUDE_DIRS}" "${ARG_PUBLIC_DEPS}" "${ARG_PRIVATE_DEPS}")
    return()
  endif()
  if(ARG_STATIC)
    add_library(${name} STATIC ${ARG_SOURCES})
  else()
    add_library(${name} SHARED ${ARG_SOURCES})
  endif()
  add_library(Tenarec::${name} ALIAS ${name})
  string(TOUPPER ${name} upper)
  set(export_dir ${CMAKE_BINARY_DIR}/export/${name})
  generate_export_header(${name}
    BASE_NAME ${upper}
    EXPORT_MACRO_NAME ${upper}_EXPORT
    EXPORT_FILE_NAME ${export_dir}/${name}Export.h)
  if(ARG_STATIC)
    target_compile_definitions(${name} PUBLIC ${upper}_STATIC_DEFINE)
  endif()
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS} ${export_dir})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  _qv_precompile_headers(${name} library)
  set_target_properties(${name} PROPERTIES ${_QV_LIBRARY_CODE_PROPERTIES}
    C_VISIBILITY_PRESET hidden)
  if(NOT ARG_STATIC)
    # Installed in lib/ beside the programs' bin/, where their run path looks; each finds
    # the others beside itself, and outside libraries (the Java VM) where it was linked.
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN"
      INSTALL_RPATH_USE_LINK_PATH ON)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  _qv_record_layering(${name} library "${ARG_INCLUDE_DIRS}" "${ARG_PUBLIC_DEPS}" "${ARG_PRIVATE_DEPS}")
endfunction()

# qv_add_program(<name> SOURCES files... [DEPS targets...])
function(qv_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  # Installed, a program finds the project's libraries in ../lib.
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}"
    INSTALL_RPATH_USE_LINK_PATH ON)
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  _qv_record_layering(${name} program "${CMAKE_CURRENT_SOURCE_DIR}" "" "${ARG_DEPS}")
endfunction()

# qv_add_test(<name> SOURCES files... [DEPS targets...] [TIMEOUT seconds] [BROWSER])
# One GoogleTest executable, registered with CTest as a few shards (GoogleTest's
# GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX), about QV_TEST_CASES_PER_SHARD cases each, so that
# `ctest -j` keeps every core busy without paying a sanitizer start-up per case. Shards are
# named `<name>.shard-<i>-of-<n>`, so `ctest -R <name>` selects one program. TIMEOUT is the
# limit of one case (default 60 s, times the machine's load scale when it starts): the test
# main names a case that outlives it and ends the process; each shard also has a CTest
# timeout, its cases' limits and QV_TEST_PROCESS_ALLOWANCE beside them. Every test runs in its own temporary
# home with process-wide state reset (tests/support). Cases that need a process of their
# own are taken out of the shards with qv_isolate_test. BROWSER: each case starts a browser
# (and most the application with it); such tests take one of two CTest locks in turn, so no
# more than two run at once, however many cores CTest may use.
option(QV_TEST_UNITY_BUILD "Compile each test program's files in batches of eight" ON)
# A sanitizer start-up of a large test program costs about 4 processor-seconds (relocations
# and page faults of its libraries, the leak check at its end), paid once per shard: at 25
# cases a shard the suite paid it about 180 times. A program
# that starts browsers keeps smaller shards: each case is a whole run, and its shards are
# what the two browser locks share out.
set(QV_TEST_CASES_PER_SHARD 75 CACHE STRING "Test cases per CTest shard of a test program")
set(QV_TEST_BROWSER_CASES_PER_SHARD 25 CACHE STRING
  "Test cases per CTest shard of a program that starts browsers")
# A test process's CTest limit is its cases' limits at the busiest load scale the watchdog
# allows for, and this beside them for the process's start and end (the sanitizers' start-up
# and leak check, a browser's first start): CTest ends only a process that hangs outside its
# cases, never one whose cases each finish within their limits.
set(QV_TEST_PROCESS_ALLOWANCE 300 CACHE STRING
  "Seconds a test process may take beside its cases, within its CTest limit")
# A case's limit (qv_add_test's TIMEOUT) grows with the machine's load when it starts (the
# load average over the cores the process may use, tests/support/TestEnvironment.h), at most
# this many times.
set(QV_TEST_LOAD_SCALE_LIMIT 4 CACHE STRING
  "The most a case's limit grows on a busy machine (times its own)")
set(_QV_TEST_SHARDS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QVTestShards.cmake)
# GoogleTest patterns (":"-separated) of cases this tree does not run; empty in the 64-bit
# tree (make test32 names the cases the i386 emulator cannot run).
set(QV_TEST_EXCLUDED "" CACHE STRING "Test cases this build tree leaves out")

function(qv_add_test name)
  cmake_parse_arguments(ARG "BROWSER" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # Its files compile eight at a time as one (a unity build): GoogleTest's and GoogleMock's
  # headers and templates, most of a test file's compile time, are then read and instantiated
  # once for eight files. A name at a test file's namespace scope must therefore be unique
  # among the program's files (QV_TEST_STATE_RESET gives state resets one). A product source
  # compiled into the program keeps a compile of its own, as do files with flags of their own.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${QV_TEST_UNITY_BUILD}
    UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE TestSupport ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  _qv_precompile_headers(${name} test)
  # A browser program's number (from 1) starts its tests' turns between the two locks where
  # the previous program's left off.
  set(browser 0)
  if(ARG_BROWSER)
    get_property(browser GLOBAL PROPERTY QV_BROWSER_PROGRAMS)
    math(EXPR browser "${browser} + 1")
    set_property(GLOBAL PROPERTY QV_BROWSER_PROGRAMS ${browser})
  endif()
  set_target_properties(${name} PROPERTIES QV_CASE_TIMEOUT ${ARG_TIMEOUT} QV_ISOLATED_COUNT 0
    QV_BROWSER ${browser})
  # Written once the whole folder has been read, so that later qv_isolate_test calls count.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _qv_write_test_registration [[${name}]])")
endfunction()

# qv_isolate_test(<program> <gtest filter> [ENVIRONMENT VAR=value...])
# Runs the cases that match the filter (for example `MesaOverride.*`) in a CTest test and a
# process of their own, `<program>.<filter>`, with the given environment, and leaves them out
# of the shards: for a case that changes the process environment before a library loads, a
# driver override or a death test.
function(qv_isolate_test name filter)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  get_target_property(count ${name} QV_ISOLATED_COUNT)
  set_property(TARGET ${name} APPEND PROPERTY QV_ISOLATED_FILTERS "${filter}")
  set_property(TARGET ${name} PROPERTY QV_ISOLATED_ENV_${count} "${ARG_ENVIRONMENT}")
  math(EXPR count "${count} + 1")
  set_property(TARGET ${name} PROPERTY QV_ISOLATED_COUNT ${count})
endfunction()

# The CTest include file of one test program: its settings, then QVTestShards.cmake, which
# lists the program's cases when it is newer than the last listing and adds the tests.
function(_qv_write_test_registration name)
  get_target_property(case_timeout ${name} QV_CASE_TIMEOUT)
  get_target_property(count ${name} QV_ISOLATED_COUNT)
  get_target_property(filters ${name} QV_ISOLATED_FILTERS)
  if(NOT filters)
    set(filters "")
  endif()
  get_target_property(browser ${name} QV_BROWSER)
  set(content "set(QV_PROGRAM [==[$<TARGET_FILE:${name}>]==])\n")
  string(APPEND content "set(QV_NAME [==[${name}]==])\n")
  string(APPEND content "set(QV_TREE [==[${CMAKE_BINARY_DIR}]==])\n")
  string(APPEND content "set(QV_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n")
  string(APPEND content
    "set(QV_CASES_FILE [==[${CMAKE_CURRENT_BINARY_DIR}/${name}.case-names]==])\n")
  string(APPEND content "set(QV_CASE_TIMEOUT ${case_timeout})\n")
  string(APPEND content "set(QV_PROCESS_ALLOWANCE ${QV_TEST_PROCESS_ALLOWANCE})\n")
  string(APPEND content "set(QV_LOAD_SCALE_LIMIT ${QV_TEST_LOAD_SCALE_LIMIT})\n")
  if(browser)
    string(APPEND content "set(QV_CASES_PER_SHARD ${QV_TEST_BROWSER_CASES_PER_SHARD})\n")
  else()
    string(APPEND content "set(QV_CASES_PER_SHARD ${QV_TEST_CASES_PER_SHARD})\n")
  endif()
  string(APPEND content "set(QV_ISOLATED_FILTERS [==[${filters}]==])\n")
  string(APPEND content "set(QV_BROWSER ${browser})\n")
  string(APPEND content "set(QV_EXCLUDED [==[${QV_TEST_EXCLUDED}]==])\n")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      get_target_property(env ${name} QV_ISOLATED_ENV_${i})
      if(NOT env)
        set(env "")
      endif()
      string(APPEND content "set(QV_ISOLATED_ENV_${i} [==[${env}]==])\n")
    endforeach()
  endif()
  string(APPEND content "include([==[${_QV_TEST_SHARDS_SCRIPT}]==])\n")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# Writes the layering record of every target for the CTest layering check.
function(qv_write_layering_manifest)
  get_property(targets GLOBAL PROPERTY QV_LAYERING_TARGETS)
  set(lines "")
  foreach(t IN LISTS targets)
    get_property(record GLOBAL PROPERTY QV_LAYERING_${t})
    string(APPEND lines "${t}|${record}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/layering.txt "${lines}")
endfunction()

# qv_copy_beside(<program> <what> <source folder>): copies a folder of resources beside the
# program after each build, as "<program folder>/<what>". Programs that share an output folder
# (the benchmarks; the desktop and console programs in <build>/bin) would copy into the same
# files at once; each such program is therefore built after the previous one that copies the
# same resources there. A program given its own output folder sets it before this call.
function(qv_copy_beside program what source)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} $<TARGET_FILE_DIR:${program}>/${what}
    VERBATIM)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    get_target_property(folder ${program} BINARY_DIR)
  endif()
  string(MAKE_C_IDENTIFIER "QV_COPIED_${what}_${folder}" key)
  get_property(previous GLOBAL PROPERTY ${key})
  if(previous)
    add_dependencies(${program} ${previous})
  endif()
  set_property(GLOBAL PROPERTY ${key} ${program})
endfunction()
