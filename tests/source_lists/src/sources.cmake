set(LUMVEX_SOURCES_store listed.cpp)
set(LUMVEX_SOURCES_platform_posix body.cpp)
