# Puts the stand-in salvek.dat and rof-dabb.xm beside the page. They are
# made by the native show-data (target standin_files, into BUILD/run);
# when they are not there yet, the native build's standin_files target is
# built first, so that the page has its data on a fresh clone too.
#   cmake -DSOURCE=... -DBUILD=... -DTO=... -P copy_standins.cmake
set(from ${BUILD}/run)
if(NOT EXISTS ${from}/salvek.dat OR NOT EXISTS ${from}/rof-dabb.xm)
  message(STATUS "Making the stand-in data with the native build in ${BUILD}")
  # The WebAssembly build's compiler settings must not leak into it.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=EMSDK
                          ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                  OUTPUT_QUIET RESULT_VARIABLE configured)
  if(configured EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target standin_files
                    OUTPUT_QUIET RESULT_VARIABLE built)
  endif()
endif()
foreach(f salvek.dat rof-dabb.xm)
  if(EXISTS ${from}/${f})
    file(COPY_FILE ${from}/${f} ${TO}/${f} ONLY_IF_DIFFERENT)
  else()
    message(WARNING "No ${from}/${f}: the page has no default ${f} (the native target standin_files makes it)")
  endif()
endforeach()
