// Optimisation processes: matching (17), HARMON (19), orbit correction (21).
#pragma once

void mtmain(int ipr, int isp);
void hamain(int ipr, int isp);
void comain(int ipr, int isp);
