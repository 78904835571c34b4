# The SMS gathering benchmark checks phone-book numbers the way the bulk send's worker does.
target_link_libraries(${stem} PRIVATE App Qt6::Core)
