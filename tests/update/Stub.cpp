// A stand-in installer: does nothing and ends.
int main() { return 0; }
