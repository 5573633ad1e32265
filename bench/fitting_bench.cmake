target_link_libraries(${name} PRIVATE tailrix_code vexa_win_testing)
add_dependencies(${name} tailrix denslib32 vxklib32)
