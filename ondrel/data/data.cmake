# Data objects, file descriptors, integer serialization and the string
# conversions that produce or consume data.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRDataBuffers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRDataSerialization.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRPosixFileDescriptor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRStringData.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRData.h ${CMAKE_CURRENT_LIST_DIR}/KRPosixFileDescriptor.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/data)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_data_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDataTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/test/KRDataFileTest.cpp
    LIBS Ondrel_s)
endif()
