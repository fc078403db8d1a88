# Tests of the Print command.
