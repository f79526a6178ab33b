# Fails when a source file under src/ includes a header of a layer above its own, or of a folder
# that is not part of the program (such as the tests' doubles). Run by ctest:
#   cmake -DSOURCE_DIR=<repo>/src -P includedirections.cmake
cmake_minimum_required(VERSION 3.25)
#
# The layers, top to bottom:  app -> cli -> filelist, convert, document -> util, platform -> core.
# The window's program also starts the command line, so app may include cli, never the other way
# round. The conversion run drives the document writer through its interface, so convert may
# include document, never the other way round.
set(allowed_app cli filelist convert document util platform core)
set(allowed_cli filelist convert document util platform core)
set(allowed_filelist util platform core)
set(allowed_convert document util platform core)
set(allowed_document util platform core)
set(allowed_util core)
set(allowed_platform core)
set(allowed_core)
set(layers app cli filelist convert document util platform core)
# The one header the program shares with its converters (tools/nconvert): the words they exchange.
set(shared_headers nconvert/protocol.h)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder, got '${SOURCE_DIR}'")
endif()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
set(checked 0)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" layer "${source}")
    if(NOT layer IN_LIST layers)
        string(APPEND violations "\n  ${source}: folder '${layer}' is not a known layer")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
        math(EXPR checked "${checked} + 1")
        if(NOT header MATCHES "/")
            string(APPEND violations "\n  ${source}: \"${header}\" names no folder")
            continue()
        endif()
        if(header IN_LIST shared_headers)
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" target "${header}")
        if(target STREQUAL layer)
            continue()
        endif()
        if(NOT target IN_LIST allowed_${layer})
            string(APPEND violations "\n  ${source}: ${layer} may not include \"${header}\"")
        endif()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "No #include line found under ${SOURCE_DIR}")
endif()
if(violations)
    message(FATAL_ERROR "Includes pointing up or out of the program:${violations}")
endif()
message(STATUS "${checked} includes checked, all point down")
