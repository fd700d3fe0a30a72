# latency_bench: press-to-sound latency of the whole real-time app (it links the app's
# objects and runs App::Run), see bench/latency_bench.cpp and docs/performance.md.
if(TARGET loopgrid_app)
  add_executable(latency_bench ${CMAKE_CURRENT_LIST_DIR}/latency_bench.cpp)
  target_link_libraries(latency_bench PRIVATE loopgrid_app)
  set_target_properties(latency_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endif()
