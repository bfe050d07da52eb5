# libFuzzer target over method signatures from arbitrary type strings.
if(KR_BUILD_FUZZ)
  kr_add_library_fuzz_target(NAME method_signature_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/method_signature_fuzz.cpp)
endif()
