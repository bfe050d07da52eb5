# The property-list text writers: quoted strings, array and dictionary layouts.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRPropertyListWriter.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRPropertyListWriter.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/data)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_plist_writer_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRPropertyListWriterTest.cpp
    LIBS Ondrel_s)
endif()
