# The book of realistic_model_bench (its seed), run by vexa simulate with and without worker hosts.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/realistic_model.cpp ${CMAKE_CURRENT_SOURCE_DIR}/program_run.cpp)
target_compile_definitions(${name} PRIVATE VEXA_EXECUTABLE="$<TARGET_FILE:vexa>" REALISTIC_MODEL_SEED=19)
target_link_libraries(${name} PRIVATE vexa_host vexa_win_testing vexa_win)
add_dependencies(${name} vexa kestra32 vxklib32 corvmem denslib32)
