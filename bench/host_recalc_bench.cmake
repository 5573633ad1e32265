target_link_libraries(${name} PRIVATE vexa_host)
