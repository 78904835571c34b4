# The file list scroll benchmark opens the page offscreen over a real store and reads the same
# files in SQLite.
target_link_libraries(${stem} PRIVATE App local_database repository Qt6::Widgets SQLite::SQLite3)
