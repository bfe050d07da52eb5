# libFuzzer targets over typed-data deserialization and type sizes.
if(KR_BUILD_FUZZ)
  foreach(target typed_data_fuzz size_and_align_fuzz)
    kr_add_library_fuzz_target(NAME ${target} SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp)
  endforeach()
endif()
