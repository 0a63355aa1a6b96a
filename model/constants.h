// Physical constants of the beam physics, in the units and with the digits
// the formulas use. Header only: constexpr values, no code, so any layer
// from the machine model (the beam records) upward can include it without a
// link dependency.
//
// Source: the 1998 CODATA recommended values (masses, e, c, r_e, hbar),
// except where a comment says otherwise. A product of two of them written
// as a literal is checked against its factors below, so the digits stay
// those of the factors. Where two formulas use different digits of one
// quantity, both values are kept under two names: the printed results
// depend on the last bits.
#pragma once

namespace phys {

// Speed of light, m/s (exact).
inline constexpr double kClight = 299792458.0;
// Speed of light in m per microsecond, for frequencies in MHz.
inline constexpr double kClightMperUs = 299.792458;
static_assert(kClight / 1e6 == kClightMperUs);

// Elementary charge, C.
inline constexpr double kEcharge = 1.602176462e-19;

// Rest energies, GeV.
inline constexpr double kElectronMass = 0.000510998902;
inline constexpr double kProtonMass = 0.938271998;
inline constexpr double kMuonMass = 0.1056583568;

// Classical electron radius, m.
inline constexpr double kElectronRadius = 2.817940285e-15;
// Classical-radius constant r_e m_e c^2, GeV m: a particle's classical
// radius is this times charge^2 / rest energy.
inline constexpr double kRadConst = 1.4399643915365671e-18;
static_assert(kElectronRadius * kElectronMass == kRadConst);

// Reduced Planck constant, GeV s.
inline constexpr double kHbar = 6.58211889e-25;
// hbar c, GeV m: the photon emission of tracking, the emittance and the
// Coulomb logarithm of IBS.
inline constexpr double kHbarC = 1.9732696008813317e-16;
static_assert(kHbar * kClight == kHbarC);
// hbar c, GeV m, as the ring-parameter report uses it for the reduced
// Compton wavelength. It differs from kHbarC from the seventh digit on;
// the report's printed digits were made with this one.
inline constexpr double kHbarCRing = 1.9732699005006335e-16;

// Photon emission constants derived from kHbarC.
// Mean photon number over sqrt 3 per unit of r_cl p L h (classical radius,
// momentum, length, curvature): 5 / (12 hbar c), 1/(GeV m).
inline constexpr double kPhotonNumber = 2111554683052780.2;
static_assert(5.0 / (12.0 * kHbarC) == kPhotonNumber);
// Critical photon energy over the beam energy, per gamma^2 h / rest energy
// (h the curvature): 3/2 hbar c, GeV m.
inline constexpr double kCritEnergy = 2.9599044013219975e-16;
static_assert(1.5 * kHbarC == kCritEnergy);
// 3/2 hbar c x 1e6 in keV m, for the ring-parameter report's critical
// energy gamma^3 / rho in keV.
inline constexpr double kCritEnergyKeV = 2.9599044013219977e-10;
static_assert(1.5 * kHbarC * 1e6 == kCritEnergyKeV);
// Quantum excitation constant 55 hbar c / (96 sqrt 3), GeV m, from kHbarC.
inline constexpr double kQuantumExc = 6.52705473321769e-17;

// RF wave number per MHz of frequency: 2 pi 1e6 / c, 1/m. The routines that
// write freq * 1e6 * 2 pi / c instead round differently and keep that form.
inline constexpr double kRfWaveNumber = 0.020958450219516818;
static_assert(6.283185307179586 * 1e6 / kClight == kRfWaveNumber);

// Plasma constants of the Coulomb logarithm (IBS), in its Gaussian units:
// e^2 / (4 pi eps0) in eV cm, to three digits, and the Debye length
// coefficient sqrt(eps0 kT / (n e^2)) in cm for kT in eV and n in 1/cm^3.
inline constexpr double kCoulombEvCm = 1.44e-7;
inline constexpr double kDebyeCm = 743.4;

// Fine-structure constant (the 1986 CODATA value, as the ring-parameter
// report's bremsstrahlung cross-section uses it).
inline constexpr double kAlpha = 0.00729735308;

}  // namespace phys
