# The abstract string, the 8-bit string and literal strings, and format
# expansion: what descriptions, exception reasons and the log need.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRSimpleCString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRStringFormat.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRString.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/strings)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_string_core_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRStringCoreTest.cpp
    LIBS Ondrel_s)
endif()
