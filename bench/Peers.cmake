# The raw sqlite3 C API, measured beside the recordset.
target_link_libraries(recordset_bench PRIVATE PkgConfig::sqlite3)
# The same writes on the raw sqlite3 C API, beside the change list's replay.
target_link_libraries(change_replay_bench PRIVATE PkgConfig::sqlite3)
# The sound test harness: test sources and the per-thread allocation counter.
target_link_libraries(audio_output_bench PRIVATE lumivox_test_support)
# The stretcher on its own, measured beside the pitch and tempo unit.
target_link_libraries(stretch_bench PRIVATE lumivox_test_support PkgConfig::rubberband)
