/*
 * Gives a test its own directory with default back-ends, and turns the JSON-lines files they write
 * into values that can be compared. SetUp points the data directory at the temporary one before it
 * resets the process-wide back-ends; TearDown restores the directory last, after the back-ends
 * have been replaced. The readers all go through Lines().
 */
#pragma once
// A private data directory for the analytics files, the readiness flag in a known state,
// and readers for what the back-ends wrote.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "os/DataDir.h"
#include "services/AnalyticsPlatform.h"
#include "services/FirebaseCheckerScript.h"
#include "support/TempDir.h"

namespace testsupport {

class AnalyticsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        os::SetDataDirOverride(dir.Path());
        services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
        services::FirebaseCheckerScript::isInitialized = false;
    }
    void TearDown() override {
        services::FirebaseCheckerScript::isInitialized = false;
        services::AnalyticsPlatform::SetBackends(nullptr, nullptr, nullptr);
        services::AnalyticsPlatform::SetDependencyCheck({});
        os::SetDataDirOverride({});
    }

    // A file that does not exist gives an empty vector, just as an empty file does. A line that is
    // not valid JSON makes parse() throw, which fails the test.
    std::vector<nlohmann::ordered_json> Lines(const std::string& relative) const {
        std::vector<nlohmann::ordered_json> lines;
        std::ifstream in(dir / relative);
        std::string line;
        while (std::getline(in, line))
            lines.push_back(nlohmann::ordered_json::parse(line));
        return lines;
    }
    std::vector<nlohmann::ordered_json> Primary() const { return Lines("analytics/events.jsonl"); }
    std::vector<nlohmann::ordered_json> Secondary() const {
        // Events still in the buffer would be missed without this flush, so tests of the buffering
        // itself call Lines() instead.
        services::AnalyticsPlatform::Secondary()->Flush();
        return Lines("analytics/secondary.jsonl");
    }
    std::vector<nlohmann::ordered_json> Crash() const { return Lines("crash/crash.jsonl"); }

    // The parameters of an event line as ordered (name, value) pairs.
    static std::vector<std::pair<std::string, std::string>> Params(
        const nlohmann::ordered_json& line) {
        std::vector<std::pair<std::string, std::string>> out;
        // ordered_json iterates in file order, so comparisons check the order too. A value that is
        // not a string makes get() throw.
        for (auto it = line["params"].begin(); it != line["params"].end(); ++it)
            out.emplace_back(it.key(), it.value().get<std::string>());
        return out;
    }

    TempDir dir;
};

}  // namespace testsupport
