# Makes sound files with ffmpeg (pink noise, so a loop matches itself only at its own
# length), imports them as a kit, renders a performance on it and plays it in the app.
#   -DLOOPGRID -DFFMPEG -DCONTENT -DTEMPO_CHECK -DAUDIO_CHECK -DSCRIPT -DPERFORMANCE -DOUT
include(${CMAKE_CURRENT_LIST_DIR}/TimeScale.cmake)
scaled_seconds(script_timeout 240)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/sounds ${OUT}/data ${OUT}/snapshots)

# At 100 BPM a bar is 2.4 s: a two-bar loop, a four-bar loop 0.9 % long (stretched), a
# hit and an MP3 one-shot.
function(make_sound name source)
  execute_process(COMMAND ${FFMPEG} -loglevel error -y -f lavfi -i ${source} -ac 2
                          ${ARGN} ${OUT}/sounds/${name}
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}: ${err}")
  endif()
endfunction()
make_sound(drums-loop.wav "anoisesrc=d=4.8:c=pink:r=44100:a=0.4:seed=7")
make_sound(pad-loop.flac "anoisesrc=d=9.69:c=brown:r=48000:a=0.3:seed=11")
make_sound(hit.wav "sine=f=880:d=0.3:r=44100")
make_sound(snare.mp3 "anoisesrc=d=0.4:c=white:r=44100:a=0.5:seed=3")

execute_process(
  COMMAND ${LOOPGRID} kit import ${OUT}/sounds --name "E2E Kit" --data-dir ${OUT}/data --quiet
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kit import failed with ${rc}")
endif()
foreach(want "as user-e2e-kit" "tempo 100 BPM (estimated), 2 loops, 2 one-shots, 44 empty pads"
             "stretched")
  string(FIND "${out}" "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the import does not say \"${want}\"")
  endif()
endforeach()

execute_process(
  COMMAND ${LOOPGRID} render --preset user-e2e-kit --performance ${PERFORMANCE}
          --out ${OUT}/take.mp3 --wav ${OUT}/take.wav --content ${CONTENT} --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render of the imported kit failed with ${rc}")
endif()
execute_process(COMMAND ${AUDIO_CHECK} --mp3 ${OUT}/take.mp3 --performance ${PERFORMANCE}
  RESULT_VARIABLE arc OUTPUT_VARIABLE aout ERROR_VARIABLE aerr)
message("${aout}${aerr}")
if(NOT arc EQUAL 0)
  message(FATAL_ERROR "the recording does not sound where the performance plays")
endif()
# Four bars at 100 BPM are 460800 frames of the 48 kHz mixer, early and late in the take.
execute_process(COMMAND ${TEMPO_CHECK} --wav ${OUT}/take.wav
    --period 1.0 2.0 460800 --period 12.0 2.0 460800
  RESULT_VARIABLE trc OUTPUT_VARIABLE tout ERROR_VARIABLE terr)
message("${tout}${terr}")
if(NOT trc EQUAL 0)
  message(FATAL_ERROR "the imported kit's loops do not stay in phase")
endif()

execute_process(
  COMMAND ${LOOPGRID} --headless --virtual-time --scene PresetLoadingScene --content ${CONTENT}
          --script ${SCRIPT} --snapshots ${OUT}/snapshots --data-dir ${OUT}/data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the app could not play the imported kit (${rc}):\n${out}${err}")
endif()

# The catalogue's "Import kit" with a stand-in for the desktop's folder chooser (a script
# named zenity first on PATH that prints a folder, as zenity does), then deleting the kit
# from its cell; and where no chooser is installed, the hint at the command line.
file(MAKE_DIRECTORY ${OUT}/bin ${OUT}/nobin ${OUT}/ui-data "${OUT}/My Beats")
file(COPY_FILE ${OUT}/sounds/drums-loop.wav "${OUT}/My Beats/drums-loop.wav")
file(COPY_FILE ${OUT}/sounds/hit.wav "${OUT}/My Beats/hit.wav")
file(WRITE ${OUT}/bin/zenity "#!/bin/sh\necho '${OUT}/My Beats'\n")
file(CHMOD ${OUT}/bin/zenity PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# What an import killed midway leaves: cleared when the app starts.
set(leftover ${OUT}/ui-data/kits/.import-user-crashed-999999999-0)
file(MAKE_DIRECTORY ${leftover}/samples)
file(WRITE ${leftover}/samples/00-half.ogg "OggS")
foreach(run "import-in-catalogue;${OUT}/bin;ui-data" "import-without-chooser;${OUT}/nobin;nochooser-data")
  list(GET run 0 script)
  list(GET run 1 path)
  list(GET run 2 data)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PATH=${path}
            ${LOOPGRID} --headless --virtual-time --scene PresetLoadingScene --content ${CONTENT}
            --script ${CMAKE_CURRENT_LIST_DIR}/kits/${script}.json --snapshots ${OUT}/snapshots
            --data-dir ${OUT}/${data}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${script} failed (${rc}):\n${out}${err}")
  endif()
endforeach()
if(EXISTS ${leftover})
  message(FATAL_ERROR "the leftover of a killed import is still there: ${leftover}")
endif()
file(GLOB left ${OUT}/ui-data/kits/*)
if(left)
  message(FATAL_ERROR "the deleted kit left ${left}")
endif()
# The kit deleted while it played is not the last loaded one any more: the next start
# opens the default kit without trying it.
file(WRITE ${OUT}/restart.json
  "[{\"waitFor\": \"MainScene/Launchpad/Transport/RecordSlot/Status/Ready\", \"timeout\": 120},\n"
  " {\"expectText\": \"MainScene/Launchpad/TopBar/PresetName\", \"value\": \"Deep House\"}]\n")
execute_process(
  COMMAND ${LOOPGRID} --headless --virtual-time --scene PresetLoadingScene --content ${CONTENT}
          --script ${OUT}/restart.json --data-dir ${OUT}/ui-data
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT ${script_timeout})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the start after the deletion failed (${rc}):\n${out}${err}")
endif()
string(FIND "${out}${err}" "user-my-beats" tried)
if(tried GREATER_EQUAL 0)
  message(FATAL_ERROR "the start after the deletion tried the deleted kit:\n${out}${err}")
endif()
