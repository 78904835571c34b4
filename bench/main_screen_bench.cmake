# The main screen benchmark opens the main screen and a shelf offscreen over generated stores.
target_link_libraries(${stem} PRIVATE App local_database repository Qt6::Widgets)
