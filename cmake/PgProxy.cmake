# The benchmark's proxy in front of PostgreSQL (bench/DelayProxy), which
# counts the round trips: the benchmark's round-trip lines and the tests'
# round-trip cases count with the same code. Included by both; defined once.
if(NOT TARGET rrhh_pg_proxy)
    add_library(rrhh_pg_proxy STATIC ${CMAKE_SOURCE_DIR}/bench/DelayProxy.cpp)
    rrhh_offer_headers(rrhh_pg_proxy bench)
    target_link_libraries(rrhh_pg_proxy PUBLIC rrhh_db rrhh_rtl)
endif()
