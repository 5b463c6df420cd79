// The private-profile reader and writer on any settings file: reading never
// overruns the buffer it is given and always terminates it, a value written
// under a section and key reads back as written (whatever the file held),
// and writing the same value again leaves the file as it was; a file in
// another encoding (UTF-16 or UTF-32, NUL bytes) is refused by the write
// and left byte for byte.
//
// Input: three length bytes, then the section name, the key and the value
// they measure (mapped onto characters a name or value may hold), then the
// file's content.
#include "windows.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzFolder.h"

namespace {

constexpr char kNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-";
// A value keeps inner spaces and any printable character; only its ends must
// be no blank and it must not be wrapped in quotes, which the reader strips.
constexpr char kValueCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 =;[]\"'\\/.,:!?#";

std::string Take(const uint8_t*& data, size_t& size, size_t length, const char* alphabet, size_t alphabetSize) {
    std::string text;
    for (; length > 0 && size > 0; --length, ++data, --size) text += alphabet[*data % alphabetSize];
    return text;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reader's contract for a buffer of size bytes: a terminator within it
// and a result that counts the characters before that terminator.
void CheckString(const char* section, const char* key, DWORD size, const char* file) {
    char buffer[80];
    std::memset(buffer, 0x55, sizeof buffer);
    const DWORD got = GetPrivateProfileStringA(section, key, "default", buffer, size, file);
    if (size == 0) {
        if (got != 0 || buffer[0] != 0x55) std::abort();
        return;
    }
    if (got >= size || buffer[got] != '\0' || buffer[size] != 0x55) std::abort();
    if ((section != nullptr && key != nullptr) && std::strlen(buffer) != got) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const size_t sectionLength = 1 + data[0] % 12, keyLength = 1 + data[1] % 12, valueLength = data[2] % 40;
    const DWORD bufferSize = static_cast<DWORD>(data[0] / 12 * 3);  // 0 to 63
    data += 3;
    size -= 3;
    const std::string section = Take(data, size, sectionLength, kNameCharacters, sizeof kNameCharacters - 1);
    const std::string key = Take(data, size, keyLength, kNameCharacters, sizeof kNameCharacters - 1);
    std::string value = Take(data, size, valueLength, kValueCharacters, sizeof kValueCharacters - 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) value.back() = 'x';

    static const std::string path = FuzzFolder() + "/config.ini";
    WriteFuzzFile(path, data, size);

    CheckString(nullptr, nullptr, bufferSize, path.c_str());
    CheckString(section.c_str(), nullptr, bufferSize, path.c_str());
    CheckString(section.c_str(), key.c_str(), bufferSize, path.c_str());
    GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, path.c_str());

    const std::string before = ReadWhole(path);
    errno = 0;
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str())) {
        if (errno != EILSEQ || ReadWhole(path) != before) std::abort();
        return 0;
    }
    char buffer[64];
    const DWORD got =
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buffer, sizeof buffer, path.c_str());
    if (got != value.size() || value != buffer) std::abort();
    const std::string written = ReadWhole(path);
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), path.c_str()) ||
        ReadWhole(path) != written)
        std::abort();
    return 0;
}
