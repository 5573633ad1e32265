add_library(xll_bench_addin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/xll_call_bench_addin.c)
target_link_libraries(xll_bench_addin PRIVATE vexa_xll)
set_target_properties(xll_bench_addin PROPERTIES PREFIX "" OUTPUT_NAME XLLBENCH SUFFIX ".xll"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_libraries(${name} PRIVATE vexa_xll_host vexa_win_testing)
add_dependencies(${name} xll_bench_addin)
target_compile_definitions(${name} PRIVATE XLL_BENCH_ADDIN="${CMAKE_BINARY_DIR}/bench/XLLBENCH.xll")
