target_link_libraries(${name} PRIVATE vxk_parser)
