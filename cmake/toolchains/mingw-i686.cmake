# 32-bit Windows (PE32, Intel 80386) with mingw-w64: the platform of the host the modules are for.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686-compilers.cmake)
set(NALTO_OBJDUMP i686-w64-mingw32-objdump)

# Windows programs of this build run under 32-bit wine, whose loader is a 32-bit Linux program:
# qemu-i386 runs it, since the machines we build on may lack the kernel's 32-bit support (see
# cmake/NaltoWine32.cmake for the copy of wine's 32-bit loader that each build tree runs). The wine
# server is the 64-bit one, which runs natively. Each build tree keeps its own 32-bit wine prefix;
# wine's diagnostics stay off so that test output is the program's own. Only the test programs
# need them: a build of the libraries alone (the mingw32 preset) runs no Windows program.
find_program(NALTO_QEMU_I386 qemu-i386)
find_program(NALTO_WINE32_LOADER wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(NALTO_WINESERVER wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
set(NALTO_WINE32_TREE ${CMAKE_BINARY_DIR}/wine32)
# Wine keeps the upper half of a 32-bit address space away from Linux by mapping it in pieces,
# down to 64 KiB when a piece fails; inside qemu-i386's 4 GiB every piece fails and start-up takes
# minutes. Giving the guest 2 GiB and 16 MiB leaves wine all it uses (the shared data page sits
# just below 2 GiB) and nothing to fight over.
set(NALTO_QEMU_I386_ARGS -R 0x81000000 -L /)
# Parts of wine the tests have no use for stay off: the debugger, which wine would start on an
# unhandled exception and which never returns under qemu; the device drivers, whose services crash
# under qemu; and the installers of .NET and HTML support, which only slow the prefix's creation.
set(NALTO_WINE_OFF "winedbg.exe,winebus.sys,winehid.sys,wineusb.sys,mscoree,mshtml=d")
# The plain env command, which becomes the program it starts, so that a time limit's signal
# reaches qemu itself.
set(NALTO_WINE_ENV env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEARCH=win32
                   WINEDEBUG=-all WINELOADERNOEXEC=1 "WINEDLLOVERRIDES=${NALTO_WINE_OFF}")
set(NALTO_WINE ${NALTO_QEMU_I386} ${NALTO_QEMU_I386_ARGS} ${NALTO_WINE32_TREE}/lib/wine/wine)
# Every program runs under a time limit that names the module library a stalled program was
# waiting on, and is run again only when wine itself failed (the server, started again when wine
# runs nothing at all), each time noted in the retry log,
# which wine_start empties at the start of a test run (cmake/run-windows-program.sh).
set(NALTO_WINE_RETRY_LOG ${CMAKE_BINARY_DIR}/wine-retries.log)
get_filename_component(NALTO_RUN_WINDOWS_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/../run-windows-program.sh
                       ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${NALTO_RUN_WINDOWS_PROGRAM} ${NALTO_WINE_RETRY_LOG}
                                  ${NALTO_WINESERVER} ${NALTO_WINE_ENV} ${NALTO_WINE})
