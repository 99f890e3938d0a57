// PNG files with text chunks: a render target written as an opaque picture carrying keyword and
// text pairs (tEXt), and those pairs read back from a file.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>


// Keyword and text pairs in file order. Keywords are 1 to 79 printable Latin-1 characters.
using PngTexts = std::vector<std::pair<std::string, std::string>>;

struct RasterTexture;

// Writes the surface as an opaque RGB PNG (composed on black, as rasterWritePng does) with the
// texts as tEXt chunks before the image data. On failure errorNumber holds the cause (an errno
// value, ENOSPC for a full disk, EINTR when stopOnSignal is set and SIGTERM or SIGINT stopped it
// between two rows); a regular file begun is removed again. Callers write a temporary file,
// since an existing file at path is replaced from the first byte.
bool rasterWritePngText(const RasterTexture& surface, const char* path, const PngTexts& texts, int& errorNumber,
                        bool stopOnSignal = false);

// What reading a picture's texts may cost: libpng's limits for every read struct pngReadTexts
// makes. One text chunk (and a zTXt or iTXt text once inflated) holds at most pngReadChunkMax
// bytes; a recipe and its view take a few hundred. At most pngReadChunkCount ancillary chunks
// are kept, and a picture is at most pngReadSideMax pixels a side. Allocations beyond the chunk
// limit fail, so libpng reports an error instead of allocating what a damaged chunk claims.
constexpr size_t pngReadChunkMax = size_t{1} << 20;
constexpr unsigned pngReadChunkCount = 128;
constexpr unsigned pngReadSideMax = 1000000;

// Reads the size and every tEXt, zTXt and iTXt chunk of a PNG file; false with a reason when the
// file cannot be opened, is not a regular file (a FIFO, a device) or is not a readable PNG.
bool pngReadTexts(const char* path, PngTexts& texts, int& width, int& height, std::string& error);

// Why the text chunk (tEXt, zTXt or iTXt) with this keyword, which pngReadTexts did not return,
// was left out: it stands after the image data (only the chunks before it are read), it is longer
// than pngReadChunkMax, its checksum does not match, or it does not read otherwise (a damaged
// compressed text). Walks the chunks without decoding them. "" when the file has no such chunk.
std::string pngUnreadTextReason(const char* path, const std::string& keyword);
