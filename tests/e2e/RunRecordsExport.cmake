# Export from the records list of the real app: records_seed --stems gives "Beat(2)" its
# lossless files; the script checks that only that row offers export, taps it and waits for
# the message. The run's home is a folder of its own, so the export lands in its ~/Music
# (headless: no folder dialog): the folder must hold the MP3 and the nine FLACs, equal to the
# originals, which stay, and `flac -t` must pass on the copies. Snapshots as RunRecords.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/home)
execute_process(COMMAND ${SEED} --data-dir ${OUT}/data --stems
  RESULT_VARIABLE src OUTPUT_VARIABLE sout ERROR_VARIABLE serr)
if(NOT src EQUAL 0)
  message(FATAL_ERROR "records_seed failed (${src}):\n${sout}${serr}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env HOME=${OUT}/home XDG_CONFIG_HOME=${OUT}/home/.config
    ${LOOPGRID} --headless --virtual-time --scene PresetLoadingScene --script ${SCRIPT}
    --snapshots ${OUT} --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "loopgrid failed (${rc}):\n${out}${err}")
endif()
set(exported ${OUT}/home/Music/Beat\(2\))
file(GLOB copies RELATIVE ${exported} ${exported}/*)
list(SORT copies)
set(expected "Beat(2).ch1.flac;Beat(2).ch2.flac;Beat(2).ch3.flac;Beat(2).ch4.flac;Beat(2).ch5.flac;Beat(2).ch6.flac;Beat(2).ch7.flac;Beat(2).ch8.flac;Beat(2).master.flac;Beat(2).mp3")
if(NOT copies STREQUAL expected)
  message(FATAL_ERROR "the export holds '${copies}', not '${expected}'")
endif()
foreach(f IN LISTS copies)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${exported}/${f} ${OUT}/data/records/${f}
    RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${f}: the copy differs from the record's file (or that is gone)")
  endif()
endforeach()
file(GLOB flacs ${exported}/*.flac)
execute_process(COMMAND flac -t -s ${flacs} RESULT_VARIABLE frc ERROR_VARIABLE ferr)
if(NOT frc EQUAL 0)
  message(FATAL_ERROR "flac -t fails on the exported files: ${ferr}")
endif()
e2e_check_snapshots()
