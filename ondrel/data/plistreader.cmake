# The property-list readers: the fast reader of the text form, and the
# dictionary files read and written through it.
target_sources(Ondrel_s PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KRFastPListParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRStackRoom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KRPropertyListFiles.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRPropertyList.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/data)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_plist_reader_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRFastPListParserTest.cpp
    LIBS Ondrel_s)
endif()
