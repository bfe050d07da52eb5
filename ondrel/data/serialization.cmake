# The serialized form of property lists: the serializer, the deserializer
# and the lazy element proxy.
target_sources(Ondrel_s PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KRSerialization.cpp)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/KRSerialization.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ondrel/data)

if(KR_BUILD_TESTS)
  kr_add_gtest32(ondrel_plist_serialization_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/test/KRSerializationTest.cpp
    LIBS Ondrel_s)
endif()
