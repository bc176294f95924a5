# What the programs ship with besides themselves: manual pages, bash completion, the
# documentation, and a Debian package of the whole install (cpack -G DEB from the build tree).
# Every install rule names its component; the package holds all of them, so that a later part
# of the build (the Python package, say) joins it by installing under a component of its own.

# Manual pages: the version filled in, compressed for the install as Debian wants them.
foreach(page velk velk-tag)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.1.gz
    COMMAND gzip -9 -n -k -f ${PROJECT_BINARY_DIR}/man/${page}.1
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page}.1 VERBATIM)
  list(APPEND VELK_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${VELK_MAN_PAGES})
install(FILES ${VELK_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)

# Bash completion, where bash-completion loads it by the command's name.
install(FILES ${PROJECT_SOURCE_DIR}/completions/velk ${PROJECT_SOURCE_DIR}/completions/velk-tag
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT completion)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/docs/library.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
# The licence, where a Debian system keeps a package's terms.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
  COMPONENT documentation)

# One Debian package of every component, installed under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VENDOR "the velk authors")
set(CPACK_PACKAGE_CONTACT "the velk authors <velk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lossless audio codec: velk, velk-tag and the codec library")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "velk encodes PCM audio (WAVE, AIFF, raw) into VELK streams, native or in Ogg, and decodes,\ntests and analyses them; velk-tag lists and edits their metadata. The codec library comes\nwith its headers, CMake and pkg-config files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The shared libraries the programs use, as dpkg-shlibdeps finds them; clients of the static
# libraries link libogg as well, and the Python package (when built) needs numpy.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libogg-dev, bash-completion, python3-numpy")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
