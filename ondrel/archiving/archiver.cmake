# Coders, the typed-stream archiver and unarchiver.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRCoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRArchiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRUnarchiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRArchiverTypes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRCollectionCoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRValueCoding.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRArchiver.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/archiving)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_archiver_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRArchiverTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KRArchiverTest.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KRClassCodingTest.cpp
    LIBS Ondrel_s)
endif()
