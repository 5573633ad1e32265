# The generator and the strata are linked as sources: the measurement needs no engine instance.
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/engine/lifecycle/random_generator.cpp
                               ${PROJECT_SOURCE_DIR}/engine/lifecycle/latin_hypercube.cpp
                               ${PROJECT_SOURCE_DIR}/engine/src/random_seed.cpp)
target_link_libraries(${name} PRIVATE vxk_internal vxk_lifecycle_interface vexa_win)
