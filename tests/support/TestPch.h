#pragma once
// Precompiled into every test binary (cmake/LoopgridTest.cmake): the test framework, the
// JSON library and the standard headers nearly every test source parses. Each test source
// still includes what it uses; this only saves the compiler parsing them 180 times.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
