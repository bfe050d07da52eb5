# Typed streams over memory streams, with the item encoding that the
# library's archiver shares.
target_sources(kr_kx PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KXTypedItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KXTypedStream.cpp)
install(FILES
  ${CMAKE_CURRENT_LIST_DIR}/KXTypedItems.h
  ${CMAKE_CURRENT_LIST_DIR}/KXTypedStream.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/platform/kx)
if(KR_BUILD_TESTS)
  kr_add_gtest32(kx_typedstream_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KXTypedStreamTest.cpp
    LIBS kr_kx kr_objc)
endif()
