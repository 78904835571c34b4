# The map benchmark paints the tile map offscreen with its tiles in memory.
target_link_libraries(${stem} PRIVATE App Qt6::Widgets)
target_include_directories(${stem} PRIVATE ${CMAKE_SOURCE_DIR}/application/src)
