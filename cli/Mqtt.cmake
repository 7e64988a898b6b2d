# The MQTT side of `tivra-cli values --mqtt`: the static library tivra_mqtt over
# libmosquitto, found through its pkg-config file, and OpenSSL (the CA file and
# the broker's certificate checked by it). Where either is not found (a Windows
# build), tivra_mqtt is not defined and TIVRA_HAVE_MQTT is OFF.
include_guard(GLOBAL)

set(TIVRA_HAVE_MQTT OFF)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  # GLOBAL: the tests link it too (their own subscriber).
  pkg_check_modules(MOSQUITTO QUIET IMPORTED_TARGET GLOBAL libmosquitto)
endif()
find_package(OpenSSL QUIET)

if(MOSQUITTO_FOUND AND OpenSSL_FOUND)
  set(TIVRA_HAVE_MQTT ON)
  add_library(tivra_mqtt STATIC ${CMAKE_CURRENT_LIST_DIR}/MqttPublisher.cpp ${CMAKE_CURRENT_LIST_DIR}/MqttPublisher.h)
  # Its one header staged as "cli/MqttPublisher.h", as the libraries' headers are.
  set(tivra_mqtt_include ${CMAKE_BINARY_DIR}/include/tivra_mqtt)
  file(MAKE_DIRECTORY ${tivra_mqtt_include}/cli)
  if(NOT TIVRA_FORWARDING_HEADERS)
    file(REMOVE ${tivra_mqtt_include}/cli/MqttPublisher.h)
  endif()
  tivra_stage_header(${CMAKE_CURRENT_LIST_DIR}/MqttPublisher.h ${tivra_mqtt_include}/cli/MqttPublisher.h)
  target_include_directories(tivra_mqtt PUBLIC ${tivra_mqtt_include})
  target_link_libraries(tivra_mqtt PUBLIC Qt6::Core PRIVATE PkgConfig::MOSQUITTO OpenSSL::SSL OpenSSL::Crypto)
else()
  message(STATUS "libmosquitto or OpenSSL not found: tivra-cli is built without MQTT")
endif()
