// Declared by hand, as a call up a layer slips past the include check when
// nothing is included: only the link can refuse it.
int ProbeHighValue();

int ProbeLowValue() { return ProbeHighValue() + 1; }
