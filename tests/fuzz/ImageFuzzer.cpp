// Images from content and adverts (covers, house advert creatives): Image::FromBytes
// decodes or throws ImageError.

#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "gfx/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto image = gfx::Image::FromBytes(data, size);
        if (!image || image->Width() <= 0 || image->Height() <= 0 ||
            image->Pixels().size() != static_cast<size_t>(image->Width()) * image->Height() * 4)
            fuzz::Broken("inconsistent image");
    } catch (const gfx::ImageError&) {
    }
    return 0;
}
