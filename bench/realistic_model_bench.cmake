# The realistic model's generator, and its straight-line C++ generated at build time for the sizes whose
# code compiles in reasonable time (the practical limit of evaluating the model).
# The 10,000-cell code alone takes a minute and a half of a processor to compile, so the benchmark is built only
# when named (scripts/build realistic_model_bench), not with the suite: no test runs it.
add_executable(realistic_model_codegen EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model_codegen.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model.cpp ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model_sources.cpp)
set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
set(realistic_model_seed 19)
foreach(cells 1000 10000)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/straight_line_${cells}.cpp)
  add_custom_command(OUTPUT ${generated}
    COMMAND realistic_model_codegen ${cells} ${realistic_model_seed} straightLine${cells} ${generated}
    DEPENDS realistic_model_codegen
    COMMENT "Generating the straight-line code of the ${cells}-cell realistic model")
  set_source_files_properties(${generated} PROPERTIES COMPILE_OPTIONS "-O2;-w")
  target_sources(${name} PRIVATE ${generated})
endforeach()
# The 1,000-cell books of the other mixes (realistic_model.h), each its own function straightLine_<mix>.
foreach(mix families functions varied long-chains short-chains costly)
  string(MAKE_C_IDENTIFIER ${mix} function)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/straight_line_${function}.cpp)
  add_custom_command(OUTPUT ${generated}
    COMMAND realistic_model_codegen 1000 ${realistic_model_seed} straightLine_${function} ${generated} ${mix}
    DEPENDS realistic_model_codegen
    COMMENT "Generating the straight-line code of the ${mix} realistic model")
  set_source_files_properties(${generated} PROPERTIES COMPILE_OPTIONS "-O2;-w")
  target_sources(${name} PRIVATE ${generated})
endforeach()
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model_sources.cpp ${CMAKE_CURRENT_SOURCE_DIR}/program_run.cpp)
target_compile_definitions(${name} PRIVATE VEXA_EXECUTABLE="$<TARGET_FILE:vexa>"
  REALISTIC_MODEL_SEED=${realistic_model_seed} VEXA_EXAMPLE_BOOK="${PROJECT_SOURCE_DIR}/examples/business_model.xlsx")
# The generated code samples the inputs with Boost.Math's quantiles (headers only).
find_package(Boost REQUIRED)
target_link_libraries(${name} PRIVATE Boost::headers vexa_simulation vexa_host vexa_host_native vexa_xll_host vexa_win_testing vexa_win)
add_dependencies(${name} vexa kestra32 vxklib32 corvmem denslib32)

# The generator's own tests (built with the suite): every family a book can hold has a sampler in both
# baselines, and the straight-line code's draws of the every-family and classic books' inputs (generated
# for 10-cell books: the inputs do not depend on the size) have their families' moments, as the density
# library gives them; and a program's run as the benchmarks time and measure it (its peak resident memory).
vexa_test(NAME realistic_model_tests
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/realistic_model_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/straight_line_sampling_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/program_run_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/program_run.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model.cpp ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model_sources.cpp
  LIBS denslib32 Boost::headers)
target_include_directories(realistic_model_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${PROJECT_SOURCE_DIR}/platform/density/tests)
foreach(mix families classic)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/sampling_test_${mix}.cpp)
  add_custom_command(OUTPUT ${generated}
    COMMAND realistic_model_codegen 10 ${realistic_model_seed} straightLine_${mix} ${generated} ${mix}
    DEPENDS realistic_model_codegen
    COMMENT "Generating the straight-line sampling of the ${mix} realistic model's inputs")
  set_source_files_properties(${generated} PROPERTIES COMPILE_OPTIONS "-O2;-w" SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(realistic_model_tests PRIVATE ${generated})
endforeach()
