# The file query benchmark runs the DAOs over a real store and the same files in SQLite.
target_link_libraries(${stem} PRIVATE local_database Qt6::Core SQLite::SQLite3)
