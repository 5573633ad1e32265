find_package(Qt6 REQUIRED COMPONENTS Core)
target_link_libraries(${name} PRIVATE vexa_automation vexa_win_testing Qt6::Core)
