# Installs the desktop files into a scratch prefix and checks that each stands where the
# freedesktop specifications have desktops look, and that the entry starts this program.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} --component desktop RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file share/applications/org.kelvora.Kelvora.desktop
             share/icons/hicolor/scalable/apps/org.kelvora.Kelvora.svg
             share/metainfo/org.kelvora.Kelvora.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/org.kelvora.Kelvora.desktop entry)
foreach(line "Exec=kelvora %F\n" "MimeType=application/pdf" "Icon=org.kelvora.Kelvora\n")
  string(FIND "${entry}" "\n${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
