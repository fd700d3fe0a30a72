// Images: decoding, PNG round trips of the offscreen renderer, resampling and drawing with
// rounded corners.
#include <fstream>
#include <iterator>

#include "CanvasFixture.h"
#include "support/TempDir.h"

namespace {

using gfxtest::CanvasFixture;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// vector, not an error.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Red carries the checker, while green and blue hold the pixel's own x and y (modulo 256), so
// pixels swapped or shifted in a copy would differ.
std::shared_ptr<gfx::Image> Checker(int w, int h, int cell) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = ((x / cell + y / cell) % 2) ? 255 : 0;
            uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = v;
            p[1] = static_cast<uint8_t>(x);
            p[2] = static_cast<uint8_t>(y);
            p[3] = 255;
        }
    return gfx::Image::FromRgba(w, h, std::move(rgba));
}

TEST_F(CanvasFixture, SnapshotRoundTripsThroughPng) {
    canvas->Clear(gfx::Color::FromHex("#111319"));
    canvas->FillRoundedRect(gfx::RectF{20.5f, 20.5f, 150, 90}, 18, gfx::Color::FromHex("#FF4D5E"));
    canvas->DrawText("LoopGrid", 30, 140, 32, true, gfx::Color::FromHex("#E8EAF0"));
    testsupport::TempDir dir;
    std::string path = (dir / "frame.png").string();
    renderer->SaveSnapshot(path);
    auto original = Pixels();
    auto loaded = gfx::Image::FromFile(path);
    ASSERT_EQ(loaded->Width(), kWidth);
    ASSERT_EQ(loaded->Height(), kHeight);
    EXPECT_EQ(loaded->Pixels(), original->Pixels());
    // Both temporaries live until the end of the full expression, so the pointer from the first
    // read stays valid during the call, and the second read supplies the same length.
    auto fromBytes = gfx::Image::FromBytes(ReadAll(path).data(), ReadAll(path).size());
    EXPECT_EQ(fromBytes->Pixels(), original->Pixels());
}

TEST(ImageDecode, BadDataThrowsWithAClearMessage) {
    // The first four bytes match the PNG signature and the fifth departs from it, so a check of
    // the opening bytes alone would be fooled.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
    EXPECT_THROW(gfx::Image::FromBytes(junk, sizeof junk), gfx::ImageError);
    EXPECT_THROW(gfx::Image::FromBytes(nullptr, 0), gfx::ImageError);
    try {
        gfx::Image::FromFile("/nonexistent/cover.png");
        FAIL();
    } catch (const gfx::ImageError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/cover.png"), std::string::npos);
    }
    EXPECT_THROW(gfx::Image::FromRgba(2, 2, std::vector<uint8_t>(3)), gfx::ImageError);
}

