# A test of nalto_add_module_tests: renders PATCH through LIBRARY with modhost (RUNNER, which may
# start it under an emulator) into OUTPUT, and compares every file kept in EXPECTED, when that
# folder exists, with the render's file of the same name, byte for byte: output-changes.csv (each
# output's changes, with their sample), midi-out.mid (what the module sent on its MIDI outputs),
# events.csv; a rack's files hold a column or track per instance.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${RUNNER} render ${LIBRARY} ${PATCH} -o ${OUTPUT} --no-audio --csv changes
                RESULT_VARIABLE rendered)
if(NOT rendered EQUAL 0)
  message(FATAL_ERROR "modhost render ${PATCH} failed (${rendered})")
endif()
if(NOT IS_DIRECTORY ${EXPECTED})
  return()
endif()
file(GLOB kept RELATIVE ${EXPECTED} ${EXPECTED}/*)
if(NOT kept)
  message(FATAL_ERROR "${EXPECTED} holds no file to compare the render with")
endif()
foreach(file ${kept})
  if(NOT EXISTS ${OUTPUT}/${file})
    message(FATAL_ERROR "the render of ${PATCH} wrote no ${file}, which ${EXPECTED} keeps")
  endif()
  # CSV files may have been kept with Windows' line ends; MIDI files are compared as they are.
  set(ignore_eol "")
  if(file MATCHES "\\.csv$")
    set(ignore_eol --ignore-eol)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ignore_eol} ${EXPECTED}/${file}
                          ${OUTPUT}/${file} RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${OUTPUT}/${file} differs from ${EXPECTED}/${file}: the module now plays "
                        "the patch otherwise. If that is meant, copy the new file there.")
  endif()
endforeach()
