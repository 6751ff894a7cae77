# Every test executable is registered through this one helper:
#   tandemir_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [LABELS l...] [PROPERTIES k v ...])
# Under the MinGW toolchain CTest runs it through Wine (CMAKE_CROSSCOMPILING_EMULATOR).
function(tandemir_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main tandemir_warnings)
  set(labels ${T_LABELS})
  if(WIN32)
    list(APPEND labels win32)
  else()
    list(APPEND labels native)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${labels}" ${T_PROPERTIES})
endfunction()
