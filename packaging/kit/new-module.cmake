# Makes a new module from the kit's starting module, with its name filled in everywhere: the
# library's name, the class and its pins' names, the about text, the pins' lines, the test and the
# patch. CMake runs it the same on Windows and Linux:
#
#   cmake -DNAME="My Gate" -P KIT/new-module.cmake              # into the folder my-gate
#   cmake -DNAME="My Gate" -DFOLDER=gates/mine -P KIT/new-module.cmake
#
# The new module plays as the starting one does until you change it; its test expects the
# starting module's outputs for the patch, so change or remove clock-by-three.json.expected/ when
# the module does something else.
cmake_minimum_required(VERSION 3.20)
if(NOT NAME)
  message(FATAL_ERROR "give the module's name: cmake -DNAME=\"My Gate\" -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NAME MATCHES "[\"\\\\/:*?<>|]" OR NOT NAME MATCHES "[A-Za-z]")
  message(FATAL_ERROR "\"${NAME}\" cannot name a module library: use letters, digits and spaces")
endif()

# The name's words: "My Gate" gives MyGate (the class) and my_gate (the CMake target).
string(REGEX MATCHALL "[A-Za-z0-9]+" words "${NAME}")
set(pascal "")
set(snake "")
foreach(word ${words})
  string(SUBSTRING "${word}" 0 1 first)
  string(SUBSTRING "${word}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(APPEND pascal "${first}${rest}")
  string(TOLOWER "${word}" lower)
  list(APPEND snake "${lower}")
endforeach()
list(JOIN snake "_" snake)
if(pascal MATCHES "^[0-9]")
  set(pascal "Module${pascal}")
  set(snake "module_${snake}")
endif()
if(NOT FOLDER)
  string(REPLACE "_" "-" FOLDER "${snake}")
endif()
get_filename_component(folder "${FOLDER}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
if(EXISTS "${folder}")
  message(FATAL_ERROR "${folder} is there already: choose another FOLDER")
endif()

set(starter "${CMAKE_CURRENT_LIST_DIR}/starter/clock-divider")
file(COPY "${starter}/" DESTINATION "${folder}")
file(RENAME "${folder}/ClockDividerModule.cpp" "${folder}/${pascal}Module.cpp")

# fill(<file>): every name of the starting module in it becomes the new module's.
function(fill file)
  file(READ "${file}" text)
  string(REPLACE "Nalto Clock Divider" "${NAME}" text "${text}")
  string(REPLACE "the module kit's starting module" "made from the module kit's starting module"
         text "${text}")
  string(REPLACE "ClockDividerModule" "${pascal}Module" text "${text}")
  string(REPLACE "ClockDividerPin" "${pascal}Pin" text "${text}")
  string(REPLACE "DividerRows" "${pascal}Rows" text "${text}")
  string(REPLACE "kDividerName" "kModuleName" text "${text}")
  string(REPLACE "project(ClockDivider " "project(${pascal} " text "${text}")
  string(REPLACE "clock_divider" "${snake}" text "${text}")
  file(WRITE "${file}" "${text}")
endfunction()
foreach(file CMakeLists.txt ${pascal}Module.cpp pins.json clock-by-three.json)
  fill("${folder}/${file}")
endforeach()
message(STATUS "${NAME}: ${folder} (${pascal}Module.cpp, library \"${NAME}.sem\")")
