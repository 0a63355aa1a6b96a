// The main program of the layering checks (<library>_layer): it calls
// nothing; linking it over a whole library and the libraries below it
// shows that the library needs nothing above it.
int main() { return 0; }
