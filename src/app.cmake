# The window's root (qml/AppRoot.qml) stands above the pages it opens: it shows the home page and
# pushes the comparison and the single viewer by their file names. The program links those pages;
# the home view test links stand-ins of the same names instead.
add_library(kelvora_root OBJECT)
target_link_libraries(kelvora_root PUBLIC kelvora_app kelvora_home)
qt_add_resources(kelvora_root kelvora_root_qml
  PREFIX "/kelvora/qml"
  BASE "${CMAKE_CURRENT_SOURCE_DIR}/qml"
  FILES qml/AppRoot.qml)

# The application executable; every library above is linked in.
qt_add_executable(kelvora WIN32 main.cpp)
target_link_libraries(kelvora PRIVATE kelvora_root kelvora_app kelvora_diffreport kelvora_pdf kelvora_pdf_ui kelvora_viewer
                                      kelvora_home kelvora_compare kelvora_annotations Qt6::QuickControls2)

# `cmake --install build [--prefix ~/.local]`: the program, and on Linux the desktop entry (so
# "Open with" lists Kelvora for PDF files), its icon and AppStream metadata where desktops and
# software centres look for them.
include(GNUInstallDirs)
install(TARGETS kelvora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX AND NOT APPLE)
  set(KELVORA_DESKTOP_FILES ${PROJECT_SOURCE_DIR}/resources/linux)
  install(FILES ${KELVORA_DESKTOP_FILES}/org.kelvora.Kelvora.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${KELVORA_DESKTOP_FILES}/org.kelvora.Kelvora.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  install(FILES ${KELVORA_DESKTOP_FILES}/org.kelvora.Kelvora.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
endif()
