// Environment and error processes: empty until the machine model comes.
#include "model/en.h"

Seqinfi seqinfi;
Seqinfc seqinfc;
Beaint beaint;
Erdata erdata;

void enget() {}
void enput() {}
void enmain(int, int) {}
void ermain(int, int) {}
