# Tests of the MAIN.INI definition and the builder.
