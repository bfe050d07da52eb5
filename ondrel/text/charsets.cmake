# Character sets: the cluster of set classes, the standard sets and their
# set files, and the plain functions between records, bitmaps and set
# dictionaries.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRCharacterSet.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRCharacterSet.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/text)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_charset_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRCharacterSetTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${CMAKE_CURRENT_BINARY_DIR}/no-set-files)
endif()
