# Scene layer: the per-frame component walk, building a pad-grid-sized prefab, and rect
# layout queries.
add_executable(scene_bench ${CMAKE_CURRENT_LIST_DIR}/scene_bench.cpp)
target_link_libraries(scene_bench PRIVATE loopgrid_scene benchmark::benchmark)
set_target_properties(scene_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
