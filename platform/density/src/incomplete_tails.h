// The regularised incomplete gamma and beta functions' tails in logarithms: beyond where their probabilities
// fall below the smallest normal double (Gamma(2, 1) beyond 700, Beta(2, 150) above 0.99), a band still has a
// well-defined law, which its end's logarithm keeps.
#pragma once

namespace denslib {

// Of the standard gamma law of shape a: ln P(X > x), ln P(X <= x) and the log density at x > 0.
double logGammaUpperTail(double a, double x);
double logGammaLowerTail(double a, double x);
double logGammaDensity(double a, double x);
// The x with ln P(X > x) = logQ; with ln P(X <= x) = logP (both far below 0).
double gammaUpperTailRoot(double a, double logQ);
double gammaLowerTailRoot(double a, double logP);

// Of the beta law of shapes a, b: ln I_x(a, b) = ln P(X <= x), given x and y = 1 - x apart (whichever is
// small keeps its digits), and the x with ln P(X <= x) = logP (far below 0). Its upper tail is the lower
// tail of the beta law of shapes b, a at y.
double logBetaLowerTail(double a, double b, double x, double y);
double logBetaDensity(double a, double b, double x);
double betaLowerTailRoot(double a, double b, double logP);

}  // namespace denslib
