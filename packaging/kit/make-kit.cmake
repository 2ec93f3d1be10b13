# Packs the module kit: cmake -P make-kit.cmake with
#   SOURCE_DIR      the project's source folder
#   WORK_DIR        a folder of the build for the kit's files
#   NAME            the kit's name, nalto-module-kit-<version>-win32
#   OUTPUT_DIR      where the zip goes, beside the modules' zip
#   MODHOST_EXE     the Windows modhost
#   NATIVE_BUILD    a native build of the project: its modhost goes into the kit as the Linux one,
#                   and renders the starting module's patch for the outputs its test expects
#   PYTHON          python3 with its markdown module, which makes the module authors' page and
#                   the patches' page
# The project's policies: without them "@NAME@" in a quoted argument would be read as the variable
# NAME, and the README's title left unfilled.
cmake_minimum_required(VERSION 3.25)
set(kit ${WORK_DIR}/${NAME})
set(starter ${kit}/starter/clock-divider)
file(REMOVE_RECURSE ${WORK_DIR})
file(REMOVE ${OUTPUT_DIR}/${NAME}.zip)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "the module kit: `${command}` failed (${failed}); nothing was packed")
  endif()
endfunction()

# The framework's package, installed as any machine installs it.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/framework/package -B ${WORK_DIR}/package-build)
run(${CMAKE_COMMAND} --install ${WORK_DIR}/package-build --prefix ${kit})

file(COPY ${MODHOST_EXE} DESTINATION ${kit}/bin)
set(native_modhost ${NATIVE_BUILD}/modhost)
set(library "${NATIVE_BUILD}/modules/Nalto Clock Divider.sem")
if(NOT EXISTS ${native_modhost} OR NOT EXISTS ${library})
  # build/native or build/release: the preset of the same name makes it.
  get_filename_component(preset ${NATIVE_BUILD} NAME)
  message(FATAL_ERROR "the module kit needs modhost and the example module of the native build "
                      "${NATIVE_BUILD} first: cmake --preset ${preset} && cmake --build --preset "
                      "${preset} --target modhost nalto_divider")
endif()
file(COPY ${native_modhost} DESTINATION ${kit}/bin)
find_program(strip strip)
if(strip)
  run(${strip} ${kit}/bin/modhost)
endif()

# The starting module: the project's example module as it is, with its pins' lines and a patch.
file(COPY ${SOURCE_DIR}/modules/divider/pins.json ${SOURCE_DIR}/packaging/kit/starter/CMakeLists.txt
     DESTINATION ${starter})
# Its source speaks of the kit's page, not of the project's documents.
file(READ ${SOURCE_DIR}/modules/divider/ClockDividerModule.cpp source)
string(REPLACE "the example of docs/module-authors.md" "the module kit's starting module (Writing a module.html)"
       source "${source}")
if(source MATCHES "docs/")
  message(FATAL_ERROR "the starting module's source names a document of the project: ${CMAKE_MATCH_0}")
endif()
file(WRITE ${starter}/ClockDividerModule.cpp "${source}")
file(COPY ${SOURCE_DIR}/packaging/kit/new-module.cmake DESTINATION ${kit})
file(COPY ${SOURCE_DIR}/packaging/kit/ci DESTINATION ${kit})
file(COPY ${SOURCE_DIR}/packaging/kit/wine-run DESTINATION ${kit}/bin
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
file(COPY_FILE ${SOURCE_DIR}/examples/divider-clock-by-three.json ${starter}/clock-by-three.json)
run(${native_modhost} render ${library} ${starter}/clock-by-three.json -o ${WORK_DIR}/expected
    --no-audio --csv changes)
# What its test compares: the outputs' changes, and what it sent as MIDI where it sends any.
foreach(kept output-changes.csv midi-out.mid)
  if(EXISTS ${WORK_DIR}/expected/${kept})
    file(COPY ${WORK_DIR}/expected/${kept} DESTINATION ${starter}/clock-by-three.json.expected)
  endif()
endforeach()

run(${PYTHON} ${SOURCE_DIR}/packaging/kit/authors_page.py ${SOURCE_DIR}/docs/module-authors.md
    "${kit}/Writing a module.html")
run(${PYTHON} ${SOURCE_DIR}/packaging/kit/authors_page.py ${SOURCE_DIR}/docs/modhost.md
    "${kit}/Patches.html" "Patches: what modhost plays" "The patch format" "Sound" "Racks")
file(READ ${SOURCE_DIR}/packaging/kit/README.md readme)
string(REPLACE "@NAME@" "${NAME}" readme "${readme}")
if(readme MATCHES "@[A-Z_]+@")
  message(FATAL_ERROR "the kit's README has an unfilled ${CMAKE_MATCH_0}")
endif()
file(WRITE ${kit}/README.md "${readme}")
file(COPY_FILE ${SOURCE_DIR}/LICENSE ${kit}/LICENSE.txt)

run(${CMAKE_COMMAND} -E chdir ${WORK_DIR} ${CMAKE_COMMAND} -E tar cf ${OUTPUT_DIR}/${NAME}.zip
    --format=zip ${NAME})
message(STATUS "the module kit: ${OUTPUT_DIR}/${NAME}.zip")
