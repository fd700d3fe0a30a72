# Codec throughput: Ogg Vorbis decoding and MP3 encoding through Mp3FileWriter, with the
# bare LAME encoder as the baseline of the writer.
add_executable(codec_bench
  ${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/codec/TestSignals.cpp)
target_include_directories(codec_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/codec)
target_link_libraries(codec_bench PRIVATE loopgrid_codec PkgConfig::VORBIS PkgConfig::LAME
  benchmark::benchmark)
set_target_properties(codec_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
