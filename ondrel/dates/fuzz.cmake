# libFuzzer targets over the zone-file reader and the calendar parser (the
# format and the text both fuzzed).
if(KR_BUILD_FUZZ)
  foreach(target zone_file_fuzz calendar_parser_fuzz)
    kr_add_library_fuzz_target(NAME ${target} SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp)
  endforeach()
endif()
