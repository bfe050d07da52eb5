# Data objects, file descriptors, integer serialization and the string
# conversions that produce or consume data.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRDataBuffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRDataSerialization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRPosixFileDescriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRStringData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRRuntimeUtilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRTypedDataSerialization.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRData.h ${CMAKE_CURRENT_LIST_DIR}/KRPosixFileDescriptor.h
  ${CMAKE_CURRENT_LIST_DIR}/KRRuntimeUtilities.h ${CMAKE_CURRENT_LIST_DIR}/KRRuntimeUtilitiesInline.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/data)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_data_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDataTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDataFileTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRTypeEncodingTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRTypedDataTest.cpp
    LIBS Ondrel_s)
endif()
