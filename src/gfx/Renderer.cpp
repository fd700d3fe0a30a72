/*
 * Saves the current frame as a PNG file through ReadPixels.
 */
#include "gfx/Renderer.h"

namespace gfx {

Renderer::~Renderer() = default;

void Renderer::SaveSnapshot(const std::string& path) {
    ReadPixels()->SavePng(path);
}

}  // namespace gfx
