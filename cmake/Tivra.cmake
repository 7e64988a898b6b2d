# Each subsystem folder holds its core (*.cpp beside the folder's CMakeLists, plain
# C++ with Qt Core at most) and its windows (ui/*.cpp, collected into tivra_windows
# by app/). A core library links Qt Core only, so a core that reached for widgets
# would not link.
function(tivra_core name)
  file(GLOB src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(src)
    add_library(${name} STATIC ${src} ${hdr})
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE Qt6::Core ${ARGN})
  endif()
endfunction()
