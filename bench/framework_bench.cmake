# Framework and device services: signal dispatch against a plain virtual call, settings
# store reads and durable writes, data-store records.
add_executable(framework_bench ${CMAKE_CURRENT_LIST_DIR}/framework_bench.cpp)
target_link_libraries(framework_bench PRIVATE loopgrid_framework loopgrid_os benchmark::benchmark)
set_target_properties(framework_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
