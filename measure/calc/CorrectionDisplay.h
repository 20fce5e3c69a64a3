// The "Corrections" group of the main window, as the figure-of-merit calculation updates it.
#pragma once

namespace varnis
{

class CorrectionDisplay
{
public:
    virtual ~CorrectionDisplay() = default;
    // Selects radio Corr0, Corr1 or Corr2 for mode 0, 1 or 2; -1 selects none.
    virtual void selectCorrectionRadio(int mode) = 0;
    // NumericEdit2 (c1), NumericEdit3 (c2), NumericEdit4 (c3) and NumericEdit (k).
    virtual void setCorrectionEdits(double c1, double c2, double c3, double k) = 0;
};

} // namespace varnis
