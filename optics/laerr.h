// Error report of the eigen-analysis: a text line followed by the six rows
// of the matrix, each "(6f12.6)", as one error under the name "LADEIG".
#pragma once

void lafail_matrix(const char* text, const double* rt);
