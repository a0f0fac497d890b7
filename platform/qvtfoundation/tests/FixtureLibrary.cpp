// A plain library for the loader tests: one exported function.
extern "C" int qvtf_fixture_answer() { return 42; }
