# The module registry (modules/registry.txt), read once for the whole build:
#   NALTO_MODULES                   the folders under modules/, in the registry's order
#   NALTO_MODULE_KIND_<folder>      shipped or example
#   NALTO_MODULE_SUMMARY_<folder>   the line the installation notes give the module
# and nalto_add_module, with which each folder makes its library.
set(NALTO_MODULE_REGISTRY "${CMAKE_CURRENT_LIST_DIR}/../modules/registry.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NALTO_MODULE_REGISTRY}")
file(STRINGS "${NALTO_MODULE_REGISTRY}" registry_lines)
set(NALTO_MODULES "")
foreach(line IN LISTS registry_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([a-z0-9_]+)[ \t]+(shipped|example)[ \t]+([^ \t].*)$")
    message(FATAL_ERROR "modules/registry.txt: \"${line}\" is not \"<folder> shipped|example <summary>\"")
  endif()
  list(APPEND NALTO_MODULES ${CMAKE_MATCH_1})
  set(NALTO_MODULE_KIND_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  set(NALTO_MODULE_SUMMARY_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
endforeach()

# nalto_add_module(<target> NAME "<module name>" SOURCES <files>...)
# Builds one module library named "<module name>.sem" that exports exactly getModuleProperties
# and makeModule. A shipped module of the registry goes where this build delivers
# (NALTO_MODULE_OUTPUT_DIR); every other module stays in the build tree's modules/ folder. Its
# about text may quote the project's version (NALTO_VERSION) and its registry summary
# (NALTO_MODULE_SUMMARY), so that both have one source.
set(NALTO_MODULE_OUTPUT_DIR "" CACHE PATH "Where shipped module libraries are written (default: the build tree's modules/)")

function(nalto_add_module target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  # WebAssembly links every module into one program: each exports its two functions under its
  # folder's prefix, and web/ lists them in a table.
  if(EMSCRIPTEN)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE nalto_framework)
    target_compile_definitions(${target} PRIVATE NALTO_VERSION="${PROJECT_VERSION}"
                                                 NALTO_MODULE_SUMMARY="${NALTO_MODULE_SUMMARY_${folder}}")
    target_compile_definitions(${target} PRIVATE getModuleProperties=${folder}_getModuleProperties
                                                 makeModule=${folder}_makeModule)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_NAME}")
    set_property(GLOBAL APPEND PROPERTY NALTO_MODULE_TARGETS ${target})
    return()
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE nalto_framework)
  target_compile_definitions(${target} PRIVATE NALTO_VERSION="${PROJECT_VERSION}"
                                               NALTO_MODULE_SUMMARY="${NALTO_MODULE_SUMMARY_${folder}}")
  set(output_dir "${PROJECT_BINARY_DIR}/modules")
  if(NALTO_MODULE_KIND_${folder} STREQUAL "shipped" AND NALTO_MODULE_OUTPUT_DIR)
    set(output_dir "${NALTO_MODULE_OUTPUT_DIR}")
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME "${ARG_NAME}" SUFFIX ".sem"
    LIBRARY_OUTPUT_DIRECTORY "${output_dir}"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/framework/module.def")
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
  elseif(NALTO_FUZZ)
    # The sanitizer and coverage runtimes live in the fuzz program that loads the library.
    target_link_options(${target} PRIVATE
      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/framework/module.map")
  else()
    target_link_options(${target} PRIVATE
      "-Wl,--version-script=${PROJECT_SOURCE_DIR}/framework/module.map" -Wl,--no-undefined)
  endif()
  set_property(GLOBAL APPEND PROPERTY NALTO_MODULE_TARGETS ${target})
endfunction()

# nalto_registered_module(<output variable> <module name>): the folder of the registered module
# whose library has that name, or empty.
function(nalto_registered_module out name)
  set(found "")
  foreach(folder ${NALTO_MODULES})
    if(TARGET nalto_${folder})
      get_target_property(library_name nalto_${folder} OUTPUT_NAME)
      if(library_name STREQUAL name)
        set(found ${folder})
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
