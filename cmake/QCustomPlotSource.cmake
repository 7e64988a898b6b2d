# QCustomPlot built from the source files of its release, where no package of
# it is installed (Windows): TIVRA_QCUSTOMPLOT_DIR names the folder holding the
# release's qcustomplot.cpp and qcustomplot.h. Release 2.1.0, the one Debian's
# libqcustomplot-dev carries; its two files are checked byte for byte.
set(qcustomplot_files
  qcustomplot.cpp ac923c987a114b3f845fc995adc82e104ebe358f3a50869e98a8c3f4258c13e6
  qcustomplot.h   7cf7252ce1962ff8eb5f20bdddfe963b40aaa7855caa8c9b68b2d490a560979b)
while(qcustomplot_files)
  list(POP_FRONT qcustomplot_files file expected)
  set(path ${TIVRA_QCUSTOMPLOT_DIR}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "TIVRA_QCUSTOMPLOT_DIR: no ${file} in ${TIVRA_QCUSTOMPLOT_DIR}")
  endif()
  file(SHA256 ${path} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${path} is not QCustomPlot 2.1.0's: SHA-256 ${actual}, expected ${expected}")
  endif()
endwhile()

add_library(tivra_qcustomplot STATIC ${TIVRA_QCUSTOMPLOT_DIR}/qcustomplot.cpp ${TIVRA_QCUSTOMPLOT_DIR}/qcustomplot.h)
# Its code as released: our warning flags are not for it, nor for its header in ours.
if(MSVC)
  target_compile_options(tivra_qcustomplot PRIVATE /W0)
else()
  target_compile_options(tivra_qcustomplot PRIVATE -w)
endif()
target_include_directories(tivra_qcustomplot SYSTEM PUBLIC ${TIVRA_QCUSTOMPLOT_DIR})
target_link_libraries(tivra_qcustomplot PUBLIC Qt6::Widgets Qt6::PrintSupport)
# The name the installed package's target has.
add_library(QCustomPlotQt6::QCustomPlotQt6 ALIAS tivra_qcustomplot)
