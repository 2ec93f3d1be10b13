# What each pin of the project's modules does, from each module's pins.json, built into a source
# file that defines nalto::modhost::kPinNotesFiles: modhost and the playground both carry it, so
# the two never tell a pin apart differently.
#
# nalto_pin_notes_source(<output .cpp>)
function(nalto_pin_notes_source output)
  set(pin_notes "")
  foreach(folder ${NALTO_MODULES})
    set(notes_file ${PROJECT_SOURCE_DIR}/modules/${folder}/pins.json)
    if(EXISTS ${notes_file})
      file(READ ${notes_file} notes)
      string(APPEND pin_notes "    R\"nalto_pins(${notes})nalto_pins\",\n")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notes_file})
    endif()
  endforeach()
  string(CONCAT source "namespace nalto::modhost {\n"
         "extern const char* const kPinNotesFiles[];\n"
         "const char* const kPinNotesFiles[] = {\n${pin_notes}    nullptr};\n}\n")
  file(CONFIGURE OUTPUT ${output} CONTENT "${source}" @ONLY)
endfunction()
