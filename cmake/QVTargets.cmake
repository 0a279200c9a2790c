# One way to make every library, program and test target of the project, so that
# warnings, visibility, export macros and the layering record are the same everywhere.
include_guard(GLOBAL)
include(GenerateExportHeader)

set(QV_WARNING_FLAGS -Wall -Wextra)
if(QV_WERROR)
  list(APPEND QV_WARNING_FLAGS -Werror)
endif()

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
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    POSITION_INDEPENDENT_CODE ON)
  _qv_record_layering(${name} library "${ARG_INCLUDE_DIRS}" "${ARG_PUBLIC_DEPS}" "${ARG_PRIVATE_DEPS}")
endfunction()

# qv_add_program(<name> SOURCES files... [DEPS targets...])
function(qv_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  _qv_record_layering(${name} program "${CMAKE_CURRENT_SOURCE_DIR}" "" "${ARG_DEPS}")
endfunction()

# qv_add_test(<name> SOURCES files... [DEPS targets...] [TIMEOUT seconds])
# One GoogleTest executable; each test case becomes one CTest test with a timeout. Every
# test runs in its own temporary home with process-wide state reset (tests/support).
function(qv_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE TestSupport ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${QV_WARNING_FLAGS})
  # Test names start with the program's name, so `ctest -R QVPublicTests` selects one program.
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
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
