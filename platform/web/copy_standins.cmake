# Puts the stand-in salvek.dat and rof-dabb.xm beside the page. The native
# build makes them (target standin_files, into BUILD/run); scripts/web.sh
# builds that target before the page, so a fresh clone has them too.
#   cmake -DBUILD=... -DTO=... -P copy_standins.cmake
set(from ${BUILD}/run)
foreach(f salvek.dat rof-dabb.xm)
  if(EXISTS ${from}/${f})
    file(COPY_FILE ${from}/${f} ${TO}/${f} ONLY_IF_DIFFERENT)
  else()
    message(WARNING "No ${from}/${f}: the page has no default ${f} (the native target standin_files makes it; scripts/web.sh builds it first)")
  endif()
endforeach()
