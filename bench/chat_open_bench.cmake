# The chat open benchmark draws the chat view offscreen over a real (empty) store.
target_link_libraries(${stem} PRIVATE App repository Qt6::Widgets)
