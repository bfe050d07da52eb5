# Dictionaries and their open-addressing table.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRDictionary.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRDictionary.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/collections)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_dictionary_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRDictionaryTest.cpp
    LIBS Ondrel_s)
endif()
