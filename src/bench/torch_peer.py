#!/usr/bin/python3
"""The training peer of quorvel-bench: the same network trained with
PyTorch on the same number of threads, full batch, the same operations per
epoch (forward pass, output and hidden deltas, gradient sums, momentum
update). Prints the steady-state seconds per epoch, or "absent" when torch
cannot be imported.

usage: torch_peer.py SIZES PAIRS THREADS EPOCHS   (SIZES like 784-1024-10)
"""
import sys
import time

try:
    import torch
except Exception:  # no torch: the bench skips the peer
    print("absent")
    sys.exit(0)


def main():
    sizes = [int(s) for s in sys.argv[1].split("-")]
    pairs, threads, epochs = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    torch.set_num_threads(threads)
    torch.manual_seed(1)
    x = torch.rand(pairs, sizes[0])
    t = torch.full((pairs, sizes[-1]), 0.1)
    t[torch.arange(pairs), torch.arange(pairs) % sizes[-1]] = 0.9
    w = [torch.rand(sizes[k], sizes[k - 1]) - 0.5 for k in range(1, len(sizes))]
    th = [torch.rand(sizes[k]) - 0.5 for k in range(1, len(sizes))]
    dw = [torch.zeros_like(m) for m in w]
    dth = [torch.zeros_like(v) for v in th]
    eta, alpha = 0.1, 0.5

    def epoch():
        with torch.no_grad():
            acts = [x]
            for m, b in zip(w, th):
                acts.append(torch.sigmoid(torch.addmm(b, acts[-1], m.t())))
            a = acts[-1]
            delta = (t - a) * a * (1 - a)
            for k in range(len(w) - 1, -1, -1):
                below = acts[k]
                grad = delta.t().mm(below)
                gth = delta.sum(0)
                if k > 0:
                    delta = delta.mm(w[k]) * below * (1 - below)
                dw[k].mul_(alpha).add_(grad, alpha=eta)
                dth[k].mul_(alpha).add_(gth, alpha=eta)
                w[k].add_(dw[k])
                th[k].add_(dth[k])

    for _ in range(2):
        epoch()
    best = None
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(epochs):
            epoch()
        seconds = (time.perf_counter() - start) / epochs
        best = seconds if best is None else min(best, seconds)
    print("%.6e" % best)


main()
