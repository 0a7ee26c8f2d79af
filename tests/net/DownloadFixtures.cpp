/*
 * Builds the JSON text that the test REST server returns for songs, arrangements and file-list
 * entries, with ids derived from the song id so that a test can predict them. JsonArray joins such
 * records into the arrays of the fixture file. Strings are pasted in unescaped, so a caller
 * wanting a quote or control character in the JSON must write its escape itself.
 */
#include "DownloadFixtures.h"

std::string SongJson(int64_t id, const std::string& directory, const std::vector<std::string>& files)
{
    const std::string song = std::to_string(id);
    // Ids derive from the song id: song 3 gets section 30 and state 31, and region i gets 300 + i,
    // so its three regions are 300, 301 and 302.
    const std::string state = std::to_string(id * 10 + 1);
    std::vector<std::string> regions;
    for (size_t i = 0; i < files.size(); ++i)
        regions.push_back("{\"id\":" + std::to_string(id * 100 + static_cast<int64_t>(i)) + ",\"idState\":" + state +
                          ",\"type\":0,\"filename\":\"" + files[i] + "\",\"offset\":0.0}");
    return "{\"id\":" + song + ",\"lvxID\":" + song + ",\"productID\":\"p\",\"directory\":\"" + directory +
           "\",\"title\":\"Song\",\"subtitle\":\"\",\"composer\":\"\",\"version\":1,\"key\":\"G\","
           "\"sections\":[{\"id\":" +
           std::to_string(id * 10) + ",\"idSong\":" + song +
           ",\"name\":\"Verse\",\"sequence\":1}],\"states\":[{\"id\":" + state + ",\"idSong\":" + song +
           ",\"name\":\"Verse\",\"duration\":4.0,\"regions\":" + JsonArray(regions) +
           ",\"pages\":[]}],\"transitions\":[]}";
}

std::string ArrangementJson(int64_t id, int64_t song)
{
    return "{\"id\":" + std::to_string(id) + ",\"idSong\":" + std::to_string(song) +
           ",\"name\":\"Default\",\"background\":\"\",\"colourFrom\":0,\"colourTo\":0,\"capoPosition\":0,"
           "\"pitchChange\":0,\"tempoChange\":0,\"sections\":[],\"unusedSections\":[]}";
}

std::string FileEntry(const std::string& url, const std::string& name)
{
    return "{\"url\":\"" + url + "\",\"filename\":\"" + name + "\"}";
}

std::string JsonArray(const std::vector<std::string>& elements)
{
    std::string text = "[";
    for (size_t i = 0; i < elements.size(); ++i)
        text += (i ? "," : "") + elements[i];
    return text + "]";
}
