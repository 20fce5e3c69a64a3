// Heat exchange of a cooler with still air: Grashof and Prandtl numbers, radiation and convection.
#pragma once

namespace varnis
{

// Temperatures in K, lengths in m. Each throws ArithmeticError on a division by zero,
// an overflow or an invalid operation.
double Grashof(double dT, double T, double L);
double Prandtl(double T);
double RadiationCoeff(double emissivity, double T);  // W/(m^2*K)
double ConvectionCoeff(double T, double L);          // W/(m^2*K)
double LegConductance(double T, double A, double l); // W/K; T is not used

} // namespace varnis
