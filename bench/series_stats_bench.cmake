target_link_libraries(${name} PRIVATE vexa_win_testing vexa_win)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/engine/include)
add_dependencies(${name} vxklib32 corvmem denslib32)
