// The complex error function of the beam-beam field.
#pragma once

// wr + i wi = w(x + i y) = exp(-z^2) erfc(-i z), z = x + i y with x and y
// first rounded to single precision.
void cperrf(double x, double y, double& wr, double& wi);
