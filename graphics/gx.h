// Graphics package (the part the command language needs now).
#pragma once

// Close the plot package if it was opened.
void gxterm();
