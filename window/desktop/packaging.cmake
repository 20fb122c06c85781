# The Debian package: `cpack -G DEB` in the build folder makes waveloop_<version>_<arch>.deb from
# exactly what `cmake --install` stages, plus the copyright file and changelog Debian requires.
find_program(GZIP gzip REQUIRED)
# Debian changelogs date their entries the RFC 2822 way; date(1) converts the release date.
execute_process(COMMAND date --utc --rfc-email --date=${WAVELOOP_RELEASE_DATE}
  OUTPUT_VARIABLE WAVELOOP_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file(changelog.in changelog @ONLY)
# -n leaves the name and time out of the header, so that the same changelog gives the same bytes.
add_custom_command(
  OUTPUT changelog.gz
  COMMAND ${GZIP} -9nkf ${CMAKE_CURRENT_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(waveloop_changelog ALL DEPENDS changelog.gz)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME waveloop)
set(CPACK_PACKAGE_VENDOR "The waveloop developers")
set(CPACK_PACKAGE_CONTACT "${WAVELOOP_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loops a wave file from memory and changes its sound")
set(CPACK_PACKAGE_DESCRIPTION "\
Waveloop lists the wave files of a folder. Picking one reads it whole into
memory and plays it as an endless loop. While it loops, it can be played
faster or slower, made quieter, and given noise or an echo; every change
rewrites the copy in memory, never the file on disk.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${WAVELOOP_HOMEPAGE}")
# The run-time dependencies are read off the binary's shared libraries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
