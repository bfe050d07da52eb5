# libFuzzer targets over the property-list readers: the text reader, the
# deserializer, the grammar-driven parser and a writer -> reader round trip.
if(KR_BUILD_FUZZ)
  foreach(target plist_reader_fuzz plist_deserializer_fuzz plist_grammar_fuzz plist_roundtrip_fuzz)
    kr_add_library_fuzz_target(NAME ${target} SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fuzz/PListFuzzSupport.h)
  endforeach()
endif()
