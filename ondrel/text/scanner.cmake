# The scanner and the number functions the strings use for -intValue and
# -floatValue.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRScanner.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRScanner.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/text)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_scanner_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRScannerTest.cpp
    LIBS Ondrel_s
    ENV ONDREL_ROOT=${kr_set_files_root})
endif()
