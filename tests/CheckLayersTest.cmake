# Runs the build's include check over the small tree of tests/data/layers: a digitizing file
# (and a digitizing test) including an application header fails it, naming file and line; the
# same tree passes when digitizing may include from app; windows (ui/) are never checked.
#   cmake -DCHECK=<CheckLayers.cmake> -DTREE=<tests/data/layers> -DWORK=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)

function(run rules stamp result output)
  file(REMOVE ${stamp})
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE} "-DRULES=${rules}" -DSTAMP=${stamp} -P ${CHECK}
    RESULT_VARIABLE r OUTPUT_VARIABLE o ERROR_VARIABLE e)
  set(${result} ${r} PARENT_SCOPE)
  # CMake wraps its messages; compare with runs of white space as one space.
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${o}${e}")
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK})
run("platform:|digitizing:platform|app:digitizing,platform" ${WORK}/wrong.stamp result output)
if(result EQUAL 0 OR EXISTS ${WORK}/wrong.stamp)
  message(FATAL_ERROR "An upward include passed the check:\n${output}")
endif()
foreach(expected
    "digitizing/Reads.h:3: #include \"app/CKorvoDoc.h\""
    "tests/digitizing/ReadsTest.h:3: # include \"app/Doc.h\"")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The check did not name '${expected}':\n${output}")
  endif()
endforeach()
foreach(unexpected "Reads.h:2" "ui/Form.h" "app/Doc.h:")
  string(FIND "${output}" "${unexpected}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The check named an allowed include '${unexpected}':\n${output}")
  endif()
endforeach()

run("platform:|digitizing:app,platform|app:digitizing,platform" ${WORK}/right.stamp result output)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/right.stamp)
  message(FATAL_ERROR "Allowed includes failed the check:\n${output}")
endif()
