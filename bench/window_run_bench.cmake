# The window run times a run from the results window of `vexa open` through the programs' own processes.
find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/program_run.cpp)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/results/frame/tests)
target_compile_definitions(${name} PRIVATE VEXA_EXECUTABLE="$<TARGET_FILE:vexa>" VEXA_SOURCE="${PROJECT_SOURCE_DIR}")
target_link_libraries(${name} PRIVATE vexa_ui_open_book vexa_ui_testing vexa_automation vexa_host vexa_win_testing
  vexa_win Qt6::Core Qt6::Widgets)
add_dependencies(${name} vexa vxkrslts VxkModel kestra32 vxklib32 corvmem denslib32)
