# The application executable; every library above is linked in.
qt_add_executable(kelvora WIN32 main.cpp)
target_link_libraries(kelvora PRIVATE kelvora_app kelvora_diff kelvora_pdf kelvora_viewer kelvora_home kelvora_compare
                                      kelvora_annotations Qt6::QuickControls2)
