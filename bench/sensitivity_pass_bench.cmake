target_link_libraries(${name} PRIVATE vexa_simulation vexa_host vexa_xll_host vexa_win_testing vexa_win vxkrslts_stats)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/engine/include)
add_dependencies(${name} kestra32 vxklib32 corvmem denslib32)
