# The raw sqlite3 C API, measured beside the recordset.
target_link_libraries(recordset_bench PRIVATE PkgConfig::sqlite3)
# The same writes on the raw sqlite3 C API, beside the change list's replay.
target_link_libraries(change_replay_bench PRIVATE PkgConfig::sqlite3)
# Plain libvorbisfile and libmpg123 loops beside the file sources, whose
# input the bench encodes with the playback tests' fixture encoder.
if(NOT TARGET PkgConfig::audio_encoders)
  pkg_check_modules(audio_encoders REQUIRED IMPORTED_TARGET GLOBAL vorbisenc vorbis ogg lame)
endif()
target_sources(audio_sources_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/playback/AudioEncoder.cpp)
target_include_directories(audio_sources_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(audio_sources_bench PRIVATE PkgConfig::audio_encoders)
# The sound test harness: test sources and the per-thread allocation counter.
target_link_libraries(audio_output_bench PRIVATE lumivox_test_support)
# The stretcher on its own, measured beside the pitch and tempo unit.
target_link_libraries(stretch_bench PRIVATE lumivox_test_support PkgConfig::rubberband)
