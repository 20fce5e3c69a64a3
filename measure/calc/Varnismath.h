// Properties of air near room temperature, as polynomials of the temperature in K.
#pragma once

namespace varnis
{

double AirViscosity(double T);    // kinematic, m^2/s
double AirConductivity(double T); // W/(m*K)
double AirDensity(double T);      // kg/m^3

} // namespace varnis
