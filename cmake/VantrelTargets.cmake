# Each source folder is one static library made of every .cpp below it, so a
# new file joins its library without touching the build files.
# A folder without sources yet is an interface library that only passes its
# dependencies on. Every library is listed in the global property
# VANTREL_LIBRARIES, which the fuzz targets link.
function(vantrel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VANTREL_LIBRARIES ${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A sub-folder with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE own_lists RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/CMakeLists.txt)
  foreach(list_file IN LISTS own_lists)
    get_filename_component(folder ${list_file} DIRECTORY)
    if(folder)
      list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test files per unity group, roughly: each group is compiled as one unit, so
# the test framework's headers are read once per group instead of once per
# file.
set(VANTREL_TEST_FILES_PER_GROUP 6)

# Puts the test files of a target into unity groups. A file's group comes from
# a hash of its name, modulo a power of two that grows with the number of
# files: adding a file changes no other file's group but its own, and when the
# count of groups doubles every group only splits in two. So two files first
# meet in a group when one of them is new, and whoever adds it sees any clash
# (two file-local helpers of one name, a using-directive or a macro that
# reaches the next file). A file that cannot share a unit is given
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt.
function(vantrel_unity_groups target sources)
  list(LENGTH sources count)
  set(groups 1)
  while(groups LESS 1024)
    math(EXPR capacity "${groups} * ${VANTREL_TEST_FILES_PER_GROUP}")
    if(capacity GREATER_EQUAL count)
      break()
    endif()
    math(EXPR groups "${groups} * 2")
  endwhile()
  foreach(source IN LISTS sources)
    get_filename_component(file ${source} NAME)
    string(MD5 hash "${file}")
    string(SUBSTRING "${hash}" 0 6 bits)
    math(EXPR group "0x${bits} % ${groups}")
    set_source_files_properties(${source} PROPERTIES UNITY_GROUP "tests${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# One GoogleTest executable per library, its tests registered with CTest one by
# one so that ctest -j spreads them over the cores, under their GoogleTest
# names (a parameterised suite names its cases with a name generator, or they
# are numbered).
function(vantrel_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  vantrel_unity_groups(${name} "${sources}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gmock GTest::gtest GTest::gtest_main)
  # Test code builds in less than half the time at -Og, checked by the
  # sanitizers all the same; the code under test keeps the build's level.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-Og>)
  # A fixed-address executable needs no relocations at start-up, and every
  # test is a process of its own.
  target_link_options(${name} PRIVATE -no-pie)
  target_compile_definitions(${name} PRIVATE
    VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANTREL_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

# One benchmark executable per source folder of bench/.
function(vantrel_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
