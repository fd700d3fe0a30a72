# Content loading: a preset-sized label from local files and from the verified cache,
# against plain sequential file reads of the same bytes as the baseline; SHA-256 speed.
add_executable(content_bench
  ${CMAKE_CURRENT_LIST_DIR}/content_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/content/ContentFixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/RealWork.cpp)
target_include_directories(content_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(content_bench PRIVATE loopgrid_content benchmark::benchmark)
set_target_properties(content_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
