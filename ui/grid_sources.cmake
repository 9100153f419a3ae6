set(KWGEN_GRID_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GridPlaceholder.cpp
)
