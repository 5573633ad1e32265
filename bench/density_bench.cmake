target_link_libraries(${name} PRIVATE denslib32)
