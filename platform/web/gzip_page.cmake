# Writes FILE.gz beside each large file of the page, for static servers
# that send a file's .gz to browsers that take gzip (nginx's gzip_static).
# gzip -9 -n: no name and no time in the header, so the same file always
# gives the same bytes. Only files newer than their .gz are compressed.
#   cmake -DDIR=... -DFILES="a;b" -P gzip_page.cmake
find_program(GZIP gzip REQUIRED)
foreach(f ${FILES})
  set(path ${DIR}/${f})
  if(NOT EXISTS ${path})
    continue()
  endif()
  if(EXISTS ${path}.gz AND NOT ${path} IS_NEWER_THAN ${path}.gz)
    continue()
  endif()
  execute_process(COMMAND ${GZIP} -9 -n -c ${path} OUTPUT_FILE ${path}.gz.part RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE ${path}.gz.part)
    message(FATAL_ERROR "gzip ${path} failed")
  endif()
  file(RENAME ${path}.gz.part ${path}.gz)
endforeach()
