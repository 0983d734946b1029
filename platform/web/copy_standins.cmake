# Copies the stand-in salvek.dat and rof-dabb.xm from FROM to TO when they
# are there (the native build makes them: show-data standin, target
# standin_files into build/run); says so when they are not.
foreach(f salvek.dat rof-dabb.xm)
  if(EXISTS ${FROM}/${f})
    file(COPY_FILE ${FROM}/${f} ${TO}/${f} ONLY_IF_DIFFERENT)
  else()
    message(WARNING "No ${FROM}/${f}: the page has no default ${f}; build the native target standin_files first")
  endif()
endforeach()
