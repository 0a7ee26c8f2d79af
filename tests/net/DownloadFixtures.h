#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Records of the download chain as the REST server sends them, for the
// fixtures of the test server (rest_server.py).

// A song with one section and one state whose regions play the files.
std::string SongJson(int64_t id, const std::string& directory, const std::vector<std::string>& files);
// A default arrangement of the song without entries.
std::string ArrangementJson(int64_t id, int64_t song);
// One entry of a song's file list.
std::string FileEntry(const std::string& url, const std::string& name);
// The elements joined by "," inside "[" and "]".
std::string JsonArray(const std::vector<std::string>& elements);
