# Shared helpers for the project's targets: warnings and test registration.

function(orvanta_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor>)
endfunction()

# orvanta_engine_library(<name> SOURCES ... [LINKS ...])
# A shared engine library that the program loads by name.
function(orvanta_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${A_LINKS} PRIVATE ${A_PRIVATE_LINKS})
  set_target_properties(${name} PROPERTIES PREFIX "lib" OUTPUT_NAME ${name})
  # A symbol missing from every linked library fails the build, not the first
  # load of the library at run time.
  target_link_options(${name} PRIVATE -Wl,-z,defs)
  orvanta_warnings(${name})
endfunction()

# orvanta_test(<name> LABEL <label> SOURCES ... LINKS ... [OWN_MAIN])
function(orvanta_test name)
  cmake_parse_arguments(A "OWN_MAIN" "LABEL" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} GTest::gtest)
  if(NOT A_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  orvanta_warnings(${name})
  include(GoogleTest)
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${A_LABEL}
      ENVIRONMENT "ORVANTA_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 60)
endfunction()
