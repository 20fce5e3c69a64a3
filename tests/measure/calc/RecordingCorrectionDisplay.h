// A correction display that records what the calculation selects and writes, in order.
#pragma once

#include "measure/calc/CorrectionDisplay.h"

#include <array>
#include <vector>

namespace varnis::test
{

class RecordingCorrectionDisplay : public CorrectionDisplay
{
public:
    void selectCorrectionRadio(int mode) override { radios.push_back(mode); }
    void setCorrectionEdits(double c1, double c2, double c3, double k) override
    {
        edits.push_back({c1, c2, c3, k});
    }

    std::vector<int> radios;
    std::vector<std::array<double, 4>> edits;
};

} // namespace varnis::test
