find_package(Qt6 REQUIRED COMPONENTS Core)
target_link_libraries(${name} PRIVATE vexa_excel_server vexa_automation vexa_host vexa_win_testing Qt6::Core)
