# The Debian package: `cpack` in a build folder (scripts/package) writes tivra_<version>_<arch>.deb.
# What goes in is what the folders install.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tivra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tivra developers <tivra@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data acquisition from a measuring instrument on a serial line")
# The summary above is the first line of the control file's Description, this the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tivra polls one measuring and control instrument on a serial port, shows its
live values against their alarm thresholds, records and plots a trend, keeps
it as a text table, prints the chart, downloads the instrument's archive and
reads and writes its configuration and clock. Russian user interface.

Also contains tivra-cli, the same exchange with the instrument without
windows (identify, live values as CSV or JSON lines or published to an MQTT
broker, archive, clock, configuration) for scripts, cron and a systemd
template unit with one instance per instrument; tivra-sim, a simulated
instrument for trying the programs without the hardware; and tivra-types,
which compiles device-type descriptions into the device-type file Vexor.tp.")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The install rules run with the package's prefix (/usr) and a staging DESTDIR,
# whatever prefix the build was configured with: the menu entry's Exec= is written
# from that prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
# Folders rwxr-xr-x whatever the umask of whoever runs cpack (a group-writable
# one would otherwise go into the package).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The runtime packages (Qt 6, QCustomPlot, the C++ library) from the programs' own links,
# added by cpack to the ones named here: Qt's own Russian texts (qtbase_ru.qm), which
# the program loads at start and no link reveals.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# And systemd-sysusers, which makes the system user of tivra-cli's unit at
# installation (the postinst; the user: cli/package/tivra.sysusers).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, systemd | systemd-standalone-sysusers | systemd-sysusers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cli/package/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
# cpack installs from the build as it is instead of building everything first
# (the package test runs it inside the test suite); scripts/package builds before.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
