# Shared by the scripted end-to-end runs (cmake -P scripts): how the app is launched and
# how its snapshots are checked against the references.

# e2e_launch(<var>): the command that starts ${LOOPGRID}, headless, or in a real window on a
# virtual X display when -DXVFB_RUN=<xvfb-run> is given.
function(e2e_launch var)
  if(XVFB_RUN)
    set(${var} ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${LOOPGRID} PARENT_SCOPE)
  else()
    set(${var} ${LOOPGRID} --headless PARENT_SCOPE)
  endif()
endfunction()

# e2e_check_snapshots(): compares every PNG in ${OUT} with the one of that name in
# ${REFERENCE} (with ${COMPARE}); a missing snapshot, a snapshot without a reference and
# any difference fail the run. -DUPDATE=ON replaces the references with the new snapshots
# instead.
function(e2e_check_snapshots)
  file(GLOB snapshots RELATIVE ${OUT} ${OUT}/*.png)
  list(FILTER snapshots EXCLUDE REGEX "^diff-")
  if(NOT snapshots)
    message(FATAL_ERROR "the script wrote no snapshots")
  endif()
  if(UPDATE)
    file(MAKE_DIRECTORY ${REFERENCE})
    file(GLOB old ${REFERENCE}/*.png)
    if(old)
      file(REMOVE ${old})
    endif()
    foreach(name IN LISTS snapshots)
      file(COPY ${OUT}/${name} DESTINATION ${REFERENCE})
    endforeach()
    message(STATUS "updated ${REFERENCE}: ${snapshots}")
    return()
  endif()
  file(GLOB references RELATIVE ${REFERENCE} ${REFERENCE}/*.png)
  if(NOT references)
    message(FATAL_ERROR "no references in ${REFERENCE}")
  endif()
  set(failed "")
  foreach(name IN LISTS references)
    if(NOT EXISTS ${OUT}/${name})
      list(APPEND failed "${name} (not written)")
      continue()
    endif()
    execute_process(COMMAND ${COMPARE} ${REFERENCE}/${name} ${OUT}/${name} ${OUT}/diff-${name}
      RESULT_VARIABLE crc OUTPUT_VARIABLE cout ERROR_VARIABLE cerr)
    message(STATUS "${name}: ${cout}${cerr}")
    if(NOT crc EQUAL 0)
      list(APPEND failed ${name})
    endif()
  endforeach()
  foreach(name IN LISTS snapshots)
    if(NOT EXISTS ${REFERENCE}/${name})
      list(APPEND failed "${name} (no reference)")
    endif()
  endforeach()
  if(failed)
    message(FATAL_ERROR "snapshots differ from the references: ${failed}\n"
      "(new snapshots and diff images in ${OUT})")
  endif()
endfunction()
