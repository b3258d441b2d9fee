# cmake -DSOURCE=<tree> -DSCRATCH=<folder> -DBUILD=plain|preset -DHEADER=<file> -P <this>
# Configures SOURCE in SCRATCH with HEADER included into every source, as a user would
# (plain: `cmake -S . -B build`) or as a developer would (preset: the native preset),
# and compiles one source. A plain build must go on with the warning shown; a preset
# build must stop on it.
file(REMOVE_RECURSE ${SCRATCH})
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${SCRATCH} -G Ninja -DBUILD_TESTING=OFF
  "-DCMAKE_CXX_FLAGS=-include ${HEADER}")
if(BUILD STREQUAL "preset")
  list(APPEND configure --preset native)
endif()
execute_process(COMMAND ${configure} WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE configured
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${SCRATCH} --target CMakeFiles/greeting_core.dir/src/short_text.cpp.o
  RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${SCRATCH})
if(NOT output MATCHES "a warning these sources do not have")
  message(FATAL_ERROR "the compiler never saw the warning:\n${output}")
endif()
if(BUILD STREQUAL "plain" AND NOT built EQUAL 0)
  message(FATAL_ERROR "a plain build stopped on a warning:\n${output}")
endif()
if(BUILD STREQUAL "preset" AND built EQUAL 0)
  message(FATAL_ERROR "the native preset's build went on past a warning:\n${output}")
endif()
message(STATUS "${BUILD} build: ${output}")
