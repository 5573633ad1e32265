# vexa_shared_library(NAME target OUTPUT artefact-name EXPORTS file SOURCES ...)
# Builds a shared library named exactly as the suite spells it (no "lib" prefix) that exports only the
# names listed in EXPORTS (one per line, '#' comments allowed), so short export names cannot clash.
function(vexa_shared_library)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT;EXPORTS;SUFFIX" "SOURCES" ${ARGN})
  add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
  if(NOT ARG_SUFFIX)
    set(ARG_SUFFIX ".so")
  endif()
  set_target_properties(${ARG_NAME} PROPERTIES PREFIX "" OUTPUT_NAME ${ARG_OUTPUT} SUFFIX ${ARG_SUFFIX})
  if(ARG_EXPORTS)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.map)
    add_custom_command(OUTPUT ${script}
      COMMAND ${CMAKE_COMMAND} -DIN=${ARG_EXPORTS} -DOUT=${script} -P ${PROJECT_SOURCE_DIR}/cmake/VersionScript.cmake
      DEPENDS ${ARG_EXPORTS} ${PROJECT_SOURCE_DIR}/cmake/VersionScript.cmake)
    add_custom_target(${ARG_NAME}_map DEPENDS ${script})
    add_dependencies(${ARG_NAME} ${ARG_NAME}_map)
    # As a Windows library's do, its calls of its own functions stay inside it: bound when it is linked, not
    # looked up through every library of the process when it loads.
    target_link_options(${ARG_NAME} PRIVATE -Wl,--version-script=${script} -Wl,--no-undefined -Wl,-Bsymbolic-functions)
    set_property(TARGET ${ARG_NAME} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# vexa_test(NAME target SOURCES ... LIBS ...)
# A GoogleTest program registered with CTest, one CTest case per test so that ctest -j spreads them.
# Cases that touch named objects or KESTRA.INI make a vexa::win::testing::TestEnvironment (its own namespace
# and Windows directory) so parallel cases never meet.
function(vexa_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(VEXA_DEMO)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # A test program's own code needs little optimising: its compile time goes to GoogleTest's expansions and its
  # run time to the libraries it tests (precompiled headers save less: the time goes to code, not to parsing).
  target_compile_options(${ARG_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  # A test program's sources compile as one: the headers of GoogleTest, Qt and the suite are read once.
  set_target_properties(${ARG_NAME} PROPERTIES UNITY_BUILD ON)
  # Listing a program's tests loads its libraries: a busy machine may take far longer than the default 5 s.
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "VEXA_BIN_DIR=${VEXA_BIN_DIR}\;VEXA_SOURCE_DIR=${PROJECT_SOURCE_DIR}\;QT_QPA_PLATFORM=offscreen")
endfunction()

# vexa_tests([folder]): the folder of a component's tests (default "tests"), left out of the demo's build.
function(vexa_tests)
  if(VEXA_DEMO)
    return()
  endif()
  set(folder tests)
  if(ARGC GREATER 0)
    set(folder ${ARGV0})
  endif()
  add_subdirectory(${folder})
endfunction()
