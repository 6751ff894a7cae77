# Every test executable is registered through this one helper:
#   tandemir_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [LABELS label] [PROPERTIES k v ...])
# Under the MinGW toolchain CTest runs it through Wine (CMAKE_CROSSCOMPILING_EMULATOR).
function(tandemir_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main tandemir_warnings)
  # One label a test: the part's when it names one, else the platform's. gtest_discover_tests (CMake
  # 3.25) writes a property's list out as separate words, so a second label would be read as the
  # name of a property, and every property after it shifted.
  if(T_LABELS)
    list(LENGTH T_LABELS count)
    if(count GREATER 1)
      message(FATAL_ERROR "tandemir_add_test(${T_NAME}): one label only, not ${T_LABELS}")
    endif()
    set(label ${T_LABELS})
  elseif(WIN32)
    set(label win32)
  else()
    set(label native)
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS ${label} ${T_PROPERTIES})
endfunction()
