# Install rules and the Debian package (`cpack -G DEB` in the build directory).
#
# Layout under the prefix (/usr in the package):
#   bin/loopgrid
#   share/loopgrid/content/          the content padkit built (presets, catalogue)
#   share/loopgrid/data/scenes/      the authored scenes
#   share/loopgrid/data/settings/    the built-in settings assets
#   share/applications/loopgrid.desktop
#   share/icons/hicolor/<N>x<N>/apps/loopgrid.png
# The app finds share/loopgrid/ from its own location (<exe dir>/../share/loopgrid), so a
# build tree, a `cmake --install` into any prefix and the package all work unchanged.
# Fonts come from fonts-dejavu-core through fontconfig.
if(NOT TARGET loopgrid)
  return()
endif()

include(GNUInstallDirs)
set(LOOPGRID_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/loopgrid)

install(TARGETS loopgrid RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET content)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/content/ DESTINATION ${LOOPGRID_SHARE_DIR}/content)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/scenes/ DESTINATION ${LOOPGRID_SHARE_DIR}/data/scenes
  FILES_MATCHING PATTERN "*.json")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/settings/
  DESTINATION ${LOOPGRID_SHARE_DIR}/data/settings)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/loopgrid.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The menu icon, drawn at build time by the app's own offscreen renderer.
set(LOOPGRID_ICON_SIZES 48 128 256)
set(LOOPGRID_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
add_executable(loopgrid_icon ${PROJECT_SOURCE_DIR}/tools/icon/main.cpp)
target_link_libraries(loopgrid_icon PRIVATE loopgrid_gfx)
set(icon_files)
foreach(size IN LISTS LOOPGRID_ICON_SIZES)
  list(APPEND icon_files ${LOOPGRID_ICON_DIR}/${size}x${size}/loopgrid.png)
endforeach()
add_custom_command(
  OUTPUT ${icon_files}
  COMMAND loopgrid_icon ${LOOPGRID_ICON_DIR} ${LOOPGRID_ICON_SIZES}
  DEPENDS loopgrid_icon
  COMMENT "Drawing the menu icon"
  VERBATIM)
add_custom_target(icon ALL DEPENDS ${icon_files})
foreach(size IN LISTS LOOPGRID_ICON_SIZES)
  install(FILES ${LOOPGRID_ICON_DIR}/${size}x${size}/loopgrid.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME loopgrid)
set(CPACK_PACKAGE_VENDOR "LoopGrid")
set(CPACK_PACKAGE_CONTACT "LoopGrid developers <dev@loopgrid.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grid of sound pads locked to one beat clock")
set(CPACK_PACKAGE_DESCRIPTION
  "LoopGrid plays loops and one-shots from a grid of 48 pads in 8 mixer channels, all\n\
locked to one beat clock, with momentary effects, an XY filter, a channel mixer and\n\
recording of the master output to MP3. It ships three kits.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://loopgrid.invalid")
# The shared libraries come from dpkg-shlibdeps on the binary (librubberband2 for the
# time-stretch and librtmidi6 for MIDI controllers among them; tests/package checks the
# list); the font is found at run time through fontconfig, so it is declared by hand. jackd2
# is only suggested: MIDI works over the ALSA sequencer without it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)
