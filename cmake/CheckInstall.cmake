# Installs the build in BUILD_DIR into a fresh temporary prefix and checks that
# a station gets what it needs: the client, the engine, the setup guide, the
# sounds, and a desktop entry with its icon that desktop-file-validate accepts.
#   cmake -DBUILD_DIR=... -DSCRATCH=... -P CheckInstall.cmake
set(prefix ${SCRATCH}/prefix)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(missing)
foreach(file bin/qevarin bin/QEVQEVVC bin/ZORA.pdf
             bin/mk.wav bin/mg.wav bin/WXPIB.wav bin/TM.wav bin/EAlrt.wav bin/GAlrt.wav
             share/applications/qevarin.desktop share/icons/hicolor/scalable/apps/qevarin.svg)
  if(NOT EXISTS ${prefix}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
foreach(program bin/qevarin bin/QEVQEVVC)
  file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${prefix}/${program} UNRESOLVED_DEPENDENCIES_VAR unresolved)
  if(unresolved)
    message(FATAL_ERROR "${program} needs libraries not found: ${unresolved}")
  endif()
endforeach()

find_program(validate desktop-file-validate REQUIRED)
execute_process(COMMAND ${validate} ${prefix}/share/applications/qevarin.desktop
                RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT result EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${said}")
endif()
# The menu starts the installed client by its full path, wherever the prefix is.
file(STRINGS ${prefix}/share/applications/qevarin.desktop exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=${prefix}/bin/qevarin")
  message(FATAL_ERROR "the entry starts ${exec}, not the installed client")
endif()
file(REMOVE_RECURSE ${prefix})
