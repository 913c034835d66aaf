#include "FuzzCheck.h"
#include "ScriptRuntime/ScriptText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Text crossing to and from the engine is never cut: any bytes decode to code
// units that encode back to the same units, UTF-8 that was well formed comes
// back unchanged, and any code units (the same bytes read as UTF-16) encode
// to UTF-8 that decodes without a lone surrogate.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto units = utf16FromUTF8(bytes);
    const auto text = utf8FromUTF16(units);
    fuzzCheck(utf16FromUTF8(text) == units, "decoded text encodes back to the same code units");
    if (std::ranges::find(units, 0xFFFD) == units.end())
        fuzzCheck(text == bytes, "well-formed UTF-8 comes back unchanged");

    std::vector<uint16_t> anyUnits(size / 2);
    for (size_t i = 0; i < anyUnits.size(); ++i)
        anyUnits[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
    const auto encoded = utf8FromUTF16(anyUnits);
    fuzzCheck(utf8FromUTF16(utf16FromUTF8(encoded)) == encoded, "encoded text is well-formed UTF-8");
    fuzzCheck(
        utf16FromUTF8(encoded).size() == anyUnits.size(), "each code unit but a pair's keeps its place");

    const auto json = withLoneSurrogateEscapesReplaced(bytes);
    fuzzCheck(withLoneSurrogateEscapesReplaced(json) == json, "no lone surrogate escape is left behind");
    return 0;
}
