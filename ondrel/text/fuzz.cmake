# libFuzzer targets over set dictionaries and the scanner.
if(KR_BUILD_FUZZ)
  # The scanner's sets come from the committed set files.
  set(kr_text_fuzz_root ${CMAKE_CURRENT_BINARY_DIR}/fuzz-root)
  file(MAKE_DIRECTORY ${kr_text_fuzz_root}/KorvanLibrary/SystemResources/Ondrel)
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/resources/CharacterSets
       ${kr_text_fuzz_root}/KorvanLibrary/SystemResources/Ondrel/CharacterSets SYMBOLIC)
  foreach(target set_dictionary_fuzz scanner_fuzz)
    kr_add_library_fuzz_target(NAME ${target} SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/${target}.cpp
      DEFINES "KR_FUZZ_RESOURCE_ROOT=\"${kr_text_fuzz_root}\"")
  endforeach()
endif()
