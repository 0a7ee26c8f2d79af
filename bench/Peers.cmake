# The raw sqlite3 C API, measured beside the recordset.
target_link_libraries(recordset_bench PRIVATE PkgConfig::sqlite3)
