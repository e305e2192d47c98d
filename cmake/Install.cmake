# What `cmake --install` puts under the prefix (DESTDIR honoured), and the Debian package
# that `cpack -G DEB` makes of it:
#   bin/tervan
#   lib/udev/rules.d/70-tervan.rules        (TERVAN_UDEV_RULES_DIR)
#   share/applications/tervan.desktop
#   share/icons/hicolor/{scalable,48x48,256x256}/apps/tervan.{svg,png}
#   share/man/man1/tervan.1.gz
#   share/doc/tervan/{copyright,changelog.gz}
#   share/tervan/                           the read-only files the program ships
#                                           (platform::Paths::shippedFolder finds them there)
include(GNUInstallDirs)

# The udev rule that gives the logged-in user access to the instrument. udev reads only
# /usr/lib/udev/rules.d and /etc/udev/rules.d: an install under another prefix leaves the rule
# to be copied there.
set(TERVAN_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING "Install folder of the udev rule (relative to the prefix, or absolute)")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/udev/70-tervan.rules DESTINATION ${TERVAN_UDEV_RULES_DIR})

if(NOT TARGET tervan)
  return()
endif()

install(TARGETS tervan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The installed program looks for its shipped files in <prefix>/share/tervan; the folder is
# made even while nothing is shipped, so that it never falls back to this source tree.
if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/resources/share)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/share/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tervan)
else()
  install(DIRECTORY DESTINATION ${CMAKE_INSTALL_DATADIR}/tervan)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/desktop/tervan.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tervan.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/tervan-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME tervan.png)
endforeach()

# The package's maintainer, named in the package and in its changelog; a packager puts their own.
set(TERVAN_DEB_MAINTAINER "tervan developers <maintainers@tervan.invalid>" CACHE STRING
    "Maintainer of the Debian package: a name and a mail address")

# The manual page and the changelog, with the version filled in and compressed as Debian keeps
# them: at the highest level and with no name or time stamp in the header, so that two builds of
# one tree give the same bytes. Both happen when the tree is configured, so installing needs no
# build step of its own.
find_program(TERVAN_GZIP gzip REQUIRED)
function(tervan_configure_gzipped template output)
  configure_file(${template} ${output} @ONLY)
  execute_process(COMMAND ${TERVAN_GZIP} -9nc ${output} OUTPUT_FILE ${output}.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${output}")
  endif()
endfunction()
set(TERVAN_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/tervan.1)
tervan_configure_gzipped(${CMAKE_SOURCE_DIR}/packaging/man/tervan.1.in ${TERVAN_MAN_PAGE})
install(FILES ${TERVAN_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
set(TERVAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
tervan_configure_gzipped(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${TERVAN_CHANGELOG})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${TERVAN_CHANGELOG}.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package: tervan_<version>_<architecture>.deb, its library dependencies found by
# dpkg-shlibdeps (Debian package dpkg-dev, which needs `file`). The window system's plug-ins are
# loaded at run time, where dpkg-shlibdeps cannot see them.
set(CPACK_PACKAGE_NAME tervan)
set(CPACK_PACKAGE_VENDOR "tervan")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control program of the K12 and K30 vector reflectometers")
set(CPACK_PACKAGE_DESCRIPTION "Desktop control program of the K12 and K30 one-port vector network
analysers (USB vector reflectometers): sweeps, calibrations, traces, markers,
time domain, files and SCPI automation over TCP. A built-in emulator runs it
without an instrument (tervan DemoMode).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TERVAN_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "udev")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/packaging/debian/postinst ${CMAKE_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The installed tree and the package, checked by installing into a temporary DESTDIR.
set(tervan_install_check /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/packaging/check_install.py
    --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR})
add_test(NAME InstallTree COMMAND ${tervan_install_check} tree)
add_test(NAME DesktopEntryValid COMMAND ${tervan_install_check} desktop)
add_test(NAME ManPage COMMAND ${tervan_install_check} man)
add_test(NAME DebPackageContents COMMAND ${tervan_install_check} deb)
set_tests_properties(InstallTree DesktopEntryValid ManPage DebPackageContents PROPERTIES
                     LABELS packaging TIMEOUT 300)
