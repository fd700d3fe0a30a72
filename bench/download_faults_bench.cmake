# Downloads against failing servers, in real time: how long a kit load takes to fail and
# how many requests the loading scene's retries make in 30 s (a measured run, not a
# Google Benchmark: the times are seconds).
add_executable(download_faults_bench
  ${CMAKE_CURRENT_LIST_DIR}/download_faults_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/content/ContentFixture.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/RealWork.cpp)
target_include_directories(download_faults_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(download_faults_bench PRIVATE loopgrid_content loopgrid_test_http)
set_target_properties(download_faults_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
