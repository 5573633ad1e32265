target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/addin/core/src/piece_schedule.cpp)
target_link_libraries(${name} PRIVATE kestra_accel vexa_host vexa_win_testing vexa_win)
