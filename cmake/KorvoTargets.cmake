# korvo_library(NAME FOLDERS dir... LINKS lib...)
# A library from every .cpp/.c file under the given folders, skipping their ui/ and draw/
# sub-folders (those belong to the Qt layers). A folder with no sources yet gives an
# interface library, so later work only adds files.
function(korvo_library name)
  cmake_parse_arguments(K "" "" "FOLDERS;LINKS" ${ARGN})
  set(srcs)
  foreach(dir ${K_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/(ui|draw)/")
    list(APPEND srcs ${found})
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${K_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${K_LINKS})
  endif()
endfunction()

# korvo_tests(NAME FOLDER dir LINKS lib...)
# One test program per folder of tests/, from every *Test.cpp in it (and its sub-folders).
function(korvo_tests name)
  cmake_parse_arguments(K "" "FOLDER" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${K_FOLDER}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${K_LINKS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE KORVO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORVO_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
