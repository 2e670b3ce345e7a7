# The application executable; every library above is linked in.
qt_add_executable(kelvora WIN32 main.cpp)
target_link_libraries(kelvora PRIVATE kelvora_app kelvora_diff Qt6::QuickControls2)
foreach(lib kelvora_pdf kelvora_viewer kelvora_home kelvora_compare kelvora_annotations)
  if(TARGET ${lib})
    target_link_libraries(kelvora PRIVATE ${lib})
  endif()
endforeach()
