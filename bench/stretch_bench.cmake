# stretch_bench: re-stretching the default kit's loops at another tempo on the worker pool.
add_executable(stretch_bench ${CMAKE_CURRENT_LIST_DIR}/stretch_bench.cpp)
target_link_libraries(stretch_bench PRIVATE loopgrid_engine loopgrid_codec nlohmann_json::nlohmann_json
  benchmark::benchmark)
target_compile_definitions(stretch_bench PRIVATE
  LOOPGRID_CONTENT_DIR="${PROJECT_BINARY_DIR}/content")
set_target_properties(stretch_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
if(TARGET content)
  add_dependencies(stretch_bench content)
endif()
