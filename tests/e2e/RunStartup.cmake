# cmake -DLOOPGRID=... -DSERVER=with_http_server -DCOMPARE=... -DSOURCE=<tests/e2e> -DOUT=...
#       -DREFERENCE=... [-DUPDATE=ON] -P RunStartup.cmake
# A cold start of the app with an empty data directory and a region lookup answering
# "DE": the start scene shows the consent start dialog, the script accepts it and reaches
# the launchpad. A second start with the same data directory goes straight through without
# asking the lookup again. After a take on the first start the advert after a recording
# opens and is closed. The log must show the start-up and the advert decisions in order.
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
include(${CMAKE_CURRENT_LIST_DIR}/SnapshotCheck.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(log ${OUT}/data/logs/loopgrid.log)

function(start script served label)
  execute_process(
    COMMAND ${SERVER} --serve /json=${SOURCE}/fixtures/geo-de.json --
      ${LOOPGRID} --headless --virtual-time --data-dir ${OUT}/data --script ${script}
      --snapshots ${OUT}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${label}: the run failed (${rc}):\n${out}\n${err}")
  endif()
  if(NOT err MATCHES "with_http_server: ${served} request\\(s\\) served")
    message(FATAL_ERROR "${label}: expected ${served} region lookup(s):\n${err}")
  endif()
endfunction()

# Fails unless the texts appear in the given order in `text`.
function(expect_in_order label text)
  set(from 0)
  foreach(line IN LISTS ARGN)
    string(SUBSTRING "${text}" ${from} -1 rest)
    string(FIND "${rest}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: \"${line}\" missing from the log, or out of order")
    endif()
    math(EXPR from "${from} + ${at} + 1")
  endforeach()
endfunction()

start(${SOURCE}/scripts/start-consent.json 1 "first start")
file(READ ${log} first)
expect_in_order("first start" "${first}"
  "Initializing gdpr service"
  "GDPRService: region lookup: consent user True"
  "ads: initialising"
  "firebase status (init scene): "
  "ADMOB ADS load banner"
  "ADMOB ADS load inter"
  "ADMOB ADS try to show inter"
  "record_finish: 3"
  "ADMOB ADS try to show inter"
  "ADMOB ADS show inter success!"
  "record_finish: 4")
string(LENGTH "${first}" firstLength)

start(${SOURCE}/scripts/start-again.json 0 "second start")
file(READ ${log} both)
string(SUBSTRING "${both}" ${firstLength} -1 second)
expect_in_order("second start" "${second}"
  "Initializing gdpr service"
  "firebase status (init scene): "
  "ADMOB ADS try to show inter")

e2e_check_snapshots()
