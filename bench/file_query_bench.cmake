# The file query benchmark runs the DAOs over a real store.
target_link_libraries(${stem} PRIVATE local_database Qt6::Core)
