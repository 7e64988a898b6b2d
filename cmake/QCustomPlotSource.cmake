# QCustomPlot built from the source files of its release, where no package of
# it is installed (Windows): TIVRA_QCUSTOMPLOT_DIR names the folder holding the
# release's qcustomplot.cpp and qcustomplot.h. Release 2.1.1, the first that
# builds with Qt 6.4 and later unpatched (Debian carries 2.1.0 with a patch for
# Qt 6); its two files are checked byte for byte.
set(qcustomplot_files
  qcustomplot.cpp 364c095b6c1baeda33c43c44d19d15fae011319e3990985c7ac29e26d6ac8ef8
  qcustomplot.h   920646e8db6406a568bed52a121db6498a2c507a687400f3a559e3d840f1888c)
while(qcustomplot_files)
  list(POP_FRONT qcustomplot_files file expected)
  set(path ${TIVRA_QCUSTOMPLOT_DIR}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "TIVRA_QCUSTOMPLOT_DIR: no ${file} in ${TIVRA_QCUSTOMPLOT_DIR}")
  endif()
  file(SHA256 ${path} actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${path} is not QCustomPlot 2.1.1's: SHA-256 ${actual}, expected ${expected}")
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
