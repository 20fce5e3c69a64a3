// Air property polynomials, fitted for the range of room temperatures.
#include "measure/calc/Varnismath.h"

#include "measure/calc/CheckedMath.h"

namespace varnis
{

double AirViscosity(double T)
{
    return checkedFinite(8.975e-8 * T - 1.08e-5);
}

double AirConductivity(double T)
{
    return checkedFinite(-2.78251599147139e-8 * T * T + 9.55085287846491e-5 * T + 4.77611940297508e-5);
}

double AirDensity(double T)
{
    return checkedFinite(-0.004625 * T + 2.62);
}

} // namespace varnis
