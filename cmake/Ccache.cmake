# Compiler cache for warm rebuilds. JUCE expands __DATE__/__TIME__, which ccache refuses
# to cache unless told those macros do not matter; the base dir lets separate build
# folders share hits.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(launcher "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
        "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
