target_link_libraries(${name} PRIVATE vxk_sensitivity_archive vxk_stats)
