# The file query benchmark runs the DAOs and the file list's repositories over a real store and
# the same files in SQLite.
target_link_libraries(${stem} PRIVATE App local_database repository Qt6::Core SQLite::SQLite3)
