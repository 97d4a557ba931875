# What the benchmark and the tests share about PostgreSQL; included by both,
# defined once. The benchmark's proxy in front of the server
# (bench/DelayProxy), which counts the round trips: the benchmark's
# round-trip lines and the tests' round-trip cases count with the same code.
if(NOT TARGET rrhh_pg_proxy)
    add_library(rrhh_pg_proxy STATIC ${CMAKE_SOURCE_DIR}/bench/DelayProxy.cpp)
    rrhh_offer_headers(rrhh_pg_proxy bench)
    target_link_libraries(rrhh_pg_proxy PUBLIC rrhh_db rrhh_rtl)
endif()

# The server of the run as scripts/pg-start tells it in the environment
# (tests/support/PostgresEnvironment).
if(NOT TARGET rrhh_test_postgres)
    add_library(rrhh_test_postgres STATIC ${CMAKE_SOURCE_DIR}/tests/support/PostgresEnvironment.cpp)
    rrhh_offer_headers(rrhh_test_postgres tests/support)
    target_link_libraries(rrhh_test_postgres PUBLIC rrhh_db rrhh_rtl)
endif()
