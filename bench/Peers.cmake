# The raw sqlite3 C API, measured beside the recordset.
target_link_libraries(recordset_bench PRIVATE PkgConfig::sqlite3)
# The same writes on the raw sqlite3 C API, beside the change list's replay.
target_link_libraries(change_replay_bench PRIVATE PkgConfig::sqlite3)
# pixman and cairo, measured beside the software surface.
pkg_check_modules(pixman_1 REQUIRED IMPORTED_TARGET pixman-1)
pkg_check_modules(cairo REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(surface_bench PRIVATE PkgConfig::pixman_1 PkgConfig::cairo)
# Bare FreeType and cairo with FreeType, beside the font faces.
target_link_libraries(font_bench PRIVATE PkgConfig::cairo PkgConfig::freetype2)
