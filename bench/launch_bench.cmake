# launch_bench: how late a loop launch lands after its bar line, in frames, as the frame
# tick started it and as a scheduled change starts it.
add_executable(launch_bench ${CMAKE_CURRENT_LIST_DIR}/launch_bench.cpp)
target_link_libraries(launch_bench PRIVATE loopgrid_mixer benchmark::benchmark)
set_target_properties(launch_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
