# nalto_make_wine32_tree(): the copy of wine's 32-bit loader that this build runs its Windows
# programs with, in ${NALTO_WINE32_TREE}.
#
# Wine starts every Windows process (its own services included) by executing its loader, first
# through a "preloader" that it looks for beside the loader's directory, found from where its
# ntdll.so really lies. Under qemu-i386 on a kernel without 32-bit support that execution fails,
# since qemu-user does not follow a program into the one it executes. So the tree holds a copy of
# the loader and of wine's 32-bit Unix libraries (a few megabytes), links to its Windows libraries
# and data, and in place of the preloader a script that runs the loader under qemu-i386. The flag
# WINELOADERNOEXEC tells the loader it needs no preloader, which only reserves address space.
function(nalto_make_wine32_tree)
  set(tree ${NALTO_WINE32_TREE})
  get_filename_component(loader_dir ${NALTO_WINE32_LOADER} DIRECTORY)
  get_filename_component(lib_dir ${loader_dir}/../i386-linux-gnu/wine ABSOLUTE)
  get_filename_component(share_dir ${loader_dir}/../../share/wine ABSOLUTE)
  if(NOT EXISTS ${lib_dir}/i386-unix/ntdll.so)
    message(FATAL_ERROR "32-bit wine is missing (${lib_dir}/i386-unix/ntdll.so); run scripts/install-deps.sh test")
  endif()

  file(MAKE_DIRECTORY ${tree}/lib/wine ${tree}/lib/i386-linux-gnu/wine ${tree}/share)
  file(COPY ${NALTO_WINE32_LOADER} DESTINATION ${tree}/lib/wine)
  file(COPY ${lib_dir}/i386-unix DESTINATION ${tree}/lib/i386-linux-gnu/wine)
  file(CREATE_LINK ${lib_dir}/i386-windows ${tree}/lib/i386-linux-gnu/wine/i386-windows SYMBOLIC)
  file(CREATE_LINK ${share_dir} ${tree}/share/wine SYMBOLIC)
  file(CREATE_LINK ${NALTO_WINESERVER} ${tree}/lib/wine/wineserver SYMBOLIC)
  list(JOIN NALTO_QEMU_I386_ARGS " " qemu_args)
  file(CONFIGURE OUTPUT ${tree}/lib/wine/wine-preloader
       CONTENT "#!/bin/sh\n# Wine's loader for a new process, under qemu-i386.\nWINELOADERNOEXEC=1 exec ${NALTO_QEMU_I386} ${qemu_args} \"$@\"\n")
  file(CHMOD ${tree}/lib/wine/wine-preloader
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                   WORLD_EXECUTE)
endfunction()
