# A test of nalto_add_module_tests: renders PATCH through LIBRARY with modhost (RUNNER, which may
# start it under an emulator) into OUTPUT, and compares outputs.csv with the one in EXPECTED when
# that folder exists.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${RUNNER} render ${LIBRARY} ${PATCH} -o ${OUTPUT} --no-audio
                RESULT_VARIABLE rendered)
if(NOT rendered EQUAL 0)
  message(FATAL_ERROR "modhost render ${PATCH} failed (${rendered})")
endif()
if(EXISTS ${EXPECTED}/outputs.csv)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${EXPECTED}/outputs.csv
                          ${OUTPUT}/outputs.csv RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${OUTPUT}/outputs.csv differs from ${EXPECTED}/outputs.csv: the module "
                        "now plays the patch otherwise. If that is meant, copy the new file there.")
  endif()
endif()
