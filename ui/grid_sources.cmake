set(KWGEN_GRID_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FolderGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FolderGrid.h
    ${CMAKE_CURRENT_LIST_DIR}/ResultGrid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ResultGrid.h
    ${CMAKE_CURRENT_LIST_DIR}/TextGridModel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextGridModel.h
)
