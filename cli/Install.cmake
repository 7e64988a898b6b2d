# What the package holds of tivra-cli: the program, its man page, the systemd
# template unit (one instance per instrument), the system user it runs as and an
# example instance file.
# Included by cli/CMakeLists.txt once the target tivra-cli exists.
install(TARGETS tivra-cli DESTINATION ${TIVRA_BIN_DESTINATION})
if(WIN32)
  return()   # the portable folder takes the program alone
endif()
tivra_man_page(tivra-cli.1)

# An example, installed as documentation: /etc/tivra stays the administrator's.
set(tivra_cli_example ${CMAKE_INSTALL_DATADIR}/doc/tivra/examples/tivra-cli.conf)
install(FILES package/example.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tivra/examples
        RENAME tivra-cli.conf)

# The service's system user: made at installation by systemd-sysusers (the
# package's postinst, cmake/Package.cmake), from /usr/lib/sysusers.d or the
# prefix's lib/sysusers.d.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_get_variable(tivra_sysusers_dir systemd sysusersdir)
endif()
if(NOT tivra_sysusers_dir)
  set(tivra_sysusers_dir /usr/lib/sysusers.d)
endif()
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(sysusers_dir \"${tivra_sysusers_dir}\")
  else()
    set(sysusers_dir \"\${CMAKE_INSTALL_PREFIX}/lib/sysusers.d\")
  endif()
  file(INSTALL \"${CMAKE_CURRENT_SOURCE_DIR}/package/tivra.sysusers\" DESTINATION \"\${sysusers_dir}\"
       RENAME tivra.conf FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

# The units' folder of the system's systemd (Debian 12: /lib/systemd/system) when
# installing into /usr, else lib/systemd/system under the prefix (a prefix of
# /usr/local is on systemd's search path too).
if(PkgConfig_FOUND)
  pkg_get_variable(tivra_system_unit_dir systemd systemdsystemunitdir)
endif()
if(NOT tivra_system_unit_dir)
  set(tivra_system_unit_dir /lib/systemd/system)
endif()
# The prefix is known at install time only (a package installs with its own, not
# the configured one): the unit's ExecStart= and place are written then.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(unit_dir \"${tivra_system_unit_dir}\")
  else()
    set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  endif()
  set(TIVRA_CLI_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tivra-cli\")
  set(TIVRA_CLI_EXAMPLE \"\${CMAKE_INSTALL_PREFIX}/${tivra_cli_example}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/package/tivra-cli@.service.in\"
                 \"${CMAKE_CURRENT_BINARY_DIR}/tivra-cli@.service\" @ONLY)
  file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/tivra-cli@.service\" DESTINATION \"\${unit_dir}\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
