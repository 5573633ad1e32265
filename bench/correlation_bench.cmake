find_package(Boost REQUIRED)
target_link_libraries(${name} PRIVATE vxk_correlation vxk_stats Boost::headers)
