set(KWGEN_SHELL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShellPlaceholder.cpp
)
