# find_package(Nalto): builds module libraries for the modular host with the Nalto module
# framework.
#
#   nalto_add_module(<target> NAME "<module name>" SOURCES <files>...)
#     the module library "<module name>.sem", exporting exactly getModuleProperties (ordinal 1)
#     and makeModule (ordinal 2); a 32-bit Windows library when the project is built with the
#     package's toolchain file (share/nalto/mingw-i686.cmake) or Visual Studio's 32-bit compiler,
#     a library of this machine otherwise.
#   nalto_add_module_tests(<target> [PATCHES <patch.json>...])
#     CTest tests: `modhost validate` of the library, and each patch rendered by `modhost render`;
#     a patch with a folder "<patch>.expected" beside it must render every file kept there byte
#     for byte (output-changes.csv, midi-out.mid, events.csv). A Windows library is run through
#     CMAKE_CROSSCOMPILING_EMULATOR (the kit's bin/wine-run, say).
#
#   NALTO_MODHOST     modhost for the libraries this project builds, where the package holds one
#   NALTO_VERSION     the framework's version
get_filename_component(NALTO_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(NALTO_VERSION ${Nalto_VERSION})
set(NALTO_SHARE_DIR ${NALTO_PREFIX}/share/nalto)

# Built as the project's shipped modules are, whichever route builds it (the kit's toolchain
# file, MSYS2's compilers without it, Visual Studio): optimised unless the build asks otherwise,
# SSE2 floats on 32-bit x86 so that results match the other builds bit for bit, the C++ runtime
# linked in, and stripped.
get_property(_nalto_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT _nalto_multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Release, as the shipped modules are built" FORCE)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SIZEOF_VOID_P EQUAL 4
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86|i[3-6]86|AMD64|x86_64)$")
  set(_nalto_float_options -msse2 -mfpmath=sse)
else()
  set(_nalto_float_options "")  # 64-bit x86 computes with SSE2 anyway; MSVC's x86 default is SSE2
endif()

if(NOT TARGET Nalto::framework)
  file(GLOB _nalto_sources ${NALTO_SHARE_DIR}/src/*.cpp)
  add_library(nalto_framework STATIC ${_nalto_sources})
  target_include_directories(nalto_framework PUBLIC ${NALTO_PREFIX}/include)
  target_compile_features(nalto_framework PUBLIC cxx_std_17)
  target_compile_options(nalto_framework PUBLIC ${_nalto_float_options})
  set_target_properties(nalto_framework PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(Nalto::framework ALIAS nalto_framework)
endif()

# The modhost that runs the libraries of this build: modhost.exe for Windows ones, else the
# package's own for this machine.
if(WIN32)
  set(_nalto_modhost_name modhost.exe)
else()
  set(_nalto_modhost_name modhost)
endif()
find_program(NALTO_MODHOST ${_nalto_modhost_name} PATHS ${NALTO_PREFIX}/bin NO_DEFAULT_PATH)

function(nalto_add_module target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  if(NOT ARG_NAME OR NOT ARG_SOURCES)
    message(FATAL_ERROR "nalto_add_module(${target} NAME \"<module name>\" SOURCES <files>...)")
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE Nalto::framework)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_NAME}" SUFFIX ".sem"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    # The exports by name and ordinal; the C++ runtime linked in, so that the library needs only
    # Windows' own KERNEL32.dll and msvcrt.dll (or, with Visual Studio, no runtime DLL).
    target_sources(${target} PRIVATE ${NALTO_SHARE_DIR}/module.def)
    if(MSVC)
      set_target_properties(${target} nalto_framework PROPERTIES
        MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    else()
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${NALTO_SHARE_DIR}/module.map"
                        -Wl,--no-undefined)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT APPLE)
    target_link_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  endif()
endfunction()

function(nalto_add_module_tests target)
  cmake_parse_arguments(ARG "" "" "PATCHES" ${ARGN})
  if(NOT NALTO_MODHOST)
    message(WARNING "nalto_add_module_tests: the package holds no ${_nalto_modhost_name}; "
                    "${target} gets no tests")
    return()
  endif()
  set(runner ${NALTO_MODHOST})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(runner ${CMAKE_CROSSCOMPILING_EMULATOR} ${NALTO_MODHOST})
  endif()
  add_test(NAME ${target}_validate COMMAND ${runner} validate --seed 1 $<TARGET_FILE:${target}>)
  foreach(patch ${ARG_PATCHES})
    get_filename_component(patch ${patch} ABSOLUTE)
    get_filename_component(name ${patch} NAME_WE)
    set(rendered ${CMAKE_CURRENT_BINARY_DIR}/rendered/${name})
    add_test(NAME ${target}_render_${name}
             COMMAND ${CMAKE_COMMAND} "-DRUNNER=${runner}" "-DLIBRARY=$<TARGET_FILE:${target}>"
                     -DPATCH=${patch} -DOUTPUT=${rendered} -DEXPECTED=${patch}.expected
                     -P ${NALTO_SHARE_DIR}/render-patch.cmake)
  endforeach()
endfunction()
