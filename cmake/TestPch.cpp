// Builds the test programs' shared precompiled header; links nothing of its own.
