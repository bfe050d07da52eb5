# Sets, mutable sets and counted sets on the platform's hash and map tables.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRSet.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRSet.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/collections)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_set_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRTableTestSupport.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test/KRSetTest.cpp
    LIBS Ondrel_s)
endif()
