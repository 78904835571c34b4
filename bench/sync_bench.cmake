# The synchronisation benchmark runs the initial repository against a world of the server double.
target_link_libraries(${stem} PRIVATE repository folvan_devserver_world Qt6::Core)
