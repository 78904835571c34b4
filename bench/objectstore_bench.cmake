target_link_libraries(objectstore_bench PRIVATE objectstore SQLite::SQLite3)
