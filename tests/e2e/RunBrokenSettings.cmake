# The app next to a broken built-in settings file must stop at start, naming the file and
# the field, with a non-zero exit.  -DLOOPGRID=... -DDATA=<source data dir> -DWORK=<dir>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin/data)
file(COPY ${LOOPGRID} DESTINATION ${WORK}/bin)
file(COPY ${DATA}/settings DESTINATION ${WORK}/bin/data)
file(READ ${WORK}/bin/data/settings/GlobalSettings.json json)
string(REPLACE "\"RecordsListDirectory\"" "\"RecordsListDirectry\"" json "${json}")
file(WRITE ${WORK}/bin/data/settings/GlobalSettings.json "${json}")
get_filename_component(exe ${LOOPGRID} NAME)
execute_process(
  COMMAND ${WORK}/bin/${exe} --headless --virtual-time --quit-after 1 --data-dir ${WORK}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(rc EQUAL 0)
  message(FATAL_ERROR "the app started with broken settings")
endif()
string(FIND "${err}" "GlobalSettings.json: field \"RecordsListDirectry\": unknown field" at)
if(at LESS 0)
  message(FATAL_ERROR "the error does not name the file and the field")
endif()
