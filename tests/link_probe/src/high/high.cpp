// Supplies the 2 that low.cpp turns into 3, and reads that 3 back.
int ProbeLowValue();

int ProbeHighValue() { return 2; }
int ProbeHighUsesLow() { return ProbeLowValue(); }
