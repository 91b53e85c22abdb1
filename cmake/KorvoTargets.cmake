# Keeps in (INCLUDE) or drops from (EXCLUDE) the list `var` the files whose path relative to
# `base` matches `regex`, so a checkout folder's own name never matters.
function(korvo_filter_relative var mode base regex)
  set(kept)
  foreach(f ${${var}})
    file(RELATIVE_PATH rel ${base} ${f})
    if(rel MATCHES "${regex}")
      if(mode STREQUAL "INCLUDE")
        list(APPEND kept ${f})
      endif()
    elseif(mode STREQUAL "EXCLUDE")
      list(APPEND kept ${f})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# A static library of the given sources, or an interface library while there are none, so
# later work only adds files.
function(korvo_add_library name srcs links)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${links})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${links})
  endif()
endfunction()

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
    korvo_filter_relative(found EXCLUDE ${CMAKE_SOURCE_DIR} "(^|/)(ui|draw)/")
    list(APPEND srcs ${found})
  endforeach()
  korvo_add_library(${name} "${srcs}" "${K_LINKS}")
endfunction()

# korvo_tests(NAME FOLDER dir LINKS lib...)
# One test program per folder of tests/, from every *Test.cpp in it (and its sub-folders).
function(korvo_tests name)
  cmake_parse_arguments(K "" "FOLDER" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${K_FOLDER}/*.cpp)
  korvo_filter_relative(srcs EXCLUDE ${CMAKE_CURRENT_SOURCE_DIR} "(^|/)(ui|draw)/")
  korvo_test_program(${name} "${srcs}" "${K_LINKS}")
endfunction()

# korvo_layer_tests(NAME SUBDIR draw|ui LINKS lib...)
# One test program from every tests/**/<SUBDIR>/*.cpp: the tests of a Qt layer.
function(korvo_layer_tests name)
  cmake_parse_arguments(K "" "SUBDIR" "LINKS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  korvo_filter_relative(srcs INCLUDE ${CMAKE_CURRENT_SOURCE_DIR} "(^|/)${K_SUBDIR}/[^/]*\\.cpp$")
  korvo_test_program(${name} "${srcs}" "${K_LINKS}")
endfunction()

function(korvo_test_program name srcs links)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${links} GTest::gtest GTest::gtest_main GTest::gmock)
  # The folders of fixtures and examples come from one small library, never from the compile
  # line of each test file, so a checkout in another folder reuses the cached test objects.
  # An object library, linked whole: besides the folders it gives every test program its own
  # home, configuration and temporary folder before the tests run.
  if(NOT TARGET korvo_test_paths)
    add_library(korvo_test_paths OBJECT ${CMAKE_SOURCE_DIR}/tests/TestPaths.cpp)
    target_include_directories(korvo_test_paths PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(korvo_test_paths PRIVATE
      KORVO_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data" KORVO_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
  endif()
  target_link_libraries(${name} PRIVATE korvo_test_paths)
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/TestPaths.h)
  target_compile_definitions(${name} PRIVATE "KORVO_TEST_DATA=korvo_test::DataDir()"
                             "KORVO_EXAMPLES=korvo_test::ExamplesDir()")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${name}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KORVO_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data")
endfunction()

# korvo_layer_library(NAME SUBDIR draw|ui LINKS lib...)
# A Qt layer library from every <folder>/<SUBDIR>/*.cpp of the source tree (drawing beside the
# data it draws, windows beside the logic they show). Interface library while there are none.
function(korvo_layer_library name)
  cmake_parse_arguments(K "" "SUBDIR" "LINKS" ${ARGN})
  set(srcs)
  foreach(dir platform foundation engine images app digitizing inference meshgen conversion batch)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    korvo_filter_relative(found INCLUDE ${CMAKE_SOURCE_DIR} "(^|/)${K_SUBDIR}/[^/]*\\.cpp$")
    list(APPEND srcs ${found})
  endforeach()
  korvo_add_library(${name} "${srcs}" "${K_LINKS}")
endfunction()

# korvo_layers("folder:folder-below folder-below ..." ...)
# Checks, before any library is compiled, that no file of a folder (nor of its tests under
# tests/<folder>) includes a header from a folder that is not listed below it. The repo root is
# the include root of every target, so the compiler alone would accept such an include; the
# check makes it a build error naming the file and line. Re-run whenever a file of those
# folders changes.
function(korvo_layers)
  set(rules)
  set(watched)
  foreach(rule ${ARGN})
    string(REPLACE " " "," rule_enc "${rule}")
    list(APPEND rules "${rule_enc}")
    string(REGEX REPLACE ":.*" "" folder "${rule}")
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c
      ${CMAKE_SOURCE_DIR}/tests/${folder}/*.h ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
    list(APPEND watched ${found})
  endforeach()
  string(REPLACE ";" "|" rules_arg "${rules}")
  set(stamp ${CMAKE_BINARY_DIR}/korvo_layers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DRULES=${rules_arg}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    DEPENDS ${watched} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking that no folder includes a header of a layer above it"
    VERBATIM)
  add_custom_target(korvo_layer_check DEPENDS ${stamp})
  foreach(rule ${ARGN})
    string(REGEX REPLACE ":.*" "" folder "${rule}")
    foreach(t korvo_${folder} mekon)
      if(TARGET ${t})
        add_dependencies(${t} korvo_layer_check)
      endif()
    endforeach()
  endforeach()
endfunction()
