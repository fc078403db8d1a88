# Data-access benchmark.
