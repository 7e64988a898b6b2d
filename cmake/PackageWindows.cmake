# The Windows delivery: `cpack` in a build folder writes Tivra-<version>-win64.zip,
# a portable folder to unpack somewhere writable (the start directory is the
# program's own folder when started from it). What goes in is what the folders
# install: tivra.exe and tivra-types.exe beside Vexor.tp and types/*.json, the
# Qt libraries and plugins windeployqt picks for tivra (app/CMakeLists.txt), and
# the compiler's runtime libraries (below, for MSVC; windeployqt brings MinGW's).
set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION .)
include(InstallRequiredSystemLibraries)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tivra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tivra developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data acquisition from a measuring instrument on a serial line")
set(CPACK_SYSTEM_NAME win64)
# One top folder in the archive, named as the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
