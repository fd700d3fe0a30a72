# mixer_bench: offline renders of the W48 workload through the manual driver.
add_executable(mixer_bench ${CMAKE_CURRENT_LIST_DIR}/mixer_bench.cpp)
target_link_libraries(mixer_bench PRIVATE loopgrid_mixer benchmark::benchmark)
set_target_properties(mixer_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
