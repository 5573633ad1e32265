#!/usr/bin/python3
# Prints the sampling error of the kit example's rank correlations, as pasted into kit_example.c. Run with
# Debian's python3 (python3-numpy, python3-scipy):
#   /usr/bin/python3 make_kit_reference.py
#
# The engine samples a rank-order correlation rho through normal scores of correlation r = 2 sin(pi rho / 6),
# whose samples' rank-order correlation is, on average, Moran's 6 / (pi (n + 1)) (asin r + (n - 2) asin(r / 2)).
# For each of the example's correlations this prints that expectation and the standard deviation of
# scipy.stats.spearmanr over 200 replicates of n pairs (one run's sampling error).
import math

import numpy as np
import scipy
from scipy import stats

N = 50_000
REPLICATES = 200

print(f"# SciPy {scipy.__version__}, n = {N}")
for rho in (0.6, -0.4, 0.3, 0.0):
    r = 2 * math.sin(math.pi * rho / 6)
    moran = 6 / (math.pi * (N + 1)) * (math.asin(r) + (N - 2) * math.asin(r / 2))
    rng = np.random.default_rng([20261217, int(round(rho * 10)) + 10])
    values = []
    for _ in range(REPLICATES):
        z1 = rng.standard_normal(N)
        z2 = r * z1 + math.sqrt(1 - r * r) * rng.standard_normal(N)
        values.append(stats.spearmanr(z1, z2).statistic)
    print(f"{rho:5.2f}  expected {moran:.6f}  se {np.std(values, ddof=1):.6f}  mean of replicates {np.mean(values):.6f}")
