# A test of nalto_add_module_tests: renders PATCH through LIBRARY with modhost (RUNNER, which may
# start it under an emulator) into OUTPUT, and compares output-changes.csv (each output's changes,
# with their sample) with the one in EXPECTED when that folder exists.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${RUNNER} render ${LIBRARY} ${PATCH} -o ${OUTPUT} --no-audio --csv changes
                RESULT_VARIABLE rendered)
if(NOT rendered EQUAL 0)
  message(FATAL_ERROR "modhost render ${PATCH} failed (${rendered})")
endif()
if(EXISTS ${EXPECTED}/output-changes.csv)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${EXPECTED}/output-changes.csv
                          ${OUTPUT}/output-changes.csv RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${OUTPUT}/output-changes.csv differs from ${EXPECTED}/output-changes.csv: the module "
                        "now plays the patch otherwise. If that is meant, copy the new file there.")
  endif()
endif()
