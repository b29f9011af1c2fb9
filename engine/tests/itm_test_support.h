// Helpers of the propagation engine tests: the reference tables and profile arrays.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lrnew.h"
#include "engine/propparams.h"

namespace itmtest {

inline std::string ReferencePath(const std::string& name) { return std::string(OVX_REFERENCE_DIR) + "/itm/" + name; }

// Tests over the published reference tables, kept in the repository: a missing
// table is a fault of the checkout, not a reason to skip.
class ReferenceDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::ifstream(ReferencePath("p2p.csv")).good())
            << "reference tables not found in " << OVX_REFERENCE_DIR << "/itm";
    }
};

// The numbers of one line, "." as the decimal point whatever the locale the test
// runs in (std::stod follows the C library's locale).
inline std::vector<double> SplitNumbers(const std::string& line) {
    std::vector<double> v;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ',')) {
        const char* first = field.data();
        const char* last = first + field.size();
        while (first < last && (*first == ' ' || *first == '+')) ++first;
        double x = 0;
        const auto r = std::from_chars(first, last, x);
        EXPECT_EQ(r.ec, std::errc()) << "not a number: " << field;
        v.push_back(x);
    }
    return v;
}

// The data rows of a CSV file (the header line skipped when asked).
inline std::vector<std::vector<double>> ReadRows(const std::string& path, bool header) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    std::string line;
    if (header) std::getline(in, line);
    while (std::getline(in, line))
        if (!line.empty() && line != "\r") rows.push_back(SplitNumbers(line));
    return rows;
}

// Profile arrays in the layout LRnew reads: entry 1 = n, 2 = spacing, heights from 3.
struct Arrays {
    std::vector<double> heights = std::vector<double>(kEngineArrayEntries, 0.0);
    std::vector<double> pointLoss = std::vector<double>(kEngineArrayEntries, 0.0);
    std::vector<std::uint8_t> pointClass = std::vector<std::uint8_t>(kEngineArrayEntries, 0);
    double clutterHeight[kEngineClutterClasses] = {};
    double clutterFactor[kEngineClutterClasses] = {};

    int n() const { return static_cast<int>(heights[1]); }
    // Sets the profile from a reference row: intervals, spacing, heights.
    void SetProfile(const std::vector<double>& row) {
        heights[1] = row[0];
        heights[2] = row[1];
        for (size_t i = 2; i < row.size(); ++i) heights[i + 1] = row[i];
    }
    template <class F>
    void SetProfile(int n, double spacing, F height) {
        heights[1] = n;
        heights[2] = spacing;
        for (int i = 0; i <= n; ++i) heights[i + 3] = height(i * spacing);
    }
    // The profile cut at point i (its first i intervals).
    Arrays Cut(int i) const {
        Arrays c = *this;
        c.heights[1] = i;
        return c;
    }
    int Run(PropParams& p) {
        return LRnew(heights.data(), pointLoss.data(), clutterHeight, clutterFactor, pointClass.data(), &p);
    }
};

// A parameter block with the usual inputs and the plain model.
inline PropParams BasicParams() {
    PropParams p{};
    p.Frequency = 450;
    p.Refractivity = 301;
    p.Permittivity = 15;
    p.Conductivity = 0.005;
    p.Polarization = 1;
    p.Climate = 5;
    p.VariabilityMode = 12;
    p.HeightA = 30;
    p.HeightB = 10;
    p.PctTime = 50;
    p.PctLocation = 50;
    p.PctSituation = 50;
    p.PropagationMode = 2;
    p.EndPointIndex = 0;
    return p;
}

}  // namespace itmtest
