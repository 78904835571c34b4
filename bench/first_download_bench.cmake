# The first download benchmark runs the download worker against a world of the server double.
# The worker is built in from its source, so the benchmark needs none of the interface.
target_sources(${stem} PRIVATE ${CMAKE_SOURCE_DIR}/application/src/initial/first_download_worker.cpp
               ${CMAKE_SOURCE_DIR}/application/include/app/initial/first_download_worker.h)
target_include_directories(${stem} PRIVATE ${CMAKE_SOURCE_DIR}/application/include)
target_compile_definitions(${stem} PRIVATE FOLVAN_APP_BUILD)
target_link_libraries(${stem} PRIVATE repository folvan_devserver_world Qt6::Core)
