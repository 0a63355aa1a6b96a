// Plotting process, code 14.
#pragma once

void plmain(int ipr, int isp);
