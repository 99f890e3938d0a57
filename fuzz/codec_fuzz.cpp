// Fuzzes the delimited-field codec: raw lines read field by field, and fields written in any
// order into a line that must give every one of them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "saved/codec.h"

namespace {

// Reads the input as a stream of small numbers and strings.
struct Reader {
    const uint8_t* data;  // what is left of the input
    size_t size;

    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    // A string of up to 31 bytes without NUL, which C strings could not carry.
    std::string text() {
        const size_t length = byte() % 32;
        std::string s;
        for (size_t i = 0; i < length && size > 0; ++i) {
            const char c = static_cast<char>(byte());
            if (c != '\0') s += c;
        }
        return s;
    }
};

// Every field of a raw line reads without fault, through both entry points and into a
// destination too small for it.
void readRawLine(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const char separator = static_cast<char>(data[0]);
    const char quote = static_cast<char>(data[1]);
    const std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string cLine(line.c_str());
    char small[8];
    for (int index = 0; index < 8; ++index) {
        const std::string field = orn::getField(cLine, separator, index, quote);
        if (field.size() > cLine.size()) abort();
        orn::getFieldInto(cLine.c_str(), separator, small, index, static_cast<int>(sizeof small), quote);
        if (std::strlen(small) >= sizeof small) abort();
    }
    // Any index into a small buffer: refused when negative or when the result cannot fit, and
    // refused before anything of the size of the index is built (fuzz.sh limits allocations).
    int32_t index = 0;
    const size_t take = size >= 4 ? 4 : size;  // the last bytes of the input
    std::memcpy(&index, data + size - take, take);
    char room[64] = "a,\"b,c\",d";
    const int result = orn::setFieldInBuffer(room, separator, "v", index, static_cast<int>(sizeof room), quote, false);
    if ((index < 0 && result != -1) || (index >= static_cast<int>(sizeof room) && result != -2)) abort();
    // Writing into the raw line, into a buffer of its own size, never writes past it.
    std::vector<char> buffer(cLine.begin(), cLine.end());
    buffer.push_back('\0');
    orn::setFieldInBuffer(buffer.data(), separator, "v", 3, static_cast<int>(buffer.size()), quote, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readRawLine(data, size);

    // Round trip: fields set in the input's order (with overwrites) all read back, on the
    // separator and quote the save file uses and on ones the input picks.
    Reader in{data, size};
    char separator = static_cast<char>(in.byte());
    char quote = static_cast<char>(in.byte());
    if (separator == '\0' || quote == '\0' || separator == quote) {
        separator = ',';
        quote = '"';
    }
    std::vector<std::string> fields;
    std::string line;
    const int count = in.byte() % 16;
    for (int i = 0; i < count; ++i) {
        const int index = in.byte() % 12;
        const std::string value = in.text();
        if (orn::setField(line, separator, value, index, quote) != 0) abort();
        if (fields.size() <= static_cast<size_t>(index)) fields.resize(static_cast<size_t>(index) + 1);
        fields[static_cast<size_t>(index)] = value;
    }
    for (size_t index = 0; index < fields.size() + 2; ++index) {
        const std::string expected = index < fields.size() ? fields[index] : std::string();
        if (orn::getField(line, separator, static_cast<int>(index), quote) != expected) abort();
    }
    return 0;
}
