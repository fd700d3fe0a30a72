// padkit: builds LoopGrid's preset content (samples, pad grids, covers, catalogue) from the
// recipes in data/presets with its own synthesiser.

#include <CLI/CLI.hpp>
#include <iostream>

#include "ContentBuilder.h"
#include "CoverArt.h"

#ifndef PADKIT_DEFAULT_RECIPES
#define PADKIT_DEFAULT_RECIPES "data/presets"
#endif

int main(int argc, char** argv) {
    CLI::App app{"padkit: builds LoopGrid preset content from recipes"};
    app.require_subcommand(1);
    padkit::BuildOptions opt;
    opt.recipesDir = PADKIT_DEFAULT_RECIPES;
    opt.fontPath = padkit::kCoverFont;
    bool quiet = false;
    CLI::App* build = app.add_subcommand(
        "build", "Render every preset of the recipe directory into a content directory");
    build->add_option("--out", opt.outDir, "Content directory to write")->required();
    build->add_option("--recipes", opt.recipesDir, "Directory of preset recipes (*.json)")
        ->capture_default_str();
    build->add_option("--only", opt.only,
                      "Build only the preset with this label (the catalogue then lists only it)");
    build->add_option("--jobs,-j", opt.jobs, "Worker threads (default: one per core)")
        ->check(CLI::Range(1, 64));
    build->add_option("--font", opt.fontPath, "Bold font for the covers")->capture_default_str();
    build->add_flag("--quiet,-q", quiet, "Print nothing on success");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    try {
        padkit::BuildReport report = padkit::BuildContent(opt);
        if (!quiet)
            padkit::PrintReport(report, std::cout);
    } catch (const std::exception& e) {
        std::cerr << "padkit: error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
