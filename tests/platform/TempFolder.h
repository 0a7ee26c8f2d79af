#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder for one test, removed with everything in it afterwards.
class ClsTempFolder
{
public:
    ClsTempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumivox-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~ClsTempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // The folder, ending in "/".
    std::string Path() const { return path + "/"; }
    std::string File(const std::string& name, const std::string& content) const
    {
        std::string file = Path() + name;
        std::ofstream(file) << content;
        return file;
    }

private:
    std::string path;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text file without their ends; none for a missing file.
inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
