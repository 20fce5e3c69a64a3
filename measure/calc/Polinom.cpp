// Heat-exchange coefficients of a plate in still air, and the conductance of one pellet.
#include "measure/calc/Polinom.h"

#include "measure/calc/CheckedMath.h"
#include "measure/calc/Varnismath.h"

namespace varnis
{

namespace
{
constexpr double StefanBoltzmann = 5.67e-8; // W/(m^2*K^4)
constexpr double AirHeatCapacity = 1000.0;  // J/(kg*K)
constexpr double Gravity = 9.8;             // m/s^2
} // namespace

double Grashof(double dT, double T, double L)
{
    const double nu = AirViscosity(T);
    const double buoyancy = Gravity * checkedDiv(1.0, T) * dT;
    return checkedDiv(checkedFinite(L * L * L * buoyancy), checkedFinite(nu * nu));
}

double Prandtl(double T)
{
    const double diffusivity = checkedDiv(AirConductivity(T), AirDensity(T) * AirHeatCapacity);
    return checkedDiv(AirViscosity(T), diffusivity);
}

double RadiationCoeff(double emissivity, double T)
{
    return checkedFinite(T * T * T * (4 * emissivity * StefanBoltzmann));
}

double ConvectionCoeff(double T, double L)
{
    // Natural convection over a 3 K difference between the face and the air.
    const double rayleigh = checkedFinite(Grashof(3.0, T, L) * Prandtl(T));
    return checkedFinite(checkedDiv(AirConductivity(T), L) * 0.75 * checkedPow(rayleigh, 0.25));
}

double LegConductance(double /*T*/, double A, double l)
{
    return checkedDiv(1.5 * A, l);
}

} // namespace varnis
