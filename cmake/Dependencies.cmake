# Every third-party library comes from Debian packages (scripts/setup-deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# The fuzz build links the Ogg, Vorbis and mpg123 decoders built from source with its own
# instrumentation (tests/fuzz/third_party), so the fuzzers see their code; without the
# sources it falls back to the system libraries.
option(LOOPGRID_FUZZ_INSTRUMENTED_DEPS "Fuzz build: build libogg, libvorbis, libmpg123 instrumented" ON)
if(LOOPGRID_FUZZ AND LOOPGRID_FUZZ_INSTRUMENTED_DEPS)
  set(LOOPGRID_FUZZ_DEPS_PREFIX ${PROJECT_BINARY_DIR}/third_party/prefix)
  message(STATUS "Building instrumented libogg, libvorbis, libmpg123 (once per build dir)")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER}
            ${PROJECT_SOURCE_DIR}/tests/fuzz/third_party/build-instrumented
            ${PROJECT_BINARY_DIR}/third_party ${LOOPGRID_FUZZ_DEPS_PREFIX}
    RESULT_VARIABLE deps_result
    ERROR_VARIABLE deps_error)
  if(deps_result EQUAL 0)
    set(ENV{PKG_CONFIG_PATH} "${LOOPGRID_FUZZ_DEPS_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
    set(LOOPGRID_FUZZ_DEPS_INSTRUMENTED ON)
    message(STATUS "Fuzz build: instrumented libogg, libvorbis, libmpg123 from ${LOOPGRID_FUZZ_DEPS_PREFIX}")
  else()
    set(LOOPGRID_FUZZ_DEPS_INSTRUMENTED OFF)
    message(WARNING "Fuzz build: the instrumented decoders could not be built (${deps_error}); "
      "the fuzz targets link the system libogg, libvorbis and libmpg123, whose code they cannot see")
  endif()
endif()

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis vorbisfile vorbisenc ogg)
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# Time-stretching of the loops at another tempo (engine/LoopStretcher; GPL-2.0-or-later).
# MIDI controllers (src/midi; RtMidi 5 with its ALSA and JACK APIs).
if(LOOPGRID_MIDI)
  pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi>=5.0)
  # MIDI clock out (JACK 1 or 2; librtmidi-dev depends on one of them).
  pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
endif()
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband>=3.0)
# Tempo and phase sync (src/sync; GPL-2.0-or-later, header-only, with standalone asio).
if(LOOPGRID_LINK)
  find_package(AbletonLink REQUIRED CONFIG)
  message(STATUS "Ableton Link: on")
else()
  message(STATUS "Ableton Link: off (LOOPGRID_LINK=OFF); the Link option reports itself unavailable")
endif()
if(LOOPGRID_FUZZ_DEPS_INSTRUMENTED)
  # Static archives: each library before the ones it uses.
  set(lib ${LOOPGRID_FUZZ_DEPS_PREFIX}/lib)
  set_property(TARGET PkgConfig::VORBIS PROPERTY INTERFACE_LINK_LIBRARIES
    ${lib}/libvorbisfile.a ${lib}/libvorbisenc.a ${lib}/libvorbis.a ${lib}/libogg.a m)
  set_property(TARGET PkgConfig::MPG123 PROPERTY INTERFACE_LINK_LIBRARIES ${lib}/libmpg123.a m)
endif()

find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)
