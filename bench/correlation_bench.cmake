find_package(Boost REQUIRED)
# The engine's string table gives the progress caption of the correlation pass.
# The corrected matrix file writes its numbers in the engine's number text.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/engine/src/engine_strings.cpp
                               ${PROJECT_SOURCE_DIR}/engine/src/string_table.cpp)
target_link_libraries(${name} PRIVATE vxk_correlation vxk_stats vxk_functionlist_archive Boost::headers)
