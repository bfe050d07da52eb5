# The grammar-driven parser, the property-list parsers on it and strings
# files read through them.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRUtilities.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRParser.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/data)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_plist_parser_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRParserTest.cpp
    LIBS Ondrel_s)
endif()
