# Sound from a render (render/audio/): the "listen" reader is part of every modhost, so that every
# build refuses the same patches; the sound itself is made by libsndfile and the Synthesis
# ToolKit and is built only where both are found on the build machine, not in the cross builds
# (32-bit Linux, Windows), whose modhost renders without sound.
set(audio ${CMAKE_CURRENT_SOURCE_DIR}/render/audio)
target_sources(modhost_render PRIVATE ${audio}/Listen.cpp)
target_include_directories(modhost_render PUBLIC ${audio})

set(NALTO_AUDIO OFF)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(SNDFILE QUIET IMPORTED_TARGET GLOBAL sndfile)
    pkg_check_modules(OGG QUIET IMPORTED_TARGET ogg)
  endif()
  # Debian's STK has no pkg-config file.
  find_path(STK_INCLUDE_DIR stk/Stk.h)
  find_library(STK_LIBRARY stk)
  if(SNDFILE_FOUND AND OGG_FOUND AND STK_INCLUDE_DIR AND STK_LIBRARY)
    set(NALTO_AUDIO ON)
  endif()
endif()
message(STATUS "modhost render writes audio: ${NALTO_AUDIO}")

if(NALTO_AUDIO)
  add_library(modhost_audio STATIC
    ${audio}/AudioFiles.cpp
    ${audio}/ClickPlayer.cpp
    ${audio}/ListenedStreams.cpp
    ${audio}/NotesPlayer.cpp
    ${audio}/OggSerial.cpp
    ${audio}/PitchPlayer.cpp
    ${audio}/RenderSound.cpp
    ${audio}/SoundMix.cpp)
  target_include_directories(modhost_audio PUBLIC ${audio} SYSTEM PRIVATE ${STK_INCLUDE_DIR})
  target_link_libraries(modhost_audio PUBLIC modhost_render
                        PRIVATE PkgConfig::SNDFILE PkgConfig::OGG ${STK_LIBRARY})
else()
  target_sources(modhost_render PRIVATE ${audio}/RenderSoundless.cpp)
endif()