// A real PNG whose IHDR then claims another size (the CRC is not checked before the limit).
std::vector<uint8_t> PngClaiming(const std::vector<uint8_t>& png, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = png;
    for (int i = 0; i < 4; ++i) {
        // Width sits at bytes 16 to 19 and height at 20 to 23, after the 8-byte signature and the
        // chunk's length and type, high byte first: 4097 becomes 0, 0, 16, 1. The input needs at
        // least 24 bytes; the caller checks for more.
        out[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        out[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    return out;
}

// Downloaded bytes reach only the PNG decoder, and only with a size the app can hold:
// other formats (whose SDL2_image loaders leak or take any size a header claims) and
// oversized headers are refused before any pixel memory is taken.
TEST(ImageDecode, RefusesOtherFormatsAndOversizedImagesBeforeDecoding) {
    testsupport::TempDir dir;
    const std::string path = (dir / "small.png").string();
    Checker(4, 3, 1)->SavePng(path);
    const std::vector<uint8_t> png = ReadAll(path);
    // The signature takes 8 bytes and the whole IHDR chunk 25, so beyond 33 both the size edits
    // and the cut at byte 20 stay inside the buffer.
    ASSERT_GT(png.size(), 33u);
    auto bytes = [](std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<uint8_t> bmp = bytes("BM");
    bmp.resize(64, 0xff);
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    };
    // The cut at byte 20 keeps the width but loses the height. 4097 x 4096 is 16,781,312 pixels,
    // just 4,096 more than 4096 squared, and 100000 x 100000 is ten thousand million, which a
    // 32-bit product could not hold.
    const Case cases[] = {
        {"svg", bytes("<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"),
         "not a PNG"},
        {"bmp", bmp, "not a PNG"},
        {"png_cut_in_header", std::vector<uint8_t>(png.begin(), png.begin() + 20), "not a PNG"},
        {"too_wide", PngClaiming(png, gfx::Image::kMaxSide + 1, 1), "exceeds the limits"},
        {"too_many_pixels", PngClaiming(png, 4097, 4096), "exceeds the limits"},
        {"zero_height", PngClaiming(png, 4, 0), "exceeds the limits"},
        {"huge", PngClaiming(png, 100000, 100000), "100000 x 100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            gfx::Image::FromBytes(c.data.data(), c.data.size());
            ADD_FAILURE() << "decoded";
        } catch (const gfx::ImageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The file form applies the same checks and names the file.
    const std::string svg = (dir / "cover.png").string();
    // The temporary stream closes, and so flushes, at the end of this statement, before FromFile
    // opens the file. The name ends in .png while the content does not match, so the refusal must
    // come from the bytes.
    std::ofstream(svg) << "<svg/>";
    try {
        gfx::Image::FromFile(svg);
        ADD_FAILURE() << "decoded";
    } catch (const gfx::ImageError& e) {
        EXPECT_NE(std::string(e.what()).find(svg + ": not a PNG"), std::string::npos) << e.what();
    }
    EXPECT_EQ(gfx::Image::FromFile(path)->Width(), 4);
}

TEST(ImageResize, ShrinkingAveragesAndEnlargingInterpolates) {
    // A 1-pixel checker averages to mid grey when halved.
    auto half = Checker(64, 64, 1)->Resized(32, 32);
    // Indices are pixel numbers among the 32 x 32 = 1024 results, times 4 for the red byte. Each
    // result covers two white and two black pixels: 510 / 4 = 127.5.
    for (int i : {0, 100, 500, 1000})
        EXPECT_NEAR(half->Pixels()[static_cast<size_t>(i) * 4], 128, 8);
    // Enlarging a two-pixel ramp gives values in between.
    auto ramp = gfx::Image::FromRgba(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    auto wide = ramp->Resized(8, 1);
    EXPECT_EQ(wide->Pixels()[0], 0);
    EXPECT_EQ(wide->Pixels()[7 * 4], 255);
    int mid = wide->Pixels()[4 * 4];
    EXPECT_GT(mid, 60);
    EXPECT_LT(mid, 200);
    // Transparent pixels do not darken their neighbours.
    auto edge = gfx::Image::FromRgba(2, 1, {255, 255, 255, 255, 0, 0, 0, 0})->Resized(1, 1);
    // Colour is weighted by alpha: the clear pixel adds nothing, so white stays 255, where a plain
    // average would give 128. Alpha itself averages to 127.5.
    EXPECT_EQ(edge->Pixels()[0], 255);
    EXPECT_NEAR(edge->Pixels()[3], 128, 2);
}

TEST_F(CanvasFixture, ImagesDrawScaledTintedAndWithRoundedCorners) {
    std::vector<uint8_t> red(static_cast<size_t>(40) * 40 * 4);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    auto image = gfx::Image::FromRgba(40, 40, std::move(red));
    canvas->DrawImage(*image, gfx::RectF{10, 10, 100, 100}, gfx::Color{1, 1, 1, 1}, 20);
    canvas->DrawImage(*image, gfx::RectF{130, 10, 100, 100}, gfx::Color{1, 1, 1, 0.5f}, 0);
    auto pixels = Pixels();
    EXPECT_EQ(Channel(*pixels, 60, 60, 0), 255);
    EXPECT_EQ(Channel(*pixels, 10, 10, 0), 0);  // cut corner
    // The arc's centre is (30, 30); this pixel's centre is about 19.8 away from it, just inside
    // the radius of 20.
    int v = Channel(*pixels, 16, 15, 0);        // on the arc: partial
    EXPECT_GT(v, 0);
    EXPECT_LT(v, 255);
    EXPECT_NEAR(Channel(*pixels, 130, 10, 0), 128, 1);  // square corner, half alpha
    double area = 100.0 * 100 - (4 - 3.14159265) * 400;
    double covered = 0;
    // Stops at 120, short of the second image at x 130, which would otherwise add its half-covered
    // pixels.
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            covered += Channel(*pixels, x, y, 0) / 255.0;
    EXPECT_NEAR(covered, area, 0.01 * area);
}

TEST(ColorHex, ParsesBothFormsAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool ok;
        gfx::Color expected;
    };
    const Case cases[] = {
        {"#FF0000", true, {1, 0, 0, 1}},
        {"#00ff0080", true, {0, 1, 0, 128 / 255.0f}},
        {"3C78FF", true, {60 / 255.0f, 120 / 255.0f, 1, 1}},
        {"#FFF", false, {}},
        {"#GG0000", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        gfx::Color out;
        // Both entry points are tried on the same text: where TryFromHex returns false, FromHex
        // must throw.
        EXPECT_EQ(gfx::Color::TryFromHex(c.text, &out), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(out, c.expected) << c.text;
        else
            EXPECT_THROW(gfx::Color::FromHex(c.text), std::invalid_argument) << c.text;
    }
    // Room for nine characters and a terminating zero.
    char buffer[10];
    EXPECT_EQ(gfx::Color::FromHex("#3C78FF80").ToHex(buffer), "#3C78FF80");
}

}  // namespace
