# Zones, hash and map tables, interned strings, page regions, the error
# facility and the older root class: i386 code for the library.
add_library(kr_kx STATIC
  ${CMAKE_CURRENT_LIST_DIR}/KXZone.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXHashTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXMapTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXUniqueString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXRegion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXObject.cpp)
kr_i386(kr_kx)
set_target_properties(kr_kx PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The older root class and the object-keyed map prototype send messages.
target_link_libraries(kr_kx PUBLIC kr_objc)
# Sanitizer builds give every zone block its own malloc, so that heap errors
# in small blocks stay detectable.
if(KR_SANITIZE)
  target_compile_definitions(kr_kx PRIVATE KX_ZONE_BLOCKS_FROM_MALLOC)
endif()

if(KR_BUILD_TESTS)
  kr_add_gtest32(kx_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KXZoneTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KXHashTableTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KXErrorTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KXStreamTest.cpp
    LIBS kr_kx kr_objc)
endif()

install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/KXZone.h
  ${CMAKE_CURRENT_LIST_DIR}/KXHashTable.h
  ${CMAKE_CURRENT_LIST_DIR}/KXError.h
  ${CMAKE_CURRENT_LIST_DIR}/KXRegion.h
  ${CMAKE_CURRENT_LIST_DIR}/KXStream.h
  ${CMAKE_CURRENT_LIST_DIR}/KXObject.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/platform/kx)
